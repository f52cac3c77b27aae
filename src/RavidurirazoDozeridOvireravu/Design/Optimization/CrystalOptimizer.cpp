// Iterative-balance relaxation of an algebraic crystal.
#include "RavidurirazoDozeridOvireravu/Design/Optimization/CrystalOptimizer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalDesignRecorder.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Optimization {

namespace {

using StructureModel::AlgebraicAtom;
using StructureModel::AtomPair;
using StructureModel::AtomPairTranslation;
using StructureModel::LatticeTranslation;
using Matrix = CrystalOptimizer::Matrix;
using Vector = AlgebraicAtom::Vector;
using Atoms = std::vector<AlgebraicAtom>;

// A pair's separation d and |d|², formed component by component (the same values as the vector forms).
struct Separation {
    double x = 0.0, y = 0.0, z = 0.0, squared = 0.0;

    Separation(double x, double y, double z) noexcept : x(x), y(y), z(z), squared(x * x + y * y + z * z) {}
    Vector vector() const noexcept {
        Vector d;
        d[0] = x;
        d[1] = y;
        d[2] = z;
        return d;
    }
};

inline Separation separation(const Atoms& atoms, const Matrix&, const AtomPair& pair) noexcept {
    const double* ri = atoms[pair.i].position.data();
    const double* rj = atoms[pair.j].position.data();
    return {rj[0] - ri[0], rj[1] - ri[1], rj[2] - ri[2]};
}

// r_j + (u·a + v·b + w·c) − r_i for the rows a, b, c of the lattice.
inline Separation imageSeparation(const Atoms& atoms, const Matrix& lattice, std::uint16_t i, std::uint16_t j, double u,
                                  double v, double w) noexcept {
    const double* ri = atoms[i].position.data();
    const double* rj = atoms[j].position.data();
    const double sx = u * lattice(0, 0) + v * lattice(1, 0) + w * lattice(2, 0);
    const double sy = u * lattice(0, 1) + v * lattice(1, 1) + w * lattice(2, 1);
    const double sz = u * lattice(0, 2) + v * lattice(1, 2) + w * lattice(2, 2);
    return {(rj[0] + sx) - ri[0], (rj[1] + sy) - ri[1], (rj[2] + sz) - ri[2]};
}

inline Separation separation(const Atoms& atoms, const Matrix& lattice, const AtomPairTranslation& pair) noexcept {
    return imageSeparation(atoms, lattice, pair.i, pair.j, pair.translation.u, pair.translation.v, pair.translation.w);
}

// The same with the translation already held as reals.
template <typename ImagePair>
requires requires(const ImagePair& pair) { pair.u + pair.v + pair.w; }
inline Separation separation(const Atoms& atoms, const Matrix& lattice, const ImagePair& pair) noexcept {
    return imageSeparation(atoms, lattice, pair.i, pair.j, pair.u, pair.v, pair.w);
}

// A pair with its squared bounds: a near pair carries them, a listed pair takes them from the pair rules.
template <typename BoundedPair>
inline const BoundedPair& withBounds(const BoundedPair& pair, StructureModel::PairList, const Atoms&, double) noexcept {
    return pair;
}
inline StructureModel::BoundedPair<AtomPair> withBounds(const AtomPair& pair, StructureModel::PairList list,
                                                        const Atoms& atoms, double exclusionRatio) noexcept {
    return {pair, pairBounds(list, atoms[pair.i], atoms[pair.j], exclusionRatio)};
}
inline StructureModel::BoundedPair<AtomPairTranslation> withBounds(const AtomPairTranslation& pair,
                                                                   StructureModel::PairList list, const Atoms& atoms,
                                                                   double exclusionRatio) noexcept {
    return {pair, pairBounds(list, atoms[pair.i], atoms[pair.j], exclusionRatio)};
}

}  // namespace

CrystalOptimizer::CrystalOptimizer() : inverseLattice(Matrix::identity()) {}

void CrystalOptimizer::setOptimizationParameters(const IterativeBalanceOptimizationParameters& stageParameters,
                                                 double ratio) {
    parameters = stageParameters;
    exclusionRatio = ratio;
}

void CrystalOptimizer::optimize(Structure& structure) {
    run(structure, [] {});
}

void CrystalOptimizer::optimize(Structure& structure, Diagnostics::CrystalDesignRecorder& recorder) {
    run(structure, [&structure, &recorder] { applyFrameRule(structure, recorder); });
}

void CrystalOptimizer::applyFrameRule(const Structure& structure, Diagnostics::CrystalDesignRecorder& recorder) {
    using Recorder = Diagnostics::CrystalDesignRecorder;
    const std::uint64_t stepsSinceFrame = recorder.getStepsSinceLastFrame() + 1;
    recorder.setStepsSinceLastFrame(stepsSinceFrame);
    if (stepsSinceFrame < recorder.getRecordParameters().getMdRecordFrequency()) {
        recorder.setElapsedCount(recorder.getElapsedCount() + 1);
        return;
    }
    const auto& atoms = structure.getAtoms();
    const auto& species = structure.getSpecies();
    std::vector<Recorder::DynamicAtom> frameAtoms;
    frameAtoms.reserve(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        frameAtoms.emplace_back(species[i].getAtomicNumber(), atoms[i].position);
    }
    Recorder::Snapshot snapshot;
    snapshot.setStructure(structure.getUnitCell(), std::move(frameAtoms));
    recorder.setElapsedCount(recorder.getElapsedCount() + 1);
    recorder.getWriter().record(snapshot, recorder.getElapsedCount());
    recorder.setStepsSinceLastFrame(0);
}

template <typename StepObserver>
void CrystalOptimizer::run(Structure& structure, StepObserver&& afterStep) {
    cellGradient = Matrix();
    double atomLimit = parameters.getInitialMaxAtomicDisplacement();
    double cellLimit = parameters.getMaxUnitCellDisplacement();
    const double decay = parameters.getDisplacementDecayFactor();
    const std::uint64_t steps = parameters.getNumberOfIterativeBalanceSteps();
    if (steps > 0) {
        gatherCandidates(structure);
    }
    for (std::uint64_t step = 0; step < steps; ++step) {
        invertLattice(structure);
        if (step == 0 || !nearPairsHold(structure)) {
            selectNearPairs(structure);
        }
        accumulateForces(structure, nearPairs);
        applyPressure(structure);
        moveAtomsAndCell(structure, atomLimit, cellLimit);
        afterStep();
        atomLimit *= decay;
        cellLimit *= decay;
    }
}

void CrystalOptimizer::invertLattice(const Structure& structure) {
    inverseLattice = VovaRudeduz::LinearAlgebra::inverse(structure.getUnitCell().getLatticeMatrix());
}

void CrystalOptimizer::gatherCandidates(const Structure& structure) {
    const Atoms& atoms = structure.getAtoms();
    StructureModel::forEachPairList(structure, [&](auto tag, const auto& pairs) {
        constexpr StructureModel::PairList list = decltype(tag)::list;
        constexpr bool translated = std::is_same_v<std::decay_t<decltype(pairs)>, std::vector<AtomPairTranslation>>;
        auto& listed = [&]() -> auto& {
            if constexpr (translated) {
                return candidates.translated[static_cast<int>(list)];
            } else {
                return candidates.inCell[static_cast<int>(list)];
            }
        }
        ();
        listed.clear();
        for (const auto& pair : pairs) {
            auto& candidate = listed.emplace_back();
            candidate.pair = pair;
            candidate.bounds = pairBounds(list, atoms[pair.i], atoms[pair.j], exclusionRatio);
            const double reach = candidate.bounds.lower + nearPairSkin;
            candidate.reachSquared = reach * reach;
            if constexpr (translated) {
                const double u = pair.translation.u;
                const double v = pair.translation.v;
                const double w = pair.translation.w;
                candidate.u = u;
                candidate.v = v;
                candidate.w = w;
                candidate.translationLength = std::sqrt(u * u + v * v + w * w);
            }
        }
    });
}

void CrystalOptimizer::selectNearPairs(const Structure& structure) {
    const Atoms& atoms = structure.getAtoms();
    const Matrix& lattice = structure.getUnitCell().getLatticeMatrix();
    double largestTranslation = 0.0;
    for (std::size_t k = 0; k < 5; ++k) {
        const bool bond = StructureModel::isBondList(static_cast<StructureModel::PairList>(k));
        auto& selected = nearPairs.inCell[k];
        selected.clear();
        for (const CellCandidate& candidate : candidates.inCell[k]) {
            if (bond || separation(atoms, lattice, candidate.pair).squared < candidate.reachSquared) {
                selected.emplace_back(candidate.pair, candidate.bounds);
            }
        }
    }
    for (std::size_t k = 0; k < 5; ++k) {
        const bool bond = StructureModel::isBondList(static_cast<StructureModel::PairList>(k));
        auto& selected = nearPairs.translated[k];
        selected.clear();
        for (const ImageCandidate& candidate : candidates.translated[k]) {
            const AtomPairTranslation& pair = candidate.pair;
            if (bond || imageSeparation(atoms, lattice, pair.i, pair.j, candidate.u, candidate.v, candidate.w).squared <
                            candidate.reachSquared) {
                selected.emplace_back(pair, candidate.bounds, candidate.u, candidate.v, candidate.w);
            } else {
                largestTranslation = std::max(largestTranslation, candidate.translationLength);
            }
        }
    }
    nearPairs.referencePositions.resize(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        nearPairs.referencePositions[i] = atoms[i].position;
    }
    nearPairs.referenceLattice = lattice;
    nearPairs.largestTranslation = largestTranslation;
}

// A set-aside pair started at least the skin beyond its threshold; its separation has since changed by at
// most the moves of its two atoms plus |t| times the change of the lattice (Frobenius norm).
bool CrystalOptimizer::nearPairsHold(const Structure& structure) const {
    const Atoms& atoms = structure.getAtoms();
    // The two largest squared moves: a pair's atoms together moved at most the sum of their roots.
    double largestMove = 0.0;
    double secondMove = 0.0;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const double move =
            VovaRudeduz::LinearAlgebra::squaredNorm(atoms[i].position - nearPairs.referencePositions[i]);
        if (move > largestMove) {
            secondMove = largestMove;
            largestMove = move;
        } else if (move > secondMove) {
            secondMove = move;
        }
    }
    double latticeChange = 0.0;
    const Matrix& lattice = structure.getUnitCell().getLatticeMatrix();
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t m = 0; m < 3; ++m) {
            const double change = lattice(k, m) - nearPairs.referenceLattice(k, m);
            latticeChange += change * change;
        }
    }
    // A margin far above the rounding of the separations.
    constexpr double margin = 1e-9;
    return std::sqrt(largestMove) + std::sqrt(secondMove) + nearPairs.largestTranslation * std::sqrt(latticeChange) <
           nearPairSkin - margin;
}

void CrystalOptimizer::moveAtomsAndCell(Structure& structure, double atomLimit, double cellLimit) {
    for (AlgebraicAtom& atom : structure.getAtoms()) {
        AlgebraicAtom::displace(atom.position, atom.force, atomLimit);
    }
    double squaredNorm = 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t m = 0; m < 3; ++m) {
            squaredNorm += cellGradient(k, m) * cellGradient(k, m);
        }
    }
    if (squaredNorm > cellLimit * cellLimit) {
        cellGradient *= cellLimit / std::sqrt(squaredNorm);
    }
    structure.getUnitCell().getLatticeMatrix() += cellGradient;
    cellGradient = Matrix();
}

void CrystalOptimizer::accumulateForces(Structure& structure) {
    invertLattice(structure);
    accumulateForces(structure, structure);
}

template <typename PairLists>
void CrystalOptimizer::accumulateForces(Structure& structure, const PairLists& lists) {
    const Atoms& atoms = structure.getAtoms();
    StructureModel::forEachPairList(lists, [&](auto tag, const auto& pairs) {
        for (const auto& pair : pairs) {
            const auto& bounded = withBounds(pair, decltype(tag)::list, atoms, exclusionRatio);
            if constexpr (decltype(tag)::bond) {
                addBondForce(structure, bounded);
            } else {
                addRepulsion(structure, bounded);
            }
        }
    });
}

void CrystalOptimizer::applyPressure(const Structure& structure) {
    using VovaRudeduz::LinearAlgebra::cross;
    const Matrix& lattice = structure.getUnitCell().getLatticeMatrix();
    const Vector a = lattice.getRow(0);
    const Vector b = lattice.getRow(1);
    const Vector c = lattice.getRow(2);
    const Vector cofactorRows[3] = {cross(b, c), cross(c, a), cross(a, b)};
    const double pressure = parameters.getPressure();
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t m = 0; m < 3; ++m) {
            cellGradient(k, m) -= pressure * cofactorRows[k][m];
        }
    }
}

inline void CrystalOptimizer::exert(Structure& structure, std::uint16_t i, std::uint16_t j, const Vector& d,
                                    double squaredLength, double constant) {
    Vector force;
    if (squaredLength > 0.0) {
        force = d * (constant / std::sqrt(squaredLength));
    } else {
        force[0] = constant;
    }
    if (i != j) {
        Atoms& atoms = structure.getAtoms();
        atoms[i].force += force;
        atoms[j].force -= force;
    }
    const Vector fractional = d * inverseLattice;
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t m = 0; m < 3; ++m) {
            cellGradient(k, m) -= fractional[k] * force[m];
        }
    }
}

template <typename BoundedPair>
inline void CrystalOptimizer::addBondForce(Structure& structure, const BoundedPair& pair) {
    const Separation d = separation(structure.getAtoms(), structure.getUnitCell().getLatticeMatrix(), pair);
    if (d.squared < pair.lowerSquared) {
        exert(structure, pair.i, pair.j, d.vector(), d.squared, parameters.getRepulsiveForceConstant());
    } else if (d.squared > pair.upperSquared) {
        exert(structure, pair.i, pair.j, d.vector(), d.squared, parameters.getAttractiveForceConstant());
    }
}

template <typename BoundedPair>
inline void CrystalOptimizer::addRepulsion(Structure& structure, const BoundedPair& pair) {
    const Separation d = separation(structure.getAtoms(), structure.getUnitCell().getLatticeMatrix(), pair);
    if (d.squared < pair.lowerSquared) {
        exert(structure, pair.i, pair.j, d.vector(), d.squared, parameters.getRepulsiveForceConstant());
    }
}

void CrystalOptimizer::addBondForce(Structure& structure, const StructureModel::AtomPair& pair, double lower,
                                    double upper) {
    addBondForce(structure, StructureModel::BoundedPair(pair, {lower, upper}));
}

void CrystalOptimizer::addBondForce(Structure& structure, const StructureModel::AtomPairTranslation& pair, double lower,
                                    double upper) {
    addBondForce(structure, StructureModel::BoundedPair(pair, {lower, upper}));
}

void CrystalOptimizer::addRepulsion(Structure& structure, const StructureModel::AtomPair& pair, double threshold) {
    addRepulsion(structure, StructureModel::BoundedPair(pair, {threshold}));
}

void CrystalOptimizer::addRepulsion(Structure& structure, const StructureModel::AtomPairTranslation& pair,
                                    double threshold) {
    addRepulsion(structure, StructureModel::BoundedPair(pair, {threshold}));
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Optimization
