// The replacer and analyzers that an appraisal worker applies to each crystal.
#pragma once

#include "RavidurirazoDozeridOvireravu/Analysis/CrystalStabilityEvaluator.hpp"
#include "RavidurirazoDozeridOvireravu/Analysis/VoronoiCrystallographicAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/ServiceSettings.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/ChemicalElementReplacer.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal {

// Bundles the bonding criterion with the tools for replacing elements and analysing structures, so
// that copying a worker copies its whole set. One call of initialize is meant to come before the
// getters are used; until then they give default-constructed tools. In replacement mode the worker
// takes variants from the replacer and, when there is an output folder, passes each through the
// Voronoi analyzer before filing it. The tools are handed out as const references into this
// object, so they must not outlive it.
class CrystalAppraisalManager {
public:
    CrystalAppraisalManager() = default;
    CrystalAppraisalManager(const CrystalAppraisalManager&) = default;
    CrystalAppraisalManager(CrystalAppraisalManager&&) noexcept = default;
    CrystalAppraisalManager& operator=(const CrystalAppraisalManager&) = default;
    CrystalAppraisalManager& operator=(CrystalAppraisalManager&&) noexcept = default;
    virtual ~CrystalAppraisalManager() = default;

    // Reads "Chemical.Bonding.Criterion", then the replacer's and the analyzer's settings.
    void initialize(const System::IO::StreamReader& parameters);

    ChemicalBondingCriterion getChemicalBondingCriterion() const { return chemicalBondingCriterion; }
    const ChemicalElements::ChemicalElementReplacer& getChemicalElementReplacer() const {
        return chemicalElementReplacer;
    }
    const Analysis::VoronoiCrystallographicAnalyzer& getVoronoiCrystallographicAnalyzer() const {
        return voronoiCrystallographicAnalyzer;
    }
    const Analysis::CrystalStabilityEvaluator& getCrystalStabilityEvaluator() const {
        return crystalStabilityEvaluator;
    }

private:
    // Set back to this same default at the start of each initialize.
    ChemicalBondingCriterion chemicalBondingCriterion = ChemicalBondingCriterion::voronoiPolyhedra;
    ChemicalElements::ChemicalElementReplacer chemicalElementReplacer;
    Analysis::VoronoiCrystallographicAnalyzer voronoiCrystallographicAnalyzer;
    // Receives no settings from initialize, so it keeps its default-constructed state.
    Analysis::CrystalStabilityEvaluator crystalStabilityEvaluator;
};

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal
