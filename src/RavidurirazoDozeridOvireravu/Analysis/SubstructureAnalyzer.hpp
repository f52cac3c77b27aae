// Cuts out of a crystal the substructure of the atoms that belong to a chosen super chemical system.
#pragma once

#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperAtomicSymbol.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperChemicalElementAssigner.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "RoviVuzarod/Generic/ChemicalSystem.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::Analysis {

// Settings of "CRYSTAL_EXTRACTION_SUBSTRUCTURE_DEFINITION"; the radius in bohr.
class SubstructureAnalyzer {
public:
    using SuperAtomicSymbol = ChemicalElements::SuperAtomicSymbol;
    using SuperSystem = RoviVuzarod::Generic::ChemicalSystem<SuperAtomicSymbol>;

    // 5 angstrom in bohr.
    static constexpr double defaultMaximumCorrelationRadius = 9.448630623128851;
    static constexpr double defaultMaximumCorrelationDistanceThresholdRatio = 1.3;

    SubstructureAnalyzer() = default;
    SubstructureAnalyzer(const SubstructureAnalyzer&) = default;
    SubstructureAnalyzer(SubstructureAnalyzer&&) noexcept = default;
    SubstructureAnalyzer& operator=(const SubstructureAnalyzer&) = default;
    SubstructureAnalyzer& operator=(SubstructureAnalyzer&&) noexcept = default;
    virtual ~SubstructureAnalyzer() = default;

    // Resets the fields and reads the block from the whole parameter file. A negative
    // "Maximum.Correlation.Radius" throws InvalidFileException.
    void initialize(const System::IO::StreamReader& parameters);

    // The atoms (ion, position, occupancy) with a candidate in the feasible system, in index order,
    // in the same cell, linked to like-charged atoms within the correlation radius. With no such atom
    // the result has the cell and no atoms.
    StructureModel::VoronoiCrystalStructure createSubstructure(
        const StructureModel::VoronoiCrystalStructure& structure,
        const ChemicalElements::SuperChemicalElementAssigner& assigner) const;

    double getMaximumCorrelationRadius() const { return maximumCorrelationRadius; }
    double getMaximumCorrelationDistanceThresholdRatio() const { return maximumCorrelationDistanceThresholdRatio; }
    const SuperSystem& getFeasibleSuperChemicalSystem() const { return feasibleSuperChemicalSystem; }

private:
    double maximumCorrelationRadius = defaultMaximumCorrelationRadius;
    double maximumCorrelationDistanceThresholdRatio = defaultMaximumCorrelationDistanceThresholdRatio;
    SuperSystem feasibleSuperChemicalSystem;
};

}  // namespace RavidurirazoDozeridOvireravu::Analysis
