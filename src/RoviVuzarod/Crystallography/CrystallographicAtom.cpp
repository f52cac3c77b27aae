/*
 * Orders atoms and tests whether two of them belong to the same site. Both operators first demand
 * complete symmetry information on either side, then compare the ions, then the symmetry texts.
 * The site label takes no part in the sort order; it serves as a consistency check, since one
 * label on two differing sites is a contradiction and throws. Sorting or searching with these
 * operators can therefore throw.
 */
#include "RoviVuzarod/Crystallography/CrystallographicAtom.hpp"

#include <string>

#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace RoviVuzarod::Crystallography {

namespace {

using System::ExceptionServices::InvalidOperationException;

const std::string& siteSymmetryText(const CrystallographicAtom& atom) {
    return atom.getSiteSymmetrySymbol().toString();
}

bool hasWyckoffSymbol(const CrystallographicAtom& atom) { return !atom.getWyckoffSymbol().isEmpty(); }

std::string wyckoffText(const CrystallographicAtom& atom) { return atom.getWyckoffSymbol().toString(); }

bool haveSameIon(const CrystallographicAtom& left, const CrystallographicAtom& right) {
    return left.getIon() == right.getIon();
}

}  // namespace

// One missing item out of the three is enough for false, so an atom built only from ion and
// position cannot be compared yet.
bool CrystallographicAtom::hasSymmetryInformation() const {
    return !siteLabel.empty() && !siteSymmetryText(*this).empty() && hasWyckoffSymbol(*this);
}

// Ion and position stay; afterwards both comparison operators throw for this atom until all three
// items are set again.
void CrystallographicAtom::clearSymmetryInformation() {
    siteLabel.clear();
    siteSymmetrySymbol = Symmetry::SiteSymmetrySymbol();
    wyckoffSymbol = Symmetry::WyckoffSymbol();
}

bool operator<(const CrystallographicAtom& left, const CrystallographicAtom& right) {
    static const char* const methodName = "RoviVuzarod::Crystallography::operator<";
    if (!left.hasSymmetryInformation() || !right.hasSymmetryInformation()) {
        throw InvalidOperationException(methodName,
                                        "Could not compare crystallographic atoms since atoms are invalid.");
    }
    const bool sameLabel = left.getSiteLabel() == right.getSiteLabel();
    if (!haveSameIon(left, right)) {
        // The label is tested before any order is returned: Fe1 on both an iron and an oxygen atom
        // throws instead of sorting.
        if (sameLabel) {
            throw InvalidOperationException(methodName, "Site labels are same insplite of different atomic numbers.");
        }
        return left.getIon() < right.getIon();
    }
    // std::string compares bytes as unsigned char, a proper prefix first.
    const int order = siteSymmetryText(left).compare(siteSymmetryText(right));
    if (order != 0) {
        if (sameLabel) {
            throw InvalidOperationException(methodName, "Site labels are the same inspite of different site symmetry.");
        }
        return order < 0;
    }
    // Same ion and same site symmetry rank as equal, whatever the labels and Wyckoff symbols. O1
    // and O2, both with symmetry m, are equivalent here although operator== returns false for
    // them.
    return false;
}

bool operator==(const CrystallographicAtom& left, const CrystallographicAtom& right) {
    static const char* const methodName = "RoviVuzarod::Crystallography::operator==";
    if (!left.hasSymmetryInformation() || !right.hasSymmetryInformation()) {
        throw InvalidOperationException(methodName, "Could not equal static atoms since atoms are invalid.");
    }
    const bool sameLabel = left.getSiteLabel() == right.getSiteLabel();
    if (!haveSameIon(left, right)) {
        if (sameLabel) {
            throw InvalidOperationException(methodName, "Site labels are same insplite of different atomic numbers.");
        }
        return false;
    }
    // Differing labels settle the matter before the symmetry texts are read, so two sites with
    // equal ion and symmetry remain distinct.
    if (!sameLabel) {
        return false;
    }
    if (siteSymmetryText(left) == siteSymmetryText(right) && wyckoffText(left) == wyckoffText(right)) {
        return true;
    }
    // Ion and label agree but a symmetry text does not, which is contradictory data and not merely
    // a different site.
    throw InvalidOperationException(methodName, "Could not equal static atoms.");
}

}  // namespace RoviVuzarod::Crystallography
