// Element symbol text of the element table ("E", "H" to "Fm"; "D" and "T" read as hydrogen).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace RoviVuzarod::Generic {

class AtomicNumber;

namespace Internal {
// Number 0 to 100 of a symbol of the table ("D" and "T" give 1); 65535 for any other text.
std::uint16_t findAtomicNumber(std::string_view symbol);
// Symbol of a number 0 to 100 ("E" for 0).
std::string_view getElementSymbolText(std::uint16_t atomicNumber);
}  // namespace Internal

class ElementSymbol {
public:
    // Throws ArgumentOutOfRangeException for a text outside the table.
    explicit ElementSymbol(std::string_view symbol);
    ElementSymbol(const ElementSymbol&) = default;
    ElementSymbol(ElementSymbol&&) noexcept = default;
    ElementSymbol& operator=(const ElementSymbol&) = default;
    ElementSymbol& operator=(ElementSymbol&&) noexcept = default;
    virtual ~ElementSymbol() = default;

    AtomicNumber toAtomicNumber() const;
    const std::string& toString() const { return symbol; }

    bool operator==(const ElementSymbol& other) const { return symbol == other.symbol; }

private:
    std::string symbol;
};

}  // namespace RoviVuzarod::Generic

#include "RoviVuzarod/Generic/AtomicNumber.hpp"
