// Iterative-balance relaxation of a molecule: bond windows, exclusions and repulsions, no cell and no pressure.
#pragma once

#include <cstdint>

#include "RavidurirazoDozeridOvireravu/Design/Optimization/IterativeBalanceOptimizationParameters.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicMolecularStructure.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Optimization {

class MoleculeOptimizer {
public:
    // Uses the force constants, the step count, the initial maximum atomic displacement and the decay factor.
    MoleculeOptimizer(const IterativeBalanceOptimizationParameters& parameters, double exclusionRatio);
    MoleculeOptimizer(const MoleculeOptimizer&) = default;
    MoleculeOptimizer& operator=(const MoleculeOptimizer&) = default;
    virtual ~MoleculeOptimizer() = default;

    // How many pairs the force pass takes at a time: one (the reference), two in SSE2 lanes, four in AVX2 lanes.
    // Every width gives the same bits.
    enum class ForcePass { pairByPair, twoPairs, fourPairs };
    // The widest pass this processor runs.
    static ForcePass widestForcePass() noexcept;

    // Relaxes the molecule in place with the widest pass; its pair lists stay as they are.
    void optimize(StructureModel::AlgebraicMolecularStructure& molecule) const;
    // The same relaxation with the given pass, or the next narrower one where the processor lacks it.
    void optimize(StructureModel::AlgebraicMolecularStructure& molecule, ForcePass pass) const;
    // The same relaxation walking one pair at a time: every wider pass must give its bits.
    void optimizePairByPair(StructureModel::AlgebraicMolecularStructure& molecule) const;

    // One pair's force along the pair axis, added to atom i and subtracted from atom j: repulsive below the
    // lower bound, attractive above the upper one. Atoms at one position are pushed apart along x.
    void applyBondForce(StructureModel::AlgebraicMolecularStructure& molecule, std::uint16_t i, std::uint16_t j,
                        double lower, double upper) const;
    // Repulsive force while the pair is closer than the distance.
    void applyExclusionForce(StructureModel::AlgebraicMolecularStructure& molecule, std::uint16_t i, std::uint16_t j,
                             double distance) const;

    const IterativeBalanceOptimizationParameters& getParameters() const { return parameters; }
    double getExclusionRatio() const { return exclusionRatio; }

private:
    IterativeBalanceOptimizationParameters parameters;
    double exclusionRatio;
};

}  // namespace RavidurirazoDozeridOvireravu::Design::Optimization
