// Ion: an atomic number with its oxidation state; its texts, order and hash.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "RoviVuzarod/Generic/OxidationState.hpp"

namespace System {
class Fnv1aHash;
}

namespace RoviVuzarod::Generic {

class IonicAtomicNumber {
public:
    IonicAtomicNumber() = default;
    IonicAtomicNumber(AtomicNumber atomicNumber, OxidationState oxidationState)
        : atomicNumber(atomicNumber), oxidationState(oxidationState) {}
    // Parses "Na+", "O2-", "Fe3+", "O-"; throws ArgumentOutOfRangeException otherwise.
    explicit IonicAtomicNumber(std::string_view text);
    IonicAtomicNumber(const IonicAtomicNumber&) = default;
    IonicAtomicNumber(IonicAtomicNumber&&) noexcept = default;
    IonicAtomicNumber& operator=(const IonicAtomicNumber&) = default;
    IonicAtomicNumber& operator=(IonicAtomicNumber&&) noexcept = default;
    virtual ~IonicAtomicNumber() = default;

    const AtomicNumber& getAtomicNumber() const { return atomicNumber; }
    const OxidationState& getOxidationState() const { return oxidationState; }

    // "Na1+", "O2-", "Fe3+"; the bare symbol for charge zero.
    std::string toString() const;
    // Appends the text of toString to a hash without building it.
    void appendTo(System::Fnv1aHash& hash) const;

    // False (destination unchanged) when the text is no ion text or its symbol is not in the table.
    static bool tryParse(std::string_view text, IonicAtomicNumber& destination);

    bool operator==(const IonicAtomicNumber& other) const = default;
    std::strong_ordering operator<=>(const IonicAtomicNumber& other) const {
        if (const auto c = atomicNumber <=> other.atomicNumber; c != 0) return c;
        return oxidationState <=> other.oxidationState;
    }

private:
    AtomicNumber atomicNumber;
    OxidationState oxidationState;
};

// Hash of ion-keyed tables: FNV-1a of "<atomic number>_<charge text>" ("11_+", "8_2-").
struct IonicAtomicNumberHash {
    std::uint64_t operator()(const IonicAtomicNumber& ion) const;
};

}  // namespace RoviVuzarod::Generic
