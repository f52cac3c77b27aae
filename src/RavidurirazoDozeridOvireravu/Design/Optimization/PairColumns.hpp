// The crystal optimiser's pairs as columns, and the walks that choose near pairs and mark the exerting ones.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicAtom.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Optimization {

// A pair that exerts a force in a step: its separation d, |d|², the force constant and its atoms.
struct Exertion {
    double x, y, z, squared, constant;
    std::int32_t i, j;
};

// The pairs that exert a force in a step, room kept for more; the first `count` are in use. The plain walks
// write them as records, the wide walks as columns (`wide` tells which).
struct Exertions {
    std::vector<Exertion> records;
    std::vector<double> x, y, z, squared, constant;
    std::vector<std::int32_t> i, j;
    std::size_t count = 0;
    bool wide = false;

    // Clears the exertions and keeps room for n (and for a wide walk's last stores beyond them).
    void reset(std::size_t n);
    Exertion operator[](std::size_t k) const noexcept {
        return wide ? Exertion{x[k], y[k], z[k], squared[k], constant[k], i[k], j[k]} : records[k];
    }
};

// Where exertions add their forces: the atoms, the inverse lattice and the cell gradient (row by row).
struct ForceSink {
    StructureModel::AlgebraicAtom* atoms = nullptr;
    double inverse[9] = {};
    double gradient[9] = {};
};

// The force constant · d / |d| on atom i and its opposite on atom j (none when i is j), and the strain
// -f_d ⊗ f on the cell, f_d = d · L⁻¹ summed term by term from zero. Coincident atoms are pushed apart
// along x.
inline void exertPair(double x, double y, double z, double squared, double constant, double* forceI, double* forceJ,
                      bool distinct, const double* inverse, double* gradient) noexcept {
    double f[3] = {constant, 0.0, 0.0};
    if (squared > 0.0) {
        const double scale = constant / std::sqrt(squared);
        f[0] = x * scale;
        f[1] = y * scale;
        f[2] = z * scale;
    }
    if (distinct) {
        for (int c = 0; c < 3; ++c) forceI[c] += f[c];
        for (int c = 0; c < 3; ++c) forceJ[c] -= f[c];
    }
    const double d[3] = {x, y, z};
    double fractional[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
        for (int m = 0; m < 3; ++m) fractional[m] += d[k] * inverse[3 * k + m];
    }
    for (int k = 0; k < 3; ++k) {
        for (int m = 0; m < 3; ++m) gradient[3 * k + m] -= fractional[k] * f[m];
    }
}

// Pairs as columns with room for more; the first `count` are in use. The first `cellCount` lie within the
// cell; the others reach an image by the translation (u, v, w), whose lattice shift is also held at
// shifts[3·translation ...]. `lower` and `upper` are the squared bounds, `upper` +∞ for a pair that is only
// pushed apart.
struct PairColumns {
    std::vector<std::int32_t> i, j, translation;
    std::vector<double> u, v, w;
    std::vector<double> lower, upper;
    std::size_t count = 0;
    std::size_t cellCount = 0;

    // Clears the pairs and keeps room for n (and for a wide walk's last stores beyond them).
    void reset(std::size_t n);
    void set(std::size_t k, const PairColumns& from, std::size_t at) noexcept {
        i[k] = from.i[at];
        j[k] = from.j[at];
        translation[k] = from.translation[at];
        u[k] = from.u[at];
        v[k] = from.v[at];
        w[k] = from.w[at];
        lower[k] = from.lower[at];
        upper[k] = from.upper[at];
    }
};

// Candidate pairs: besides the squared bounds, the squared reach within which a pair is chosen, whether it is
// always chosen (all bits set) and the length of its translation.
struct CandidateColumns : PairColumns {
    std::vector<double> reach;
    std::vector<std::uint64_t> always;
    std::vector<double> translationLength;

    void reset(std::size_t n);
};

// What a walk reads of a step: the atoms' positions (x, y, z each), the lattice (row by row), the lattice
// shifts of the translations, the force constants.
struct StepGeometry {
    const double* positions = nullptr;
    std::size_t atomCount = 0;
    double lattice[9] = {};
    const double* shifts = nullptr;
    double repulsive = 0.0;
    double attractive = 0.0;
};

// The plain walk, and one over eight pairs at a time with AVX-512 that gives its bits; the wide walk takes
// cells of up to wideWalkAtoms atoms and leaves larger ones to the plain walk. The plain walk reads the
// shifts, the wide one forms them from the lattice.
enum class PairWalk { plain, wide };
inline constexpr std::size_t wideWalkAtoms = 16;
// The widest walk the processor runs.
PairWalk widestPairWalk() noexcept;

// Writes the pairs that exert a force into out, in their order: a pair is pushed apart below its lower bound
// and pulled together above its upper one. d = (r_j + shift) − r_i, |d|² = (x² + y²) + z². out has room
// for pairs.count.
void markExertions(PairWalk walk, const PairColumns& pairs, const StepGeometry& step, Exertions& out);

// Chooses the candidates that are always chosen or lie within their reach into near (in their order, their
// cell count set) and marks the exerting ones as markExertions does; raises largestTranslation to the
// translation length of every image candidate left out. out and near have room for candidates.count.
void selectNearPairs(PairWalk walk, const CandidateColumns& candidates, const StepGeometry& step, PairColumns& near,
                     Exertions& out, double& largestTranslation);

// Adds the forces of the exertions in their order, each as exertPair does.
void exertForces(const Exertions& exertions, ForceSink& sink);

}  // namespace RavidurirazoDozeridOvireravu::Design::Optimization
