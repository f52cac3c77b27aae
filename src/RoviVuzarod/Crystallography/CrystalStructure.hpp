// Class template of a unit cell and a list of atoms with Cartesian positions in bohr.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "RoviVuzarod/Crystallography/UnitCell.hpp"

namespace RoviVuzarod::Crystallography {

namespace Internal {

// Moves a fractional coordinate into [0, 1). x - floor(x) rounds to 1.0 for tiny
// negative x, which is folded back to 0.
inline double wrapFractionalCoordinate(double x) {
    const double floorValue = std::floor(x);
    if (floorValue == 0.0) {
        return x;
    }
    const double wrapped = x - floorValue;
    return wrapped < 1.0 ? wrapped : 0.0;
}

// Wraps the Cartesian position of every atom into the cell. T provides
// getPosition() and setPosition(NumericalVector<double, 3>).
template <typename T>
void wrapAtomPositionsIntoCell(const UnitCell& cell, std::vector<T>& atoms) {
    if (atoms.empty()) {
        return;
    }
    const UnitCell::Matrix inverse = cell.getInverseMatrix();
    for (T& atom : atoms) {
        UnitCell::Vector fractional = atom.getPosition() * inverse;
        for (std::size_t k = 0; k < 3; ++k) {
            fractional[k] = wrapFractionalCoordinate(fractional[k]);
        }
        atom.setPosition(fractional * cell.getLatticeMatrix());
    }
}

}  // namespace Internal

// T carries a Cartesian position: getPosition() and setPosition(NumericalVector<double, 3>).
template <typename T>
class CrystalStructure {
public:
    CrystalStructure() = default;
    CrystalStructure(const CrystalStructure&) = default;
    CrystalStructure(CrystalStructure&&) noexcept = default;
    CrystalStructure& operator=(const CrystalStructure&) = default;
    CrystalStructure& operator=(CrystalStructure&&) noexcept = default;
    virtual ~CrystalStructure() = default;

    // Copies the cell and takes the atoms over (the structure's own list is left as it is).
    virtual void setStructure(const UnitCell& cell, std::vector<T>&& atoms) {
        unitCell = cell;
        if (&atoms != &this->atoms) {
            this->atoms = std::move(atoms);
        }
    }
    virtual void setStructure(const UnitCell& cell, const std::vector<T>& atoms) {
        unitCell = cell;
        if (&atoms != &this->atoms) {
            this->atoms = atoms;
        }
    }
    // Copies the cell and removes all atoms.
    virtual void setEmptyStructure(const UnitCell& cell) {
        unitCell = cell;
        atoms.clear();
    }
    // Identity cell and no atoms.
    virtual void clear() {
        unitCell = UnitCell();
        atoms.clear();
    }
    // Shifts all atoms by whole cells so that the mean cell index per axis lies in [0, 1).
    virtual void centerAtoms() {
        if (atoms.empty()) {
            return;
        }
        const UnitCell::Matrix inverse = unitCell.getInverseMatrix();
        std::vector<UnitCell::Vector> fractionals;
        fractionals.reserve(atoms.size());
        double floorSums[3] = {0.0, 0.0, 0.0};
        for (const T& atom : atoms) {
            fractionals.push_back(atom.getPosition() * inverse);
            for (std::size_t k = 0; k < 3; ++k) {
                floorSums[k] += std::floor(fractionals.back()[k]);
            }
        }
        const double count = static_cast<double>(atoms.size());
        double shift[3];
        for (std::size_t k = 0; k < 3; ++k) {
            shift[k] = std::floor(floorSums[k] / count);
        }
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            UnitCell::Vector& fractional = fractionals[i];
            for (std::size_t k = 0; k < 3; ++k) {
                fractional[k] -= shift[k];
            }
            atoms[i].setPosition(unitCell.toCartesianPosition(fractional));
        }
    }
    // Moves every atom into the cell: fractional coordinates in [0, 1).
    virtual void wrapAtomsIntoCell() { Internal::wrapAtomPositionsIntoCell(unitCell, atoms); }

    const std::vector<T>& getAtoms() const { return atoms; }
    std::vector<T>& getAtoms() { return atoms; }
    const UnitCell& getUnitCell() const { return unitCell; }
    UnitCell& getUnitCell() { return unitCell; }

protected:
    UnitCell unitCell;
    std::vector<T> atoms;
};

}  // namespace RoviVuzarod::Crystallography
