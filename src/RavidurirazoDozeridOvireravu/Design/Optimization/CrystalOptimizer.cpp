// Iterative-balance relaxation of an algebraic crystal.
#include "RavidurirazoDozeridOvireravu/Design/Optimization/CrystalOptimizer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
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

// t.u·a + t.v·b + t.w·c for the rows a, b, c of the lattice.
inline Vector latticeShift(const Matrix& lattice, const LatticeTranslation& t) noexcept {
    const double u = t.u;
    const double v = t.v;
    const double w = t.w;
    Vector shift;
    for (std::size_t m = 0; m < 3; ++m) {
        shift[m] = u * lattice(0, m) + v * lattice(1, m) + w * lattice(2, m);
    }
    return shift;
}

inline Vector separation(const Atoms& atoms, const Matrix&, const AtomPair& pair) noexcept {
    return atoms[pair.j].position - atoms[pair.i].position;
}

inline Vector separation(const Atoms& atoms, const Matrix& lattice, const AtomPairTranslation& pair) noexcept {
    return atoms[pair.j].position + latticeShift(lattice, pair.translation) - atoms[pair.i].position;
}

// Thresholds below which a non-bonded pair is pushed apart.
inline double covalentExclusion(const Atoms& atoms, std::uint16_t i, std::uint16_t j, double ratio) noexcept {
    return ratio * (atoms[i].covalentRadius.getMaximum() + atoms[j].covalentRadius.getMaximum());
}
inline double ionicExclusion(const Atoms& atoms, std::uint16_t i, std::uint16_t j, double ratio) noexcept {
    return ratio * (atoms[i].ionicRadius.getMaximum() + atoms[j].ionicRadius.getMaximum());
}
inline double repulsion(const Atoms& atoms, std::uint16_t i, std::uint16_t j) noexcept {
    return atoms[i].ionicRepulsionRadius.get() + atoms[j].ionicRepulsionRadius.get();
}

// Everything one step needs to apply pair forces.
struct PairForceContext {
    Atoms& atoms;
    const Matrix& lattice;
    const Matrix& inverseLattice;
    Matrix& cellGradient;
    double attractive;
    double repulsive;

    // The force constant · d / |d| on atom i, its opposite on atom j (none when i is j), and the
    // strain -f_d ⊗ f on the cell, f_d = d · L⁻¹. Coincident atoms are pushed apart along x.
    void exert(std::uint16_t i, std::uint16_t j, const Vector& d, double squaredLength,
               double constant) const noexcept {
        Vector force;
        if (squaredLength > 0.0) {
            force = d * (constant / std::sqrt(squaredLength));
        } else {
            force[0] = constant;
        }
        if (i != j) {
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

    template <typename Pair>
    void bond(const Pair& pair, double lower, double upper) const noexcept {
        const Vector d = separation(atoms, lattice, pair);
        const double squaredLength = VovaRudeduz::LinearAlgebra::squaredNorm(d);
        if (squaredLength < lower * lower) {
            exert(pair.i, pair.j, d, squaredLength, repulsive);
        } else if (squaredLength > upper * upper) {
            exert(pair.i, pair.j, d, squaredLength, attractive);
        }
    }

    template <typename Pair>
    void repel(const Pair& pair, double threshold) const noexcept {
        const Vector d = separation(atoms, lattice, pair);
        const double squaredLength = VovaRudeduz::LinearAlgebra::squaredNorm(d);
        if (squaredLength < threshold * threshold) {
            exert(pair.i, pair.j, d, squaredLength, repulsive);
        }
    }

    template <typename Pair>
    void covalentBonds(const std::vector<Pair>& pairs) const noexcept {
        for (const Pair& pair : pairs) {
            const AlgebraicAtom& a = atoms[pair.i];
            const AlgebraicAtom& b = atoms[pair.j];
            bond(pair, a.covalentRadius.getMinimum() + b.covalentRadius.getMinimum(),
                 a.covalentRadius.getMaximum() + b.covalentRadius.getMaximum());
        }
    }
    template <typename Pair>
    void ionicBonds(const std::vector<Pair>& pairs) const noexcept {
        for (const Pair& pair : pairs) {
            const AlgebraicAtom& a = atoms[pair.i];
            const AlgebraicAtom& b = atoms[pair.j];
            bond(pair, a.ionicRadius.getMinimum() + b.ionicRadius.getMinimum(),
                 a.ionicRadius.getMaximum() + b.ionicRadius.getMaximum());
        }
    }
    template <typename Pair>
    void covalentExclusions(const std::vector<Pair>& pairs, double ratio) const noexcept {
        for (const Pair& pair : pairs) repel(pair, covalentExclusion(atoms, pair.i, pair.j, ratio));
    }
    template <typename Pair>
    void ionicExclusions(const std::vector<Pair>& pairs, double ratio) const noexcept {
        for (const Pair& pair : pairs) repel(pair, ionicExclusion(atoms, pair.i, pair.j, ratio));
    }
    template <typename Pair>
    void repulsions(const std::vector<Pair>& pairs) const noexcept {
        for (const Pair& pair : pairs) repel(pair, repulsion(atoms, pair.i, pair.j));
    }

    // Below the lower bound pushed apart, above the upper bound pulled together.
    void apply(std::uint16_t i, std::uint16_t j, const Vector& d, double lowerSquared,
               double upperSquared) const noexcept {
        const double squaredLength = VovaRudeduz::LinearAlgebra::squaredNorm(d);
        if (squaredLength < lowerSquared) {
            exert(i, j, d, squaredLength, repulsive);
        } else if (squaredLength > upperSquared) {
            exert(i, j, d, squaredLength, attractive);
        }
    }
};

PairForceContext makeContext(CrystalOptimizer::Structure& structure, const Matrix& inverseLattice, Matrix& cellGradient,
                             const IterativeBalanceOptimizationParameters& parameters) {
    return PairForceContext{
        structure.getAtoms(), structure.getUnitCell().getLatticeMatrix(), inverseLattice,
        cellGradient,         parameters.getAttractiveForceConstant(),    parameters.getRepulsiveForceConstant()};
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
    for (std::uint64_t step = 0; step < steps; ++step) {
        invertLattice(structure);
        if (step == 0 || !nearPairsHold(structure)) {
            selectNearPairs(structure);
        }
        accumulateNearForces(structure);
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

void CrystalOptimizer::selectNearPairs(const Structure& structure) {
    const Atoms& atoms = structure.getAtoms();
    const Matrix& lattice = structure.getUnitCell().getLatticeMatrix();
    const double ratio = exclusionRatio;
    const double infinity = std::numeric_limits<double>::infinity();
    nearPairs.pairs.clear();
    nearPairs.images.clear();
    double largestTranslation = 0.0;

    const auto add = [this](const auto& pair, double lowerSquared, double upperSquared) {
        if constexpr (std::is_same_v<std::decay_t<decltype(pair)>, AtomPairTranslation>) {
            nearPairs.images.push_back(ImageTerm{pair.i, pair.j, static_cast<double>(pair.translation.u),
                                                 static_cast<double>(pair.translation.v),
                                                 static_cast<double>(pair.translation.w), lowerSquared, upperSquared});
        } else {
            nearPairs.pairs.push_back(PairTerm{pair.i, pair.j, lowerSquared, upperSquared});
        }
    };
    const auto bonds = [&](const auto& pairs, auto&& radius) {
        for (const auto& pair : pairs) {
            const auto& a = radius(atoms[pair.i]);
            const auto& b = radius(atoms[pair.j]);
            const double lower = a.getMinimum() + b.getMinimum();
            const double upper = a.getMaximum() + b.getMaximum();
            add(pair, lower * lower, upper * upper);
        }
    };
    const auto near = [&](const auto& pairs, auto&& threshold) {
        for (const auto& pair : pairs) {
            const double bound = threshold(pair.i, pair.j);
            const double reach = bound + nearPairSkin;
            if (VovaRudeduz::LinearAlgebra::squaredNorm(separation(atoms, lattice, pair)) < reach * reach) {
                add(pair, bound * bound, infinity);
            } else if constexpr (std::is_same_v<std::decay_t<decltype(pair)>, AtomPairTranslation>) {
                const double u = pair.translation.u;
                const double v = pair.translation.v;
                const double w = pair.translation.w;
                largestTranslation = std::max(largestTranslation, std::sqrt(u * u + v * v + w * w));
            }
        }
    };
    const auto covalentRadius = [](const AlgebraicAtom& atom) -> const auto& { return atom.covalentRadius; };
    const auto ionicRadius = [](const AlgebraicAtom& atom) -> const auto& { return atom.ionicRadius; };
    const auto covalent = [&atoms, ratio](std::uint16_t i, std::uint16_t j) {
        return covalentExclusion(atoms, i, j, ratio);
    };
    const auto ionic = [&atoms, ratio](std::uint16_t i, std::uint16_t j) { return ionicExclusion(atoms, i, j, ratio); };
    const auto repelled = [&atoms](std::uint16_t i, std::uint16_t j) { return repulsion(atoms, i, j); };

    bonds(structure.getCovalentBondPairs(), covalentRadius);
    near(structure.getCovalentExclusionPairs(), covalent);
    bonds(structure.getIonicBondPairs(), ionicRadius);
    near(structure.getIonicExclusionPairs(), ionic);
    near(structure.getIonicRepulsionPairs(), repelled);
    bonds(structure.getTranslatedCovalentBondPairs(), covalentRadius);
    near(structure.getTranslatedCovalentExclusionPairs(), covalent);
    bonds(structure.getTranslatedIonicBondPairs(), ionicRadius);
    near(structure.getTranslatedIonicExclusionPairs(), ionic);
    near(structure.getTranslatedIonicRepulsionPairs(), repelled);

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
        atom.displace(atomLimit);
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
    const PairForceContext context = makeContext(structure, inverseLattice, cellGradient, parameters);
    context.covalentBonds(structure.getCovalentBondPairs());
    context.covalentExclusions(structure.getCovalentExclusionPairs(), exclusionRatio);
    context.ionicBonds(structure.getIonicBondPairs());
    context.ionicExclusions(structure.getIonicExclusionPairs(), exclusionRatio);
    context.repulsions(structure.getIonicRepulsionPairs());
    context.covalentBonds(structure.getTranslatedCovalentBondPairs());
    context.covalentExclusions(structure.getTranslatedCovalentExclusionPairs(), exclusionRatio);
    context.ionicBonds(structure.getTranslatedIonicBondPairs());
    context.ionicExclusions(structure.getTranslatedIonicExclusionPairs(), exclusionRatio);
    context.repulsions(structure.getTranslatedIonicRepulsionPairs());
}

void CrystalOptimizer::accumulateNearForces(Structure& structure) {
    const PairForceContext context = makeContext(structure, inverseLattice, cellGradient, parameters);
    const Atoms& atoms = structure.getAtoms();
    for (const PairTerm& term : nearPairs.pairs) {
        context.apply(term.i, term.j, atoms[term.j].position - atoms[term.i].position, term.lowerSquared,
                      term.upperSquared);
    }
    const Matrix& lattice = structure.getUnitCell().getLatticeMatrix();
    for (const ImageTerm& term : nearPairs.images) {
        Vector shift;
        for (std::size_t m = 0; m < 3; ++m) {
            shift[m] = term.u * lattice(0, m) + term.v * lattice(1, m) + term.w * lattice(2, m);
        }
        context.apply(term.i, term.j, atoms[term.j].position + shift - atoms[term.i].position, term.lowerSquared,
                      term.upperSquared);
    }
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

void CrystalOptimizer::addBondForce(Structure& structure, const StructureModel::AtomPair& pair, double lower,
                                    double upper) {
    invertLattice(structure);
    makeContext(structure, inverseLattice, cellGradient, parameters).bond(pair, lower, upper);
}

void CrystalOptimizer::addBondForce(Structure& structure, const StructureModel::AtomPairTranslation& pair, double lower,
                                    double upper) {
    invertLattice(structure);
    makeContext(structure, inverseLattice, cellGradient, parameters).bond(pair, lower, upper);
}

void CrystalOptimizer::addRepulsion(Structure& structure, const StructureModel::AtomPair& pair, double threshold) {
    invertLattice(structure);
    makeContext(structure, inverseLattice, cellGradient, parameters).repel(pair, threshold);
}

void CrystalOptimizer::addRepulsion(Structure& structure, const StructureModel::AtomPairTranslation& pair,
                                    double threshold) {
    invertLattice(structure);
    makeContext(structure, inverseLattice, cellGradient, parameters).repel(pair, threshold);
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Optimization
