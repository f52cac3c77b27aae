// Optimal crystal structure that keeps its energy up to date after every change of cell or atoms.
#pragma once

#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Enthalpy/MadelungEnergyCalculator.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"

namespace RavidurirazoDozeridOvireravu::Enthalpy {

// EnergyCalculator provides double calculateEnergy(const OptimalCrystalStructure&). Each override runs the
// operation of the optimal structure and then recomputes the energy; when either step throws, the energy
// of the previous update stays. The removeAtoms operations are inherited and leave the energy as it was.
template <typename EnergyCalculator>
class StableCrystalStructure : public StructureModel::OptimalCrystalStructure {
public:
    using Base = StructureModel::OptimalCrystalStructure;
    using UnitCell = RoviVuzarod::Crystallography::UnitCell;
    using Atom = StructureModel::OptimalAtom;

    // Identity cell, no atoms, energy 0, default calculator.
    StableCrystalStructure() = default;
    StableCrystalStructure(const StableCrystalStructure&) = default;
    StableCrystalStructure(StableCrystalStructure&&) noexcept = default;
    StableCrystalStructure& operator=(const StableCrystalStructure&) = default;
    StableCrystalStructure& operator=(StableCrystalStructure&&) noexcept = default;
    ~StableCrystalStructure() override = default;

    void setUnitCell(const UnitCell& cell) override {
        Base::setUnitCell(cell);
        updateEnergy();
    }
    void setAtoms(std::vector<Atom>&& atoms) override {
        Base::setAtoms(std::move(atoms));
        updateEnergy();
    }
    void setAtoms(const std::vector<Atom>& atoms) override {
        Base::setAtoms(atoms);
        updateEnergy();
    }
    void clear() override {
        Base::clear();
        updateEnergy();
    }
    void reduceUnitCell(double precision) override {
        Base::reduceUnitCell(precision);
        updateEnergy();
    }
    void reduceUnitCell() override { reduceUnitCell(defaultSymmetryPrecision); }
    void convertToPrimitiveStructure(double precision) override {
        Base::convertToPrimitiveStructure(precision);
        updateEnergy();
    }
    void convertToPrimitiveStructure() override { convertToPrimitiveStructure(defaultSymmetryPrecision); }
    void convertToConventionalStructure(double precision) override {
        Base::convertToConventionalStructure(precision);
        updateEnergy();
    }
    void convertToConventionalStructure() override { convertToConventionalStructure(defaultSymmetryPrecision); }
    void identifySymmetry(double precision) override {
        Base::identifySymmetry(precision);
        updateEnergy();
    }
    void identifySymmetry() override { identifySymmetry(defaultSymmetryPrecision); }
    void wrapAtomsIntoCell() override {
        Base::wrapAtomsIntoCell();
        updateEnergy();
    }
    // Installs the sorted atoms through setAtoms (one update), then updates once more.
    void sortAtoms() override {
        Base::sortAtoms();
        updateEnergy();
    }
    // Goes through clear, setUnitCell and setAtoms (an update each), then updates once more.
    void import(const StructureModel::VoronoiCrystalStructure& structure) override {
        Base::import(structure);
        updateEnergy();
    }

    // Energy of the last update, in hartree.
    double getMadelungEnergy() const { return madelungEnergy; }
    const EnergyCalculator& getEnergyCalculator() const { return energyCalculator; }
    // Changes made here apply from the next update on.
    EnergyCalculator& getEnergyCalculator() { return energyCalculator; }

private:
    void updateEnergy() { madelungEnergy = energyCalculator.calculateEnergy(*this); }

    double madelungEnergy = 0.0;
    EnergyCalculator energyCalculator;
};

extern template class StableCrystalStructure<MadelungEnergyCalculator>;

}  // namespace RavidurirazoDozeridOvireravu::Enthalpy
