// Crystal structure of optimal atoms: built from a Voronoi structure, sorted, and written as fingerprint texts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalAtom.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicStructure.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

class VoronoiCrystalStructure;

class OptimalCrystalStructure : public RoviVuzarod::Crystallography::CrystallographicStructure<OptimalAtom> {
public:
    // One crystallographic site: its first atom and the number of its atoms in the cell.
    using InequivalentAtom = std::pair<OptimalAtom, std::uint64_t>;

    // Identity cell, no atoms, symmetry unknown, space group 1.
    OptimalCrystalStructure() = default;
    // Cell and atoms of a Voronoi structure whose neighbours have been identified; no symmetry yet.
    explicit OptimalCrystalStructure(const VoronoiCrystalStructure& structure);
    OptimalCrystalStructure(const OptimalCrystalStructure&) = default;
    OptimalCrystalStructure(OptimalCrystalStructure&&) noexcept = default;
    OptimalCrystalStructure& operator=(const OptimalCrystalStructure&) = default;
    OptimalCrystalStructure& operator=(OptimalCrystalStructure&&) noexcept = default;
    ~OptimalCrystalStructure() override = default;

    // Sorts the atoms by the atom order and installs them through setAtoms (symmetry texts emptied).
    virtual void sortAtoms();
    // Replaces cell and atoms by those of the Voronoi structure, through clear, setUnitCell and setAtoms.
    virtual void import(const VoronoiCrystalStructure& structure);

    // Sites in order of their first atom in the sorted atom list. Needs identified symmetry.
    std::vector<InequivalentAtom> getInequivalentAtoms() const;
    // Sites named by element ("&Na1_environment") with their atom fingerprints.
    std::string getFingerprint() const;
    // Sites named by element with their detailed atom fingerprints.
    std::string getDetailedFingerprint() const;
    // Sites sorted by atom fingerprint and multiplicity, numbered without elements.
    std::string getAnonymousFingerprint() const;

private:
    // Optimal atoms with coordinations and sharings, in the Voronoi atom order.
    std::vector<OptimalAtom> createAtoms(const VoronoiCrystalStructure& structure) const;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
