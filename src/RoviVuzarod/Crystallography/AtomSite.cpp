/*
 * Validates and converts the values stored in an atom site. The setters check their argument
 * before writing, so a refused value leaves the old one in place. The label is not kept as text:
 * setSiteLabel() splits it into atomic number and index, and siteLabel() builds it again from
 * both, so a later change of the atomic number changes the label too. Zero marks an unset index or
 * multiplicity, and reading either one as such throws.
 */
#include "RoviVuzarod/Crystallography/AtomSite.hpp"

#include <cstddef>
#include <string_view>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/ExceptionServices/MemberAccessException.hpp"

namespace RoviVuzarod::Crystallography {

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void AtomSite::setSiteLabel(const std::string& label) {
    // Letters, then digits, nothing else: Fe12.
    std::size_t letterCount = 0;
    while (letterCount < label.size() && isAsciiLetter(label[letterCount])) {
        ++letterCount;
    }
    // An empty label and one without digits (Fe) end here, one with no leading letter too; O1A or
    // Fe2+ is turned away by the digit loop below.
    if (letterCount == 0 || letterCount == label.size()) {
        return;
    }
    for (std::size_t i = letterCount; i < label.size(); ++i) {
        if (!isAsciiDigit(label[i])) {
            return;
        }
    }
    // Both parts go into locals first and are stored together at the end, so the throw below
    // cannot leave a half-changed site.
    const Generic::AtomicNumber number{std::string_view(label).substr(0, letterCount)};
    unsigned long index = 0;
    for (std::size_t i = letterCount; i < label.size(); ++i) {
        index = index * 10 + static_cast<unsigned long>(label[i] - '0');
        // Checked after each digit, so the value never passes 655359 and a long run of digits
        // cannot overflow. Leading zeros are lost: O01 is read back as O1.
        if (index > 65535) {
            throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "setSiteLabel",
                                                                         "Site label index is too large.");
        }
    }
    atomicNumber = number;
    siteLabelIndex = static_cast<std::uint16_t>(index);
}

std::string AtomSite::siteLabel() const {
    if (siteLabelIndex == 0) {
        throw System::ExceptionServices::InvalidOperationException(typeid(*this), "siteLabel", "Site index is zero.");
    }
    return atomicNumber.toElementSymbol().toString() + std::to_string(siteLabelIndex);
}

void AtomSite::setSiteMultiplicity(std::uint16_t multiplicity) {
    if (multiplicity == 0) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "setSiteMultiplicity",
                                                                     "Site multiplicity is zero.");
    }
    siteMultiplicity_ = multiplicity;
}

std::uint16_t AtomSite::siteMultiplicity() const {
    if (siteMultiplicity_ == 0) {
        throw System::ExceptionServices::MemberAccessException(typeid(*this), "siteMultiplicity",
                                                               "Site multiplicity is invalid.");
    }
    return siteMultiplicity_;
}

// Only the lower bound is checked, so a value above 1 is stored as given.
void AtomSite::setSiteOccupancy(double occupancy) {
    if (occupancy < 0.0) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "setSiteOccupancy",
                                                                     "Site occupancy is negative.");
    }
    siteOccupancy = occupancy;
}

}  // namespace RoviVuzarod::Crystallography
