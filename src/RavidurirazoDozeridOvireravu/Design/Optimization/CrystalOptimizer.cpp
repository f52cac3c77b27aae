// Iterative-balance relaxation of an algebraic crystal.
#include "RavidurirazoDozeridOvireravu/Design/Optimization/CrystalOptimizer.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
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

// Everything one step needs to apply pair forces.
struct PairForceContext {
    Atoms& atoms;
    const Matrix& lattice;
    const Matrix& inverseLattice;
    Matrix& cellGradient;
    double attractive;
    double repulsive;

    Vector separation(const AtomPair& pair) const noexcept {
        return atoms[pair.j].position - atoms[pair.i].position;
    }
    Vector separation(const AtomPairTranslation& pair) const noexcept {
        return atoms[pair.j].position + latticeShift(lattice, pair.translation) - atoms[pair.i].position;
    }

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
        const Vector d = separation(pair);
        const double squaredLength = VovaRudeduz::LinearAlgebra::squaredNorm(d);
        if (squaredLength < lower * lower) {
            exert(pair.i, pair.j, d, squaredLength, repulsive);
        } else if (squaredLength > upper * upper) {
            exert(pair.i, pair.j, d, squaredLength, attractive);
        }
    }

    template <typename Pair>
    void repel(const Pair& pair, double threshold) const noexcept {
        const Vector d = separation(pair);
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
        for (const Pair& pair : pairs) {
            repel(pair, ratio * (atoms[pair.i].covalentRadius.getMaximum() + atoms[pair.j].covalentRadius.getMaximum()));
        }
    }
    template <typename Pair>
    void ionicExclusions(const std::vector<Pair>& pairs, double ratio) const noexcept {
        for (const Pair& pair : pairs) {
            repel(pair, ratio * (atoms[pair.i].ionicRadius.getMaximum() + atoms[pair.j].ionicRadius.getMaximum()));
        }
    }
    template <typename Pair>
    void repulsions(const std::vector<Pair>& pairs) const noexcept {
        for (const Pair& pair : pairs) {
            repel(pair, atoms[pair.i].ionicRepulsionRadius.get() + atoms[pair.j].ionicRepulsionRadius.get());
        }
    }
};

PairForceContext makeContext(CrystalOptimizer::Structure& structure, const Matrix& inverseLattice,
                             Matrix& cellGradient, const IterativeBalanceOptimizationParameters& parameters) {
    return PairForceContext{structure.getAtoms(),
                            structure.getUnitCell().getLatticeMatrix(),
                            inverseLattice,
                            cellGradient,
                            parameters.getAttractiveForceConstant(),
                            parameters.getRepulsiveForceConstant()};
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
    run(structure, [this, &structure, &recorder] { applyFrameRule(structure, recorder); });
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
        beginStep(structure);
        accumulateForces(structure);
        applyPressure(structure);
        moveAtomsAndCell(structure, atomLimit, cellLimit);
        afterStep();
        atomLimit *= decay;
        cellLimit *= decay;
    }
}

void CrystalOptimizer::beginStep(const Structure& structure) {
    inverseLattice = structure.getUnitCell().getInverseMatrix();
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
    const PairForceContext context = makeContext(structure, inverseLattice, cellGradient, parameters);
    context.bond(pair, lower, upper);
}

void CrystalOptimizer::addBondForce(Structure& structure, const StructureModel::AtomPairTranslation& pair,
                                    double lower, double upper) {
    const PairForceContext context = makeContext(structure, inverseLattice, cellGradient, parameters);
    context.bond(pair, lower, upper);
}

void CrystalOptimizer::addRepulsion(Structure& structure, const StructureModel::AtomPair& pair, double threshold) {
    const PairForceContext context = makeContext(structure, inverseLattice, cellGradient, parameters);
    context.repel(pair, threshold);
}

void CrystalOptimizer::addRepulsion(Structure& structure, const StructureModel::AtomPairTranslation& pair,
                                    double threshold) {
    const PairForceContext context = makeContext(structure, inverseLattice, cellGradient, parameters);
    context.repel(pair, threshold);
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Optimization
