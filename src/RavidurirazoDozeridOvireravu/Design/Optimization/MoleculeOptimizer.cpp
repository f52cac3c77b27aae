// Molecule relaxation on contiguous positions and forces, its force pass one, two or four pairs at a time.
#include "RavidurirazoDozeridOvireravu/Design/Optimization/MoleculeOptimizer.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "System/ProcessorFeatures.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#define TAVRIN_AVX2_PASS 1
#include <immintrin.h>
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

// The steps of a relaxation: pass() adds every pair's force and tells whether one exerted, displace(limit)
// moves every atom by its force clamped to the limit and clears the forces.
template <typename Pass, typename Displace>
void runSteps(const IterativeBalanceOptimizationParameters& parameters, Pass&& pass, Displace&& displace) {
    const double decay = parameters.getDisplacementDecayFactor();
    const std::uint64_t steps = parameters.getNumberOfIterativeBalanceSteps();
    double limit = parameters.getInitialMaxAtomicDisplacement();
    for (std::uint64_t step = 0; step < steps; ++step) {
        const bool pushed = pass();
        displace(limit);
        limit *= decay;
        // From the second step on the forces start at zero: a step in which no pair pushes moved nothing,
        // and every later step would repeat it.
        if (!pushed && step > 0) {
            break;
        }
    }
}

// A relaxation on contiguous positions and forces; pass(positions, forces) adds every pair's force and tells
// whether one exerted.
template <typename Pass>
void relax(const IterativeBalanceOptimizationParameters& parameters, std::vector<AlgebraicAtom>& atoms, Pass&& pass) {
    const std::size_t n = atoms.size();
    std::vector<Vector> positions(n);
    std::vector<Vector> forces(n);
    for (std::size_t k = 0; k < n; ++k) {
        positions[k] = atoms[k].position;
        forces[k] = atoms[k].force;
    }
    runSteps(
        parameters, [&] { return pass(positions.data(), forces.data()); },
        [&](double limit) {
            for (std::size_t k = 0; k < n; ++k) AlgebraicAtom::displace(positions[k], forces[k], limit);
        });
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

#if defined(TAVRIN_AVX2_PASS)

// An atom's position or force in one 32-byte row: x, y, z and a zero.
struct alignas(32) Row {
    double v[4];
};

// Four pairs of one block in the four lanes of a register: squared bounds and byte offsets of the atoms'
// rows. The last block is filled up with pairs of atom 0 with itself that never exert.
struct alignas(32) QuadBlock {
    double lower[4];
    double upper[4];
    std::uint32_t i[4];
    std::uint32_t j[4];
};

std::vector<QuadBlock> quadBlocks(const std::vector<BoundedPair>& pairs) {
    std::vector<QuadBlock> blocks((pairs.size() + 3) / 4);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            const std::size_t p = 4 * b + lane;
            const bool real = p < pairs.size();
            QuadBlock& block = blocks[b];
            block.lower[lane] = real ? pairs[p].lowerSquared : -1.0;
            block.upper[lane] = real ? pairs[p].upperSquared : std::numeric_limits<double>::infinity();
            block.i[lane] = real ? static_cast<std::uint32_t>(pairs[p].i * sizeof(Row)) : 0;
            block.j[lane] = real ? static_cast<std::uint32_t>(pairs[p].j * sizeof(Row)) : 0;
        }
    }
    return blocks;
}

__attribute__((target("avx2"))) inline double* rowAt(Row* base, std::uint32_t offset) {
    return reinterpret_cast<double*>(reinterpret_cast<char*>(base) + offset);
}

// x, y and z of four rows, each in the four lanes of a register.
__attribute__((target("avx2"))) inline void transpose(const __m256d (&rows)[4], __m256d& x, __m256d& y, __m256d& z) {
    const __m256d low01 = _mm256_unpacklo_pd(rows[0], rows[1]);   // x0 x1 z0 z1
    const __m256d high01 = _mm256_unpackhi_pd(rows[0], rows[1]);  // y0 y1 w0 w1
    const __m256d low23 = _mm256_unpacklo_pd(rows[2], rows[3]);
    const __m256d high23 = _mm256_unpackhi_pd(rows[2], rows[3]);
    x = _mm256_permute2f128_pd(low01, low23, 0x20);
    y = _mm256_permute2f128_pd(high01, high23, 0x20);
    z = _mm256_permute2f128_pd(low01, low23, 0x31);
}

// The force pass four pairs at a time: each lane computes what the single-pair pass computes (the same
// operations in the same order, so the same bits), and the lanes' forces are added in the order of the pairs.
__attribute__((target("avx2"))) bool addQuadForces(const std::vector<QuadBlock>& blocks, Row* r, Row* f,
                                                   double attractive, double repulsive) {
    const __m256d attract = _mm256_set1_pd(attractive);
    const __m256d repulse = _mm256_set1_pd(repulsive);
    const __m256d zero = _mm256_setzero_pd();
    int exerted = 0;
    for (const QuadBlock& block : blocks) {
        __m256d d[4];
        __m256d squares[4];
        for (int lane = 0; lane < 4; ++lane) {
            d[lane] = _mm256_sub_pd(_mm256_load_pd(rowAt(r, block.j[lane])), _mm256_load_pd(rowAt(r, block.i[lane])));
            squares[lane] = _mm256_mul_pd(d[lane], d[lane]);
        }
        __m256d xx, yy, zz;
        transpose(squares, xx, yy, zz);
        const __m256d s = _mm256_add_pd(_mm256_add_pd(xx, yy), zz);
        const __m256d below = _mm256_cmp_pd(s, _mm256_load_pd(block.lower), _CMP_LT_OQ);
        const __m256d above = _mm256_cmp_pd(s, _mm256_load_pd(block.upper), _CMP_GT_OQ);
        const int mask = _mm256_movemask_pd(_mm256_or_pd(below, above));
        if (mask == 0) continue;
        exerted |= mask;
        const __m256d constant = _mm256_blendv_pd(attract, repulse, below);
        const int apart = _mm256_movemask_pd(_mm256_cmp_pd(s, zero, _CMP_GT_OQ));
        alignas(32) double scales[4];
        alignas(32) double constants[4];
        _mm256_store_pd(scales, _mm256_div_pd(constant, _mm256_sqrt_pd(s)));
        _mm256_store_pd(constants, constant);
        for (int lane = 0; lane < 4; ++lane) {
            if ((mask >> lane & 1) == 0) continue;
            // Coincident atoms are pushed apart along x.
            const __m256d force = (apart >> lane & 1) != 0 ? _mm256_mul_pd(d[lane], _mm256_broadcast_sd(scales + lane))
                                                           : _mm256_setr_pd(constants[lane], 0.0, 0.0, 0.0);
            double* fi = rowAt(f, block.i[lane]);
            double* fj = rowAt(f, block.j[lane]);
            _mm256_store_pd(fi, _mm256_add_pd(_mm256_load_pd(fi), force));
            _mm256_store_pd(fj, _mm256_sub_pd(_mm256_load_pd(fj), force));
        }
    }
    return exerted != 0;
}

// AlgebraicAtom::displace on four rows at a time (their count a multiple of four), with the same operations
// per atom: the squared length is (x² + y²) + z², which is the plain sum 0 + x² + y² + z² since x² is never
// −0, and an unclamped force is multiplied by exactly 1.
__attribute__((target("avx2"))) void displaceRows(Row* r, Row* f, std::size_t rows, double limit) {
    const __m256d squaredLimit = _mm256_set1_pd(limit * limit);
    const __m256d length = _mm256_set1_pd(limit);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    for (std::size_t k = 0; k < rows; k += 4) {
        __m256d forces[4];
        __m256d squares[4];
        for (int lane = 0; lane < 4; ++lane) {
            forces[lane] = _mm256_load_pd(f[k + lane].v);
            squares[lane] = _mm256_mul_pd(forces[lane], forces[lane]);
        }
        __m256d xx, yy, zz;
        transpose(squares, xx, yy, zz);
        const __m256d squaredLength = _mm256_add_pd(_mm256_add_pd(xx, yy), zz);
        const __m256d clamped = _mm256_cmp_pd(squaredLength, squaredLimit, _CMP_GT_OQ);
        const __m256d factor = _mm256_blendv_pd(one, _mm256_div_pd(length, _mm256_sqrt_pd(squaredLength)), clamped);
        const __m256d factors[4] = {_mm256_permute4x64_pd(factor, 0x00), _mm256_permute4x64_pd(factor, 0x55),
                                    _mm256_permute4x64_pd(factor, 0xAA), _mm256_permute4x64_pd(factor, 0xFF)};
        for (int lane = 0; lane < 4; ++lane) {
            double* position = r[k + lane].v;
            _mm256_store_pd(position,
                            _mm256_add_pd(_mm256_load_pd(position), _mm256_mul_pd(forces[lane], factors[lane])));
            _mm256_store_pd(f[k + lane].v, zero);
        }
    }
}

// The relaxation on rows of four doubles, the atom count filled up to a multiple of four with atoms at the
// origin that no pair names.
void relaxFourPairsAtATime(const IterativeBalanceOptimizationParameters& parameters, std::vector<AlgebraicAtom>& atoms,
                           const std::vector<BoundedPair>& pairs, double attractive, double repulsive) {
    const std::vector<QuadBlock> blocks = quadBlocks(pairs);
    const std::size_t n = atoms.size();
    const std::size_t rows = (n + 3) / 4 * 4;
    std::vector<Row> positions(rows, Row{});
    std::vector<Row> forces(rows, Row{});
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t c = 0; c < 3; ++c) {
            positions[k].v[c] = atoms[k].position[c];
            forces[k].v[c] = atoms[k].force[c];
        }
    }
    runSteps(
        parameters, [&] { return addQuadForces(blocks, positions.data(), forces.data(), attractive, repulsive); },
        [&](double limit) { displaceRows(positions.data(), forces.data(), rows, limit); });
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t c = 0; c < 3; ++c) {
            atoms[k].position[c] = positions[k].v[c];
            atoms[k].force[c] = forces[k].v[c];
        }
    }
}

#endif

}  // namespace

MoleculeOptimizer::ForcePass MoleculeOptimizer::widestForcePass() noexcept {
#if defined(TAVRIN_AVX2_PASS)
    if (System::hasAvx2()) return ForcePass::fourPairs;
#endif
#if defined(__SSE2__)
    return ForcePass::twoPairs;
#else
    return ForcePass::pairByPair;
#endif
}

void MoleculeOptimizer::optimize(AlgebraicMolecularStructure& molecule) const { optimize(molecule, widestForcePass()); }

void MoleculeOptimizer::optimize(AlgebraicMolecularStructure& molecule, ForcePass pass) const {
    const double attractive = parameters.getAttractiveForceConstant();
    const double repulsive = parameters.getRepulsiveForceConstant();
#if defined(TAVRIN_AVX2_PASS)
    if (pass == ForcePass::fourPairs && System::hasAvx2()) {
        relaxFourPairsAtATime(parameters, molecule.getAtoms(), pairRecords(molecule, exclusionRatio), attractive,
                              repulsive);
        return;
    }
#endif
#if defined(__SSE2__)
    if (pass != ForcePass::pairByPair) {
        const PairBlocks blocks(pairRecords(molecule, exclusionRatio));
        relax(parameters, molecule.getAtoms(),
              [&](const Vector* r, Vector* f) { return addPairForces(blocks, r, f, attractive, repulsive); });
        return;
    }
#endif
    const std::vector<BoundedPair> pairs = pairRecords(molecule, exclusionRatio);
    relax(parameters, molecule.getAtoms(), [&](const Vector* r, Vector* f) {
        bool pushed = false;
        for (const BoundedPair& pair : pairs) {
            pushed |= addPairForce(r, f, pair, attractive, repulsive);
        }
        return pushed;
    });
}

void MoleculeOptimizer::optimizePairByPair(AlgebraicMolecularStructure& molecule) const {
    optimize(molecule, ForcePass::pairByPair);
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Optimization
