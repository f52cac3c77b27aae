// Molecule relaxation on contiguous positions and forces with flat pair records.
#include "RavidurirazoDozeridOvireravu/Design/Optimization/MoleculeOptimizer.hpp"

#include <cmath>
#include <vector>

namespace RavidurirazoDozeridOvireravu::Design::Optimization {

namespace {

using StructureModel::AlgebraicAtom;
using StructureModel::AlgebraicMolecularStructure;
using StructureModel::AtomPair;
using Vector = AlgebraicAtom::Vector;

using BoundedPair = StructureModel::BoundedPair<AtomPair>;
using StructureModel::PairBounds;

// Repulsive below the lower bound, attractive above the upper one; a square root only for such a pair.
inline bool addPairForce(const Vector* positions, Vector* forces, const BoundedPair& pair, double attractive,
                         double repulsive) {
    const double* ri = positions[pair.i].data();
    const double* rj = positions[pair.j].data();
    const double dx = rj[0] - ri[0];
    const double dy = rj[1] - ri[1];
    const double dz = rj[2] - ri[2];
    const double s = dx * dx + dy * dy + dz * dz;
    double constant;
    if (s < pair.lowerSquared) {
        constant = repulsive;
    } else if (s > pair.upperSquared) {
        constant = attractive;
    } else {
        return false;
    }
    double fx = constant;
    double fy = 0.0;
    double fz = 0.0;
    if (s > 0.0) {
        const double scale = constant / std::sqrt(s);
        fx = dx * scale;
        fy = dy * scale;
        fz = dz * scale;
    }
    double* fi = forces[pair.i].data();
    double* fj = forces[pair.j].data();
    fi[0] += fx;
    fi[1] += fy;
    fi[2] += fz;
    fj[0] -= fx;
    fj[1] -= fy;
    fj[2] -= fz;
    return true;
}

// The forces of one pair on two atoms given by value.
void applyToPair(AlgebraicAtom& first, AlgebraicAtom& second, const BoundedPair& bounds, double attractive,
                 double repulsive) {
    const Vector positions[2] = {first.position, second.position};
    Vector forces[2] = {Vector{}, Vector{}};
    BoundedPair pair = bounds;
    pair.i = 0;
    pair.j = 1;
    addPairForce(positions, forces, pair, attractive, repulsive);
    first.force += forces[0];
    second.force += forces[1];
}

}  // namespace

MoleculeOptimizer::MoleculeOptimizer(const IterativeBalanceOptimizationParameters& parameters, double exclusionRatio)
    : parameters(parameters), exclusionRatio(exclusionRatio) {}

void MoleculeOptimizer::applyBondForce(AlgebraicMolecularStructure& molecule, std::uint16_t i, std::uint16_t j,
                                       double lower, double upper) const {
    std::vector<AlgebraicAtom>& atoms = molecule.getAtoms();
    applyToPair(atoms[i], atoms[j], BoundedPair(AtomPair(i, j), PairBounds{lower, upper}),
                parameters.getAttractiveForceConstant(), parameters.getRepulsiveForceConstant());
}

void MoleculeOptimizer::applyExclusionForce(AlgebraicMolecularStructure& molecule, std::uint16_t i, std::uint16_t j,
                                            double distance) const {
    std::vector<AlgebraicAtom>& atoms = molecule.getAtoms();
    applyToPair(atoms[i], atoms[j], BoundedPair(AtomPair(i, j), PairBounds{distance}),
                parameters.getAttractiveForceConstant(), parameters.getRepulsiveForceConstant());
}

void MoleculeOptimizer::optimize(AlgebraicMolecularStructure& molecule) const {
    std::vector<AlgebraicAtom>& atoms = molecule.getAtoms();
    const std::size_t n = atoms.size();

    // Pair records in the order of the lists, the order in which the forces are summed.
    std::vector<BoundedPair> pairs;
    std::size_t count = 0;
    StructureModel::forEachPairList(molecule,
                                    [&count](auto, const std::vector<AtomPair>& list) { count += list.size(); });
    pairs.reserve(count);
    StructureModel::forEachPairList(molecule, [&](auto tag, const std::vector<AtomPair>& list) {
        for (const AtomPair& p : list) {
            pairs.emplace_back(p,
                               StructureModel::pairBounds(decltype(tag)::list, atoms[p.i], atoms[p.j], exclusionRatio));
        }
    });

    std::vector<Vector> positions(n);
    std::vector<Vector> forces(n);
    for (std::size_t k = 0; k < n; ++k) {
        positions[k] = atoms[k].position;
        forces[k] = atoms[k].force;
    }

    const double attractive = parameters.getAttractiveForceConstant();
    const double repulsive = parameters.getRepulsiveForceConstant();
    const double decay = parameters.getDisplacementDecayFactor();
    const std::uint64_t steps = parameters.getNumberOfIterativeBalanceSteps();
    double limit = parameters.getInitialMaxAtomicDisplacement();
    const Vector* r = positions.data();
    Vector* f = forces.data();
    for (std::uint64_t step = 0; step < steps; ++step) {
        bool pushed = false;
        for (const BoundedPair& pair : pairs) {
            pushed |= addPairForce(r, f, pair, attractive, repulsive);
        }
        for (std::size_t k = 0; k < n; ++k) {
            AlgebraicAtom::displace(positions[k], forces[k], limit);
        }
        limit *= decay;
        // From the second step on the forces start at zero: a step in which no pair pushes moved nothing,
        // and every later step would repeat it.
        if (!pushed && step > 0) {
            break;
        }
    }

    for (std::size_t k = 0; k < n; ++k) {
        atoms[k].position = positions[k];
        atoms[k].force = forces[k];
    }
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Optimization
