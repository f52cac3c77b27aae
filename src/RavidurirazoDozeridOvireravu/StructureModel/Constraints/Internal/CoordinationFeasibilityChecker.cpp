// Trials of the feasibility check: molecule, two relaxation stages, final distance test.
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/Internal/CoordinationFeasibilityChecker.hpp"

#include <cmath>
#include <utility>

#include "RavidurirazoDozeridOvireravu/Design/Optimization/MoleculeOptimizer.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicMolecularStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/Internal/CoordinationFeasibilityCheckParameters.hpp"
#include "System/RandomSeedSource.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints::Internal {

// Decides by random trials whether a group of atom copies can be relaxed to acceptable distances.
// For each trial isFeasible asks createInitialStructure for a new random start, converts it to the
// algebraic form, runs both optimizers on it and tests the outcome. The engine's state carries
// over from trial to trial, which is what makes the starts differ.
CoordinationFeasibilityChecker::CoordinationFeasibilityChecker()
    : engine(System::RandomSeedSource::next()), distribution(-1.0, 1.0) {}

BooleanMolecularStructure CoordinationFeasibilityChecker::createInitialStructure(
    const CoordinationLinkingStructure& structure) {
    BooleanMolecularStructure molecule;
    molecule.setStructure(molecule.getUnitCell(), structure.getAtoms());
    molecule.centerInUnitCell();

    double volume = 0.0;
    for (const BooleanAtom& atom : molecule.getAtoms()) volume += atom.getMinimumSphereVolume();
    // The cell gets 40 times the summed sphere volume, which leaves the atoms room to move: a sum
    // of 25 gives 1000 and thus an edge of about 10.
    const double edge = std::pow(40.0 * volume, 0.333333333333333);
    RoviVuzarod::Crystallography::UnitCell::Matrix lattice = molecule.getUnitCell().getLatticeMatrix();
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 3; ++column) lattice(row, column) *= edge;
    }
    molecule.getUnitCell().setLatticeMatrix(lattice);

    for (BooleanAtom& atom : molecule.getAtoms()) {
        const double r = atom.getMinimumRadius();
        // Each axis gets its own draw, which breaks up symmetric starts. With r = 2 and a draw of
        // -0.5 the coordinate moves by -0.25; over three axes the shift can reach about 0.43 r.
        for (std::size_t k = 0; k < 3; ++k) atom.position[k] += 0.25 * r * distribution(engine);
    }
    return molecule;
}

bool CoordinationFeasibilityChecker::isFeasible(const CoordinationLinkingStructure& structure, std::uint16_t trials,
                                                double exclusiveRadiusRatio) {
    const CoordinationFeasibilityCheckParameters& parameters = CoordinationFeasibilityCheckParameters::get();
    const double errorRate = parameters.getSecondStage().getFeasibleGeometricalConstraintErrorRate();
    const Design::Optimization::MoleculeOptimizer first(parameters.getFirstStage(), exclusiveRadiusRatio);
    const Design::Optimization::MoleculeOptimizer second(parameters.getSecondStage(), exclusiveRadiusRatio);
    for (std::uint16_t trial = 0; trial < trials; ++trial) {
        AlgebraicMolecularStructure molecule;
        {
            // The inner block frees the Boolean form before the long relaxation starts. Its error
            // rate, radius ratio and cutoffs have to be set before the conversion below, the last
            // use of this object.
            BooleanMolecularStructure initial = createInitialStructure(structure);
            initial.setFeasibleErrorRate(errorRate);
            initial.setExclusiveRadiusRatio(exclusiveRadiusRatio);
            initial.setInteratomicDistanceTracerCutoffRatio(4.0);
            initial.setInteratomicDistanceConstrainerCutoffRatio(2.0);
            molecule = AlgebraicMolecularStructure(initial);
        }
        first.optimize(molecule);
        // Continues from the geometry the first stage left in the same molecule.
        second.optimize(molecule);
        if (molecule.isFeasible(errorRate, exclusiveRadiusRatio)) return true;
    }
    // Means only that no trial succeeded, not that the arrangement is impossible; another check
    // with other random starts may return true.
    return false;
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints::Internal
