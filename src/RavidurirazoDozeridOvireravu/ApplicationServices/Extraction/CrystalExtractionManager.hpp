// The analyzers of an extraction run and the tests that decide whether a crystal is extracted.
#pragma once

#include <cstdint>
#include <string_view>

#include "RavidurirazoDozeridOvireravu/Analysis/AtomicEnvironmentAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/Analysis/ChemicalCompositionAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/Analysis/GeometricalFrustrationAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/Analysis/SubstructureAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/Analysis/VoronoiCrystallographicAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/ServiceSettings.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperChemicalElementAssigner.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicInformation.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Extraction {

// One per extraction worker; its questions are asked in a fixed order and the first "no" decides.
class CrystalExtractionManager {
public:
    CrystalExtractionManager() = default;
    CrystalExtractionManager(const CrystalExtractionManager&) = default;
    CrystalExtractionManager(CrystalExtractionManager&&) noexcept = default;
    CrystalExtractionManager& operator=(const CrystalExtractionManager&) = default;
    CrystalExtractionManager& operator=(CrystalExtractionManager&&) noexcept = default;
    virtual ~CrystalExtractionManager() = default;

    // Reads the bonding criterion, then every analyzer's settings, from the whole parameter file.
    void initialize(const System::IO::StreamReader& parameters);

    // Pre-check on the CIF's own ions, each site counted with its multiplicity.
    bool isFeasibleCrystallographicInformation(
        const RoviVuzarod::Crystallography::CrystallographicInformation& information) const;
    // Acceptance test of the primitive optimal structure and the Voronoi structure built from it.
    // The assigner's candidates are emptied again before the answer is returned.
    bool isOptimalCrystal(const StructureModel::OptimalCrystalStructure& optimal,
                          const StructureModel::VoronoiCrystalStructure& voronoi);

    ChemicalBondingCriterion getChemicalBondingCriterion() const { return chemicalBondingCriterion; }
    const Analysis::VoronoiCrystallographicAnalyzer& getVoronoiCrystallographicAnalyzer() const {
        return voronoiCrystallographicAnalyzer;
    }
    const Analysis::SubstructureAnalyzer& getSubstructureAnalyzer() const { return substructureAnalyzer; }
    const ChemicalElements::SuperChemicalElementAssigner& getSuperChemicalElementAssigner() const {
        return superChemicalElementAssigner;
    }
    ChemicalElements::SuperChemicalElementAssigner& getSuperChemicalElementAssigner() {
        return superChemicalElementAssigner;
    }

private:
    bool answerOptimalCrystal(const StructureModel::OptimalCrystalStructure& optimal,
                              const StructureModel::VoronoiCrystalStructure& voronoi);

    ChemicalBondingCriterion chemicalBondingCriterion = ChemicalBondingCriterion::voronoiPolyhedra;
    Analysis::AtomicEnvironmentAnalyzer atomicEnvironmentAnalyzer;
    Analysis::ChemicalCompositionAnalyzer chemicalCompositionAnalyzer;
    Analysis::GeometricalFrustrationAnalyzer geometricalFrustrationAnalyzer;
    Analysis::SubstructureAnalyzer substructureAnalyzer;
    Analysis::VoronoiCrystallographicAnalyzer voronoiCrystallographicAnalyzer;
    ChemicalElements::SuperChemicalElementAssigner superChemicalElementAssigner;
};

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Extraction
