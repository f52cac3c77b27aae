// Class template of a unit cell and crystallographic atoms with their space group and symmetry state.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "RoviVuzarod/Crystallography/CrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicAtom.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupNumber.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupTypeSearcher.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "RoviVuzarod/Generic/ChemicalComposition.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace RoviVuzarod::Crystallography {

// T derives from CrystallographicAtom and is copyable.
template <typename T>
class CrystallographicStructure {
    static_assert(std::is_base_of_v<CrystallographicAtom, T>, "T must derive from CrystallographicAtom.");

public:
    // 0.3 angstrom in bohr.
    static constexpr double defaultSymmetryPrecision = Symmetry::SpaceGroupTypeSearcher::defaultPrecision;

    CrystallographicStructure() = default;
    CrystallographicStructure(const CrystallographicStructure&) = default;
    CrystallographicStructure(CrystallographicStructure&&) noexcept = default;
    CrystallographicStructure& operator=(const CrystallographicStructure&) = default;
    CrystallographicStructure& operator=(CrystallographicStructure&&) noexcept = default;
    virtual ~CrystallographicStructure() = default;

    // Copies the cell; atoms keep their Cartesian positions.
    virtual void setUnitCell(const UnitCell& cell) {
        unitCell = cell;
        resetSymmetry();
    }
    // Takes the atoms over and empties their symmetry texts.
    virtual void setAtoms(std::vector<T>&& atoms) {
        if (&atoms != &this->atoms) {
            this->atoms = std::move(atoms);
        }
        clearAtomSymmetry();
    }
    virtual void setAtoms(const std::vector<T>& atoms) {
        if (&atoms != &this->atoms) {
            this->atoms = atoms;
        }
        clearAtomSymmetry();
    }
    virtual void clear() {
        unitCell = UnitCell();
        atoms.clear();
        resetSymmetry();
    }
    // A set cell and at least one atom.
    virtual bool isValid() const { return unitCell.isValid() && !atoms.empty(); }

    // Delaunay-reduced cell with every atom wrapped into it.
    virtual void reduceUnitCell(double precision) {
        const Symmetry::SpaceGroupTypeSearcher searcher(precision);
        searcher.reduceUnitCell(unitCell, atoms);
        resetSymmetry();
    }
    virtual void reduceUnitCell() { reduceUnitCell(defaultSymmetryPrecision); }
    // Primitive standard cell; the atoms carry their labels and symbols afterwards.
    virtual void convertToPrimitiveStructure(double precision) {
        const Symmetry::SpaceGroupTypeSearcher searcher(precision);
        searcher.convertToPrimitiveStructure(unitCell, atoms, spaceGroupNumber);
        symmetryKnown = true;
    }
    virtual void convertToPrimitiveStructure() { convertToPrimitiveStructure(defaultSymmetryPrecision); }
    // Conventional standard cell; the atoms carry their labels and symbols afterwards.
    virtual void convertToConventionalStructure(double precision) {
        const Symmetry::SpaceGroupTypeSearcher searcher(precision);
        searcher.convertToConventionalStructure(unitCell, atoms, spaceGroupNumber);
        symmetryKnown = true;
    }
    virtual void convertToConventionalStructure() { convertToConventionalStructure(defaultSymmetryPrecision); }
    // Space group and per-atom labels and symbols; cell and positions unchanged.
    virtual void identifySymmetry(double precision) {
        const Symmetry::SpaceGroupTypeSearcher searcher(precision);
        searcher.identifySymmetry(unitCell, atoms, spaceGroupNumber);
        symmetryKnown = true;
    }
    virtual void identifySymmetry() { identifySymmetry(defaultSymmetryPrecision); }
    // Fractional coordinates of every atom into [0, 1).
    virtual void wrapAtomsIntoCell() {
        Internal::wrapAtomPositionsIntoCell(unitCell, atoms);
        resetSymmetry();
    }
    // Goes through removeAtoms(AtomicNumber), so an override of that slot applies.
    virtual void removeAtoms(const Generic::ElementSymbol& symbol) { removeAtoms(symbol.toAtomicNumber()); }
    virtual void removeAtoms(const Generic::IonicAtomicNumber& ion) {
        std::erase_if(atoms, [&ion](const T& atom) { return atom.getIon() == ion; });
        resetSymmetry();
    }
    virtual void removeAtoms(const Generic::AtomicNumber& atomicNumber) {
        std::erase_if(atoms,
                      [&atomicNumber](const T& atom) { return atom.getIon().getAtomicNumber() == atomicNumber; });
        resetSymmetry();
    }

    // Every atom counted once; a count above 65535 is refused.
    Generic::ChemicalComposition<Generic::AtomicNumber> getChemicalComposition() const {
        std::map<Generic::AtomicNumber, std::size_t> counts;
        for (const T& atom : atoms) {
            ++counts[atom.getIon().getAtomicNumber()];
        }
        Generic::ChemicalComposition<Generic::AtomicNumber> composition;
        for (const auto& [atomicNumber, count] : counts) {
            if (count > 65535) {
                throw System::ExceptionServices::InvalidOperationException(
                    typeid(*this), "getChemicalComposition", "Number of atoms of an element exceeds 65535.");
            }
            composition.add(atomicNumber, static_cast<std::uint16_t>(count));
        }
        return composition;
    }

    const UnitCell& getUnitCell() const { return unitCell; }
    UnitCell& getUnitCell() { return unitCell; }
    const std::vector<T>& getAtoms() const { return atoms; }
    std::vector<T>& getAtoms() { return atoms; }
    bool isSymmetryKnown() const { return symmetryKnown; }
    void setSymmetryKnown(bool value) { symmetryKnown = value; }
    const Symmetry::SpaceGroupNumber& getSpaceGroupNumber() const { return spaceGroupNumber; }
    void setSpaceGroupNumber(const Symmetry::SpaceGroupNumber& value) { spaceGroupNumber = value; }

protected:
    void resetSymmetry() {
        symmetryKnown = false;
        spaceGroupNumber = Symmetry::SpaceGroupNumber();
    }
    void clearAtomSymmetry() {
        resetSymmetry();
        for (T& atom : atoms) {
            atom.clearSymmetryInformation();
        }
    }

    UnitCell unitCell;
    std::vector<T> atoms;
    bool symmetryKnown = false;
    Symmetry::SpaceGroupNumber spaceGroupNumber;
};

}  // namespace RoviVuzarod::Crystallography
