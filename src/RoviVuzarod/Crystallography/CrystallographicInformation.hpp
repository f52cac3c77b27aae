// Content of one CIF file: unit cell, atom sites, space-group number and symmetry operations.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "RoviVuzarod/Crystallography/AtomSite.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicAtom.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/CrystallographicSymmetryOperation.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupNumber.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "RoviVuzarod/Generic/ChemicalComposition.hpp"

namespace RoviVuzarod::Crystallography {

// The four parts are stored side by side and no setter checks one against another. Whoever changes
// the cell, sites, space-group number or operations must keep them consistent.
class CrystallographicInformation {
public:
    // Gives no operations, not even the identity, unlike the constructor from a cell and atoms.
    CrystallographicInformation() = default;
    // Description without symmetry (P1) of a cell and its atoms; only the
    // CrystallographicAtom part of each atom is read.
    template <typename T>
    requires std::is_base_of_v<CrystallographicAtom, T> CrystallographicInformation(const UnitCell& cell,
                                                                                    const std::vector<T>& atoms);
    CrystallographicInformation(const CrystallographicInformation&) = default;
    // Being noexcept, the move lets a growing std::vector move its elements instead of copying
    // their site and operation lists.
    CrystallographicInformation(CrystallographicInformation&&) noexcept = default;
    CrystallographicInformation& operator=(const CrystallographicInformation&) = default;
    CrystallographicInformation& operator=(CrystallographicInformation&&) noexcept = default;
    virtual ~CrystallographicInformation() = default;

    // Identity cell, no sites, space group 1, no operations.
    virtual void clear();

    // Site multiplicities summed per atomic number; an unset multiplicity throws.
    Generic::ChemicalComposition<Generic::AtomicNumber> getChemicalComposition() const;

    const UnitCell& getUnitCell() const { return unitCell; }
    // Sites hold fractional positions, so a change of the cell through this reference moves the
    // atoms in Cartesian space while their coordinates stay the same.
    UnitCell& getUnitCell() { return unitCell; }
    void setUnitCell(const UnitCell& value) { unitCell = value; }
    const std::vector<AtomSite>& getAtomSites() const { return atomSites; }
    std::vector<AtomSite>& getAtomSites() { return atomSites; }
    void setAtomSites(const std::vector<AtomSite>& value) { atomSites = value; }
    const Symmetry::SpaceGroupNumber& getSpaceGroupNumber() const { return spaceGroupNumber; }
    // Stores the number only; the symmetry operations are not derived from it and have to be set
    // separately.
    void setSpaceGroupNumber(const Symmetry::SpaceGroupNumber& value) { spaceGroupNumber = value; }
    const std::vector<Symmetry::CrystallographicSymmetryOperation>& getSymmetryOperations() const {
        return symmetryOperations;
    }
    std::vector<Symmetry::CrystallographicSymmetryOperation>& getSymmetryOperations() { return symmetryOperations; }
    void setSymmetryOperations(const std::vector<Symmetry::CrystallographicSymmetryOperation>& value) {
        symmetryOperations = value;
    }

private:
    // Works on base-class pointers so that its body need not be a template. The pointers must not
    // be null and are used only during the call.
    void setPrimitiveDescription(const UnitCell& cell, const std::vector<const CrystallographicAtom*>& atoms);

    UnitCell unitCell;
    // Positions are fractional here, whereas CrystallographicAtom holds Cartesian ones.
    std::vector<AtomSite> atomSites;
    Symmetry::SpaceGroupNumber spaceGroupNumber;
    std::vector<Symmetry::CrystallographicSymmetryOperation> symmetryOperations;
};

// The requires clause has to repeat the one in the class, otherwise this would not match the
// declared constructor.
template <typename T>
requires std::is_base_of_v<CrystallographicAtom, T> CrystallographicInformation::CrystallographicInformation(
    const UnitCell& cell, const std::vector<T>& atoms) {
    // A vector of a derived type cannot be passed as a vector of CrystallographicAtom, so the
    // addresses are collected instead. No atom is copied or sliced, and an empty list simply
    // yields no sites.
    std::vector<const CrystallographicAtom*> bases;
    bases.reserve(atoms.size());
    for (const T& atom : atoms) {
        bases.push_back(&atom);
    }
    // The pointers lead into the caller's vector, which outlives this call.
    setPrimitiveDescription(cell, bases);
}

}  // namespace RoviVuzarod::Crystallography
