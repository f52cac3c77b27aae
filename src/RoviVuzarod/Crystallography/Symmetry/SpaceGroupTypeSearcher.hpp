// Front end to spglib: reduced, primitive and conventional cells, symmetry labels and operations.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "RoviVuzarod/Crystallography/CrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicAtom.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicInformation.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/CrystallographicSymmetryOperation.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SiteSymmetrySymbol.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupNumber.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/WyckoffSymbol.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace RoviVuzarod::Crystallography::Symmetry {

// Every call works on its own data; several threads may use their own searchers at once.
class SpaceGroupTypeSearcher {
public:
    using Vector = VovaRudeduz::LinearAlgebra::NumericalVector<double, 3>;

    // 0.3 angstrom in bohr.
    static constexpr double defaultPrecision = 0.566917837387731;

    // A cell in spglib's form. Type t stands for the ion species[t - 1], so that two charges of
    // one element are never taken for the same kind of atom.
    struct SpglibCell {
        int atomCount = 0;
        // Column j is lattice vector j: the transpose of the UnitCell matrix.
        double lattice[3][3] = {};
        std::vector<int> types;
        // Fractional coordinates.
        std::vector<std::array<double, 3>> positions;
        std::vector<Generic::IonicAtomicNumber> species;
    };

    // A cell and its atoms with the symmetry texts that spglib assigned to them.
    struct SymmetryVariables {
        SpaceGroupNumber spaceGroupNumber;
        std::uint16_t atomCount = 0;
        UnitCell unitCell;
        std::vector<Generic::IonicAtomicNumber> ions;
        // Fractional coordinates.
        std::vector<Vector> positions;
        std::vector<std::string> siteLabels;
        std::vector<WyckoffSymbol> wyckoffSymbols;
        std::vector<SiteSymmetrySymbol> siteSymmetrySymbols;
        // For each atom of a standardised cell, the input atom whose data it carries.
        std::vector<std::uint16_t> sourceIndices;
        // The spglib precision (bohr) at which the dataset was found.
        double precision = 0.0;
    };

    SpaceGroupTypeSearcher() = default;
    // A precision (bohr) of zero or less throws ArgumentOutOfRangeException.
    explicit SpaceGroupTypeSearcher(double precision);
    SpaceGroupTypeSearcher(const SpaceGroupTypeSearcher&) = default;
    SpaceGroupTypeSearcher& operator=(const SpaceGroupTypeSearcher&) = default;
    virtual ~SpaceGroupTypeSearcher() = default;

    double getPrecision() const noexcept { return precision; }

    // Transposed lattice, one type per distinct ion, Cartesian positions times the inverse cell.
    static SpglibCell toSpglibCell(const UnitCell& cell, const std::vector<Generic::IonicAtomicNumber>& ions,
                                   const std::vector<Vector>& cartesianPositions);
    template <typename T>
    requires std::is_base_of_v<CrystallographicAtom, T>
    static SpglibCell toSpglibCell(const UnitCell& cell, const std::vector<T>& atoms);
    static SpglibCell toSpglibCell(const SymmetryVariables& variables);

    // Delaunay-reduced cell.
    UnitCell getReducedUnitCell(const UnitCell& cell) const;
    // Space group and per-atom symmetry texts of the input cell and atoms.
    SymmetryVariables getDataset(const SpglibCell& cell) const;
    // The conventional standard cell with its atoms.
    SymmetryVariables getConventionalOutputVariables(const SpglibCell& cell) const;
    // The primitive standard cell with its atoms.
    SymmetryVariables getPrimitiveInputVariables(const SpglibCell& cell) const;
    // The operations of the cell found at the first precision that gives the required group.
    std::vector<CrystallographicSymmetryOperation> getSymmetryOperations(const SpglibCell& cell,
                                                                         const SpaceGroupNumber& required) const;

    // The cell becomes the reduced one; every atom is wrapped into it.
    template <typename T>
    requires std::is_base_of_v<CrystallographicAtom, T>
    void reduceUnitCell(UnitCell& cell, std::vector<T>& atoms) const;
    template <typename T>
    requires std::is_base_of_v<CrystallographicAtom, T>
    void convertToPrimitiveStructure(UnitCell& cell, std::vector<T>& atoms, SpaceGroupNumber& number) const;
    template <typename T>
    requires std::is_base_of_v<CrystallographicAtom, T>
    void convertToConventionalStructure(UnitCell& cell, std::vector<T>& atoms, SpaceGroupNumber& number) const;
    // Labels and symbols of every atom and the group; cell and positions unchanged.
    template <typename T>
    requires std::is_base_of_v<CrystallographicAtom, T>
    void identifySymmetry(const UnitCell& cell, std::vector<T>& atoms, SpaceGroupNumber& number) const;
    // One site per site label with its multiplicity, and the operations of the given group.
    template <typename T>
    requires std::is_base_of_v<CrystallographicAtom, T> CrystallographicInformation
    getCrystallographicInformation(const UnitCell& cell, const std::vector<T>& atoms, const SpaceGroupNumber& number)
    const;

private:
    template <typename T>
    static void replaceStructure(const SymmetryVariables& variables, UnitCell& cell, std::vector<T>& atoms,
                                 SpaceGroupNumber& number);
    CrystallographicInformation buildCrystallographicInformation(const UnitCell& cell,
                                                                 const std::vector<const CrystallographicAtom*>& atoms,
                                                                 const SpaceGroupNumber& number) const;

    double precision = defaultPrecision;
};

template <typename T>
requires std::is_base_of_v<CrystallographicAtom, T> SpaceGroupTypeSearcher::SpglibCell SpaceGroupTypeSearcher::
    toSpglibCell(const UnitCell& cell, const std::vector<T>& atoms) {
    std::vector<Generic::IonicAtomicNumber> ions;
    std::vector<Vector> positions;
    ions.reserve(atoms.size());
    positions.reserve(atoms.size());
    for (const T& atom : atoms) {
        ions.push_back(atom.getIon());
        positions.push_back(atom.getPosition());
    }
    return toSpglibCell(cell, ions, positions);
}

template <typename T>
requires std::is_base_of_v<CrystallographicAtom, T>
void SpaceGroupTypeSearcher::reduceUnitCell(UnitCell& cell, std::vector<T>& atoms) const {
    const UnitCell reduced = getReducedUnitCell(cell);
    std::vector<Vector> positions;
    positions.reserve(atoms.size());
    for (const T& atom : atoms) {
        Vector fractional = reduced.toFractionalPosition(atom.getPosition());
        for (double& coordinate : fractional) {
            coordinate = Internal::wrapFractionalCoordinate(coordinate);
        }
        positions.push_back(reduced.toCartesianPosition(fractional));
    }
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        atoms[i].setPosition(positions[i]);
    }
    cell = reduced;
}

template <typename T>
void SpaceGroupTypeSearcher::replaceStructure(const SymmetryVariables& variables, UnitCell& cell, std::vector<T>& atoms,
                                              SpaceGroupNumber& number) {
    std::vector<T> converted;
    converted.reserve(variables.atomCount);
    for (std::size_t j = 0; j < variables.atomCount; ++j) {
        T atom = atoms[variables.sourceIndices[j]];
        atom.setPosition(variables.unitCell.toCartesianPosition(variables.positions[j]));
        atom.setSiteLabel(variables.siteLabels[j]);
        atom.setSiteSymmetrySymbol(variables.siteSymmetrySymbols[j]);
        atom.setWyckoffSymbol(variables.wyckoffSymbols[j]);
        converted.push_back(std::move(atom));
    }
    atoms = std::move(converted);
    cell = variables.unitCell;
    number = variables.spaceGroupNumber;
}

template <typename T>
requires std::is_base_of_v<CrystallographicAtom, T>
void SpaceGroupTypeSearcher::convertToPrimitiveStructure(UnitCell& cell, std::vector<T>& atoms,
                                                         SpaceGroupNumber& number) const {
    const SymmetryVariables variables = getPrimitiveInputVariables(toSpglibCell(cell, atoms));
    replaceStructure(variables, cell, atoms, number);
}

template <typename T>
requires std::is_base_of_v<CrystallographicAtom, T>
void SpaceGroupTypeSearcher::convertToConventionalStructure(UnitCell& cell, std::vector<T>& atoms,
                                                            SpaceGroupNumber& number) const {
    const SymmetryVariables variables = getConventionalOutputVariables(toSpglibCell(cell, atoms));
    replaceStructure(variables, cell, atoms, number);
}

template <typename T>
requires std::is_base_of_v<CrystallographicAtom, T>
void SpaceGroupTypeSearcher::identifySymmetry(const UnitCell& cell, std::vector<T>& atoms,
                                              SpaceGroupNumber& number) const {
    const SymmetryVariables variables = getDataset(toSpglibCell(cell, atoms));
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        atoms[k].setSiteLabel(variables.siteLabels[k]);
        atoms[k].setSiteSymmetrySymbol(variables.siteSymmetrySymbols[k]);
        atoms[k].setWyckoffSymbol(variables.wyckoffSymbols[k]);
    }
    number = variables.spaceGroupNumber;
}

template <typename T>
requires std::is_base_of_v<CrystallographicAtom, T> CrystallographicInformation
SpaceGroupTypeSearcher::getCrystallographicInformation(const UnitCell& cell, const std::vector<T>& atoms,
                                                       const SpaceGroupNumber& number)
const {
    std::vector<const CrystallographicAtom*> bases;
    bases.reserve(atoms.size());
    for (const T& atom : atoms) {
        bases.push_back(&atom);
    }
    return buildCrystallographicInformation(cell, bases, number);
}

}  // namespace RoviVuzarod::Crystallography::Symmetry
