// Name of a super chemical element and the per-atom dictionary of candidate names.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace RavidurirazoDozeridOvireravu::ChemicalElements {

// A user-defined class of ions, named by any text. Ordered byte-wise by its text.
class SuperAtomicSymbol {
public:
    SuperAtomicSymbol() = default;
    explicit SuperAtomicSymbol(std::string text) : text(std::move(text)) {}
    SuperAtomicSymbol(const SuperAtomicSymbol&) = default;
    SuperAtomicSymbol(SuperAtomicSymbol&&) noexcept = default;
    SuperAtomicSymbol& operator=(const SuperAtomicSymbol&) = default;
    SuperAtomicSymbol& operator=(SuperAtomicSymbol&&) noexcept = default;
    virtual ~SuperAtomicSymbol() = default;

    const std::string& getText() const { return text; }
    // The symbol text unchanged (the species text of compositions and systems).
    const std::string& toString() const { return text; }

    bool operator==(const SuperAtomicSymbol& other) const { return text == other.text; }
    std::strong_ordering operator<=>(const SuperAtomicSymbol& other) const {
        const int c = text.compare(other.text);
        return c < 0 ? std::strong_ordering::less
                     : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }

private:
    std::string text;
};

// Atom index of a Voronoi structure to the atom's candidate symbols, in definition order.
using SuperAtomicSymbolDictionary = std::map<std::uint16_t, std::vector<SuperAtomicSymbol>>;

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements
