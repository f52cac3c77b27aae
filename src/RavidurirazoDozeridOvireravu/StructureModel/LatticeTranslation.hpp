// Lattice translation u·a + v·b + w·c of a cell.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "System/Fnv1aHash.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

// Three signed 16-bit components along the rows a, b, c of the cell matrix; (0, 0, 0) is the home cell.
// Ordered lexicographically by u, v, w.
struct LatticeTranslation {
    std::int16_t u = 0;
    std::int16_t v = 0;
    std::int16_t w = 0;

    constexpr LatticeTranslation() noexcept = default;
    constexpr LatticeTranslation(std::int16_t u, std::int16_t v, std::int16_t w) noexcept : u(u), v(v), w(w) {}

    constexpr bool isZero() const noexcept { return u == 0 && v == 0 && w == 0; }

    // The opposite translation. A component of -32768 has no opposite in 16 bits; the search
    // never builds one (its boxes stay inside -32767..32767).
    constexpr LatticeTranslation operator-() const noexcept {
        return LatticeTranslation(static_cast<std::int16_t>(-u), static_cast<std::int16_t>(-v),
                                  static_cast<std::int16_t>(-w));
    }
    friend constexpr LatticeTranslation operator+(const LatticeTranslation& l, const LatticeTranslation& r) noexcept {
        return LatticeTranslation(static_cast<std::int16_t>(l.u + r.u), static_cast<std::int16_t>(l.v + r.v),
                                  static_cast<std::int16_t>(l.w + r.w));
    }
    friend constexpr LatticeTranslation operator-(const LatticeTranslation& l, const LatticeTranslation& r) noexcept {
        return LatticeTranslation(static_cast<std::int16_t>(l.u - r.u), static_cast<std::int16_t>(l.v - r.v),
                                  static_cast<std::int16_t>(l.w - r.w));
    }

    friend constexpr bool operator==(const LatticeTranslation&, const LatticeTranslation&) = default;
    friend constexpr std::strong_ordering operator<=>(const LatticeTranslation&, const LatticeTranslation&) = default;

    // "u,v,w," in decimal: (-1, 0, 1) gives "-1,0,1,".
    std::string toString() const;
    // Appends the text of toString to a hash, without building it.
    void appendTo(System::Fnv1aHash& hash) const {
        hash.appendDecimal(u);
        hash.append(',');
        hash.appendDecimal(v);
        hash.append(',');
        hash.appendDecimal(w);
        hash.append(',');
    }
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
