// Molecule relaxation on contiguous positions and forces, its force pass two pairs at a time.
#include "RavidurirazoDozeridOvireravu/Design/Optimization/MoleculeOptimizer.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace RavidurirazoDozeridOvireravu::Design::Optimization {

namespace {

using StructureModel::AlgebraicAtom;
using StructureModel::AlgebraicMolecularStructure;
using StructureModel::AtomPair;
using Vector = AlgebraicAtom::Vector;

using BoundedPair = StructureModel::BoundedPair<AtomPair>;
using StructureModel::PairBounds;

// Adds the force constant·d/|d| (scale = constant/|d|, s = |d|²) to atom i and subtracts it from atom j;
// coincident atoms (s = 0) are pushed apart along x.
inline void addAlongSeparation(double* fi, double* fj, double s, double constant, double scale, double dx, double dy,
                               double dz) {
    double fx = constant;
    double fy = 0.0;
    double fz = 0.0;
    if (s > 0.0) {
        fx = dx * scale;
        fy = dy * scale;
        fz = dz * scale;
    }
    fi[0] += fx;
    fi[1] += fy;
    fi[2] += fz;
    fj[0] -= fx;
    fj[1] -= fy;
    fj[2] -= fz;
}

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
    addAlongSeparation(forces[pair.i].data(), forces[pair.j].data(), s, constant,
                       s > 0.0 ? constant / std::sqrt(s) : 0.0, dx, dy, dz);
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

namespace {

// Pair records in the order of the lists, the order in which the forces are summed.
std::vector<BoundedPair> pairRecords(const AlgebraicMolecularStructure& molecule, double exclusionRatio) {
    const std::vector<AlgebraicAtom>& atoms = molecule.getAtoms();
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
    return pairs;
}

// The steps of a relaxation on contiguous positions and forces; pass(positions, forces) adds every pair's
// force and tells whether one exerted.
template <typename Pass>
void relax(const IterativeBalanceOptimizationParameters& parameters, std::vector<AlgebraicAtom>& atoms, Pass&& pass) {
    const std::size_t n = atoms.size();
    std::vector<Vector> positions(n);
    std::vector<Vector> forces(n);
    for (std::size_t k = 0; k < n; ++k) {
        positions[k] = atoms[k].position;
        forces[k] = atoms[k].force;
    }
    const double decay = parameters.getDisplacementDecayFactor();
    const std::uint64_t steps = parameters.getNumberOfIterativeBalanceSteps();
    double limit = parameters.getInitialMaxAtomicDisplacement();
    for (std::uint64_t step = 0; step < steps; ++step) {
        const bool pushed = pass(positions.data(), forces.data());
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

#if defined(__SSE2__)

static_assert(sizeof(Vector) == 3 * sizeof(double), "positions and forces are walked by byte offsets");

// The pairs two by two, each field of a two-pair block in the two lanes of a register: byte offsets of the
// atoms' vectors and the squared bounds. An odd last pair is matched with a pair of atom 0 with itself that
// never exerts.
struct PairBlocks {
    std::vector<std::uint32_t> offsets;  // i of the first, i of the second, j of the first, j of the second
    std::vector<double> bounds;          // lower² of both, upper² of both

    explicit PairBlocks(const std::vector<BoundedPair>& pairs) {
        const std::size_t blocks = (pairs.size() + 1) / 2;
        offsets.resize(4 * blocks, 0);
        bounds.resize(4 * blocks);
        for (std::size_t b = 0; b < blocks; ++b) {
            for (std::size_t lane = 0; lane < 2; ++lane) {
                const std::size_t p = 2 * b + lane;
                const bool real = p < pairs.size();
                offsets[4 * b + lane] = real ? static_cast<std::uint32_t>(pairs[p].i * sizeof(Vector)) : 0;
                offsets[4 * b + 2 + lane] = real ? static_cast<std::uint32_t>(pairs[p].j * sizeof(Vector)) : 0;
                bounds[4 * b + lane] = real ? pairs[p].lowerSquared : -1.0;
                bounds[4 * b + 2 + lane] = real ? pairs[p].upperSquared : std::numeric_limits<double>::infinity();
            }
        }
    }
};

inline const double* at(const Vector* base, std::uint32_t offset) {
    return reinterpret_cast<const double*>(reinterpret_cast<const char*>(base->data()) + offset);
}

inline double* at(Vector* base, std::uint32_t offset) {
    return reinterpret_cast<double*>(reinterpret_cast<char*>(base->data()) + offset);
}

// Adds one lane's force with the expressions of the single-pair pass.
inline void addLaneForce(Vector* forces, std::uint32_t i, std::uint32_t j, const double (&lanes)[6][2], int lane) {
    addAlongSeparation(at(forces, i), at(forces, j), lanes[0][lane], lanes[1][lane], lanes[2][lane], lanes[3][lane],
                       lanes[4][lane], lanes[5][lane]);
}

// The force pass two pairs at a time: each lane computes what the single-pair pass computes (the same
// operations in the same order, so the same bits), and the lanes' forces are added in the order of the pairs.
bool addPairForces(const PairBlocks& blocks, const Vector* r, Vector* f, double attractive, double repulsive) {
    const std::size_t count = blocks.offsets.size() / 4;
    const std::uint32_t* offsets = blocks.offsets.data();
    const double* bounds = blocks.bounds.data();
    const __m128d attract = _mm_set1_pd(attractive);
    const __m128d repulse = _mm_set1_pd(repulsive);
    int exerted = 0;
    for (std::size_t b = 0; b < count; ++b, offsets += 4, bounds += 4) {
        const double* ri0 = at(r, offsets[0]);
        const double* ri1 = at(r, offsets[1]);
        const double* rj0 = at(r, offsets[2]);
        const double* rj1 = at(r, offsets[3]);
        const __m128d dx = _mm_sub_pd(_mm_setr_pd(rj0[0], rj1[0]), _mm_setr_pd(ri0[0], ri1[0]));
        const __m128d dy = _mm_sub_pd(_mm_setr_pd(rj0[1], rj1[1]), _mm_setr_pd(ri0[1], ri1[1]));
        const __m128d dz = _mm_sub_pd(_mm_setr_pd(rj0[2], rj1[2]), _mm_setr_pd(ri0[2], ri1[2]));
        const __m128d s = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
        const __m128d below = _mm_cmplt_pd(s, _mm_loadu_pd(bounds));
        const __m128d above = _mm_cmpgt_pd(s, _mm_loadu_pd(bounds + 2));
        const int mask = _mm_movemask_pd(_mm_or_pd(below, above));
        if (mask == 0) continue;
        exerted |= mask;
        const __m128d constant = _mm_or_pd(_mm_and_pd(below, repulse), _mm_andnot_pd(below, attract));
        alignas(16) double lanes[6][2];
        _mm_store_pd(lanes[0], s);
        _mm_store_pd(lanes[1], constant);
        _mm_store_pd(lanes[2], _mm_div_pd(constant, _mm_sqrt_pd(s)));
        _mm_store_pd(lanes[3], dx);
        _mm_store_pd(lanes[4], dy);
        _mm_store_pd(lanes[5], dz);
        for (int lane = 0; lane < 2; ++lane) {
            if ((mask >> lane & 1) != 0) addLaneForce(f, offsets[lane], offsets[2 + lane], lanes, lane);
        }
    }
    return exerted != 0;
}

#endif

}  // namespace

void MoleculeOptimizer::optimize(AlgebraicMolecularStructure& molecule) const {
#if defined(__SSE2__)
    const PairBlocks blocks(pairRecords(molecule, exclusionRatio));
    const double attractive = parameters.getAttractiveForceConstant();
    const double repulsive = parameters.getRepulsiveForceConstant();
    relax(parameters, molecule.getAtoms(),
          [&](const Vector* r, Vector* f) { return addPairForces(blocks, r, f, attractive, repulsive); });
#else
    optimizePairByPair(molecule);
#endif
}

void MoleculeOptimizer::optimizePairByPair(AlgebraicMolecularStructure& molecule) const {
    const std::vector<BoundedPair> pairs = pairRecords(molecule, exclusionRatio);
    const double attractive = parameters.getAttractiveForceConstant();
    const double repulsive = parameters.getRepulsiveForceConstant();
    relax(parameters, molecule.getAtoms(), [&](const Vector* r, Vector* f) {
        bool pushed = false;
        for (const BoundedPair& pair : pairs) {
            pushed |= addPairForce(r, f, pair, attractive, repulsive);
        }
        return pushed;
    });
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Optimization
