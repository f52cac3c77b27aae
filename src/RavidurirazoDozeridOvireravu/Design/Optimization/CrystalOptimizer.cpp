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

    // The square is kept so that bounds can be tested without a root.
    Separation(double x, double y, double z) noexcept : x(x), y(y), z(z), squared(x * x + y * y + z * z) {}
};

// The lattice is unused; it is taken so that ForcePass can call both overloads with the same
// arguments.
inline Separation separation(const AlgebraicAtom* atoms, const Matrix&, const AtomPair& pair) noexcept {
    const double* ri = atoms[pair.i].position.data();
    const double* rj = atoms[pair.j].position.data();
    return {rj[0] - ri[0], rj[1] - ri[1], rj[2] - ri[2]};
}

// The lattice shift u·a + v·b + w·c for the rows a, b, c of the lattice (the wide pair walk forms it the same
// way in its lanes).
inline void latticeShift(const Matrix& lattice, double u, double v, double w, double* shift) noexcept {
    for (std::size_t c = 0; c < 3; ++c) {
        shift[c] = u * lattice(0, c) + v * lattice(1, c) + w * lattice(2, c);
    }
}

// r_j + (u·a + v·b + w·c) − r_i.
inline Separation imageSeparation(const AlgebraicAtom* atoms, const Matrix& lattice, std::uint16_t i, std::uint16_t j,
                                  double u, double v, double w) noexcept {
    const double* ri = atoms[i].position.data();
    const double* rj = atoms[j].position.data();
    double shift[3];
    latticeShift(lattice, u, v, w, shift);
    // The parentheses fix the order of rounding: the shift is added to r_j before r_i is
    // subtracted.
    return {(rj[0] + shift[0]) - ri[0], (rj[1] + shift[1]) - ri[1], (rj[2] + shift[2]) - ri[2]};
}

// The slot of a translation among the optimiser's translation slots, -1 when a component lies outside [-8, 7].
inline std::int32_t translationSlotOf(int u, int v, int w) noexcept {
    const auto inRange = [](int c) { return c >= -8 && c <= 7; };
    // Each component plus 8 fills four bits, so different translations in range get different
    // slots: (0, 0, 0) gives 2184, (1, -1, 0) gives 2424 and (7, 7, 7) gives 4095.
    return inRange(u) && inRange(v) && inRange(w) ? ((u + 8) << 8) | ((v + 8) << 4) | (w + 8) : -1;
}

inline Separation separation(const AlgebraicAtom* atoms, const Matrix& lattice,
                             const AtomPairTranslation& pair) noexcept {
    return imageSeparation(atoms, lattice, pair.i, pair.j, pair.translation.u, pair.translation.v, pair.translation.w);
}

}  // namespace

// Held as locals while the pairs' forces are summed, so that the writes of the atoms' forces cannot alias
// the lattice, its inverse or the gradient.
struct CrystalOptimizer::ForcePass {
    // Points into the structure's own atoms, so a pass must not outlive them or a resizing of
    // their vector. The matrices below are copies.
    AlgebraicAtom* atoms;
    Matrix lattice;
    Matrix inverseLattice;
    Matrix cellGradient;
    double repulsive;
    double attractive;

    Separation separationOf(const AtomPair& pair) const noexcept { return separation(atoms, lattice, pair); }
    Separation separationOf(const AtomPairTranslation& pair) const noexcept { return separation(atoms, lattice, pair); }
    // The force constant · d / |d| on atom i, its opposite on atom j (none when i is j), and the strain
    // -f_d ⊗ f on the cell, f_d = d · L⁻¹. Coincident atoms are pushed apart along x.
    void exert(std::uint16_t i, std::uint16_t j, const Separation& separation, double constant) noexcept {
        exertPair(separation.x, separation.y, separation.z, separation.squared, constant, atoms[i].force.data(),
                  atoms[j].force.data(), i != j, inverseLattice.data(), cellGradient.data());
    }

    // A bond pair is pushed apart below its lower bound and pulled together above its upper one, any other
    // pair only pushed apart below its lower bound.
    template <bool bond, typename BoundedPair>
    void apply(const BoundedPair& pair, const Separation& d) noexcept {
        // Both tests are strict, so a pair exactly at a bound feels nothing. With bounds 2 and 3 a
        // bond pair of squared length 3 is pushed, one of 6 is left alone and one of 10 is pulled.
        if (d.squared < pair.lowerSquared) {
            exert(pair.i, pair.j, d, repulsive);
        } else if constexpr (bond) {
            // Read for bond pairs only, which lets addRepulsion supply just a threshold.
            if (d.squared > pair.upperSquared) {
                exert(pair.i, pair.j, d, attractive);
            }
        }
    }

    template <bool bond, typename BoundedPair>
    void apply(const BoundedPair& pair) noexcept {
        apply<bond>(pair, separationOf(pair));
    }
};

// The identity serves until a lattice is first inverted; addBondForce and addRepulsion use the
// stored inverse without renewing it. The kind of pair walk is chosen here once.
CrystalOptimizer::CrystalOptimizer() : inverseLattice(Matrix::identity()), walk(widestPairWalk()) {}

void CrystalOptimizer::setOptimizationParameters(const IterativeBalanceOptimizationParameters& stageParameters,
                                                 double ratio) {
    parameters = stageParameters;
    exclusionRatio = ratio;
}

void CrystalOptimizer::optimize(Structure& structure) {
    // The empty observer lets both overloads share one loop, so recording cannot change the
    // relaxation steps.
    run(structure, [] {});
}

void CrystalOptimizer::optimize(Structure& structure, Diagnostics::CrystalDesignRecorder& recorder) {
    run(structure, [&structure, &recorder] { applyFrameRule(structure, recorder); });
}

// Counts the step and writes a frame when the count reaches the frequency. With a frequency of 3
// the first two steps only advance the counters and the third is written; 0 or 1 writes a frame at
// each step.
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
        // Species and atoms are parallel arrays: entry i of both describes the same atom.
        frameAtoms.emplace_back(species[i].getAtomicNumber(), atoms[i].position);
    }
    Recorder::Snapshot snapshot;
    snapshot.setStructure(structure.getUnitCell(), std::move(frameAtoms));
    // Advanced before the frame is written, so the frame carries the number of the step just
    // finished, skipped steps included.
    recorder.setElapsedCount(recorder.getElapsedCount() + 1);
    recorder.getWriter().record(snapshot, recorder.getElapsedCount());
    // Reset after the write: if record throws, the count stays high and the next step tries to
    // write again.
    recorder.setStepsSinceLastFrame(0);
}

// Each step finds the forces of the current geometry, adds the pressure to the cell gradient,
// moves atoms and cell, and then shrinks both limits. The pair lists and bounds are gathered once
// before the loop, so the observer must not change the structure's atoms or constraints.
template <typename StepObserver>
void CrystalOptimizer::run(Structure& structure, StepObserver&& afterStep) {
    // Discards any strain that accumulateForces, addBondForce or addRepulsion left behind.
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
        // The first step must choose anew, because the near pairs and reference positions of an
        // earlier run may belong to another structure; the short circuit also keeps nearPairsHold
        // from reading them. Either branch exerts the step's pair forces.
        if (step == 0 || !nearPairsHold(structure)) {
            selectNearPairs(structure);
        } else {
            accumulateNearForces(structure);
        }
        // Must come before the move, which consumes and clears the cell gradient.
        applyPressure(structure);
        moveAtomsAndCell(structure, atomLimit, cellLimit);
        afterStep();
        // Limits shrink geometrically: 0.1 with a decay of 0.9 allows 0.081 in the third step.
        atomLimit *= decay;
        cellLimit *= decay;
    }
}

// Needed before the forces of each step, since the strain uses the inverse and moveAtomsAndCell
// changes the lattice without updating it.
void CrystalOptimizer::invertLattice(const Structure& structure) {
    inverseLattice = VovaRudeduz::LinearAlgebra::inverse(structure.getUnitCell().getLatticeMatrix());
}

// The pass starts from the present cell gradient and adds to its own copy, so the caller must
// store that copy back. The initializers follow the order of ForcePass's members; swapping the
// last two would exchange repulsion and attraction without a compile error.
CrystalOptimizer::ForcePass CrystalOptimizer::startForcePass(Structure& structure) const {
    return {structure.getAtoms().data(),
            structure.getUnitCell().getLatticeMatrix(),
            inverseLattice,
            cellGradient,
            parameters.getRepulsiveForceConstant(),
            parameters.getAttractiveForceConstant()};
}

// Flattens the structure's pair lists into columns with squared bounds, so that later steps need
// neither the lists nor pairBounds. Distinct translations are numbered through a slot table, and
// working storage is sized for the whole run.
void CrystalOptimizer::gatherCandidates(const Structure& structure) {
    const Atoms& atoms = structure.getAtoms();
    if (translationSlots.empty()) {
        // Between calls each slot is -1; the table is filled once, and later calls clear just the
        // slots they used.
        translationSlots.assign(translationSlotCount, -1);
    }
    std::size_t total = 0;
    // A first pass counts the pairs so that the columns are sized once.
    StructureModel::forEachPairList(structure, [&](auto, const auto& pairs) { total += pairs.size(); });
    candidates.reset(total);
    candidateTranslations.clear();
    translationLengths.clear();
    // Returns the index of a translation, adding it when new. (1, 0, 0) met twice gets one index;
    // (9, 0, 0) has no slot, so it gets a new index each time, which costs a repeated shift but
    // gives the same forces.
    const auto indexOf = [&](const LatticeTranslation& t) {
        // The index a new entry would get: three numbers per translation, so six stored numbers
        // give index 2.
        const auto index = static_cast<std::int32_t>(candidateTranslations.size() / 3);
        const std::int32_t key = translationSlotOf(t.u, t.v, t.w);
        if (key >= 0) {
            std::int32_t& slot = translationSlots[static_cast<std::size_t>(key)];
            if (slot >= 0) {
                return slot;
            }
            slot = index;
        }
        const double u = t.u;
        const double v = t.v;
        const double w = t.w;
        candidateTranslations.push_back(u);
        candidateTranslations.push_back(v);
        candidateTranslations.push_back(w);
        // A length in lattice steps, not a distance: (1, 1, 0) gives about 1.414. It is the factor
        // by which a lattice change can move the image.
        translationLengths.push_back(std::sqrt(u * u + v * v + w * w));
        return index;
    };
    std::size_t k = 0;
    StructureModel::forEachPairList(structure, [&](auto tag, const auto& pairs) {
        constexpr StructureModel::PairList list = decltype(tag)::list;
        constexpr bool translated = std::is_same_v<std::decay_t<decltype(pairs)>, std::vector<AtomPairTranslation>>;
        if constexpr (!translated) {
            // Ends as the number of leading pairs within the cell. This needs the untranslated
            // lists to be visited before the translated ones, since selectNearPairs reads
            // translations from cellCount on.
            candidates.cellCount = k + pairs.size();
        }
        for (const auto& pair : pairs) {
            const StructureModel::PairBounds bounds = pairBounds(list, atoms[pair.i], atoms[pair.j], exclusionRatio);
            // The skin lets a set-aside pair drift for some steps before it could start to repel.
            // For example, a lower bound of 3 with a skin of 0.5 would store 12.25 as squared
            // reach.
            const double reach = bounds.lower + nearPairSkin;
            // For a pair within the cell index 0 is a filler and may also be the index of a real
            // translation; cellCount tells them apart.
            std::int32_t translation = 0;
            double length = 0.0;
            if constexpr (translated) {
                translation = indexOf(pair.translation);
                length = translationLengths[static_cast<std::size_t>(translation)];
            }
            candidates.i[k] = pair.i;
            candidates.j[k] = pair.j;
            candidates.translation[k] = translation;
            if constexpr (translated) {
                candidates.u[k] = pair.translation.u;
                candidates.v[k] = pair.translation.v;
                candidates.w[k] = pair.translation.w;
            } else {
                candidates.u[k] = candidates.v[k] = candidates.w[k] = 0.0;
            }
            candidates.lower[k] = bounds.lower * bounds.lower;
            candidates.upper[k] = bounds.upper * bounds.upper;
            candidates.reach[k] = reach * reach;
            // Bond pairs also pull when far apart, so distance cannot rule them out. Their mask
            // has all bits set, that of other pairs none.
            candidates.always[k] = decltype(tag)::bond ? ~std::uint64_t{0} : 0;
            candidates.translationLength[k] = length;
            ++k;
        }
    });
    candidates.count = k;
    // Returns the used slots to -1; otherwise the next gathering would find stale indices. The
    // components are small whole numbers held as doubles, so the casts are exact.
    for (std::size_t t = 0; t < candidateTranslations.size(); t += 3) {
        const std::int32_t key = translationSlotOf(static_cast<int>(candidateTranslations[t]),
                                                   static_cast<int>(candidateTranslations[t + 1]),
                                                   static_cast<int>(candidateTranslations[t + 2]));
        if (key >= 0) {
            translationSlots[static_cast<std::size_t>(key)] = -1;
        }
    }
    translationUsed.assign(candidateTranslations.size() / 3, 0);
    // Sized here and not during the steps, because startStep hands out a pointer into it.
    shifts.resize(candidateTranslations.size());
    // Room for the case that each candidate is near or exerts a force.
    nearPairs.pairs.reset(total);
    exertions.reset(total);
}

// Packs the geometry for the pair walks; the coordinates of atom 2 go to entries 6 to 8. The
// result points into positions and shifts, so it is valid until either is resized, and a plain
// walk needs its shifts filled first.
StepGeometry CrystalOptimizer::startStep(const Structure& structure) {
    const Atoms& atoms = structure.getAtoms();
    positions.resize(3 * atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        positions[3 * i] = atoms[i].position[0];
        positions[3 * i + 1] = atoms[i].position[1];
        positions[3 * i + 2] = atoms[i].position[2];
    }
    StepGeometry step;
    step.positions = positions.data();
    step.atomCount = atoms.size();
    const Matrix& lattice = structure.getUnitCell().getLatticeMatrix();
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            step.lattice[3 * r + c] = lattice(r, c);
        }
    }
    step.shifts = shifts.data();
    step.repulsive = parameters.getRepulsiveForceConstant();
    step.attractive = parameters.getAttractiveForceConstant();
    return step;
}

// Works on translation t, not on an offset: its three components and its shift start at 3t.
void CrystalOptimizer::shiftTranslation(const Matrix& lattice, std::size_t t) {
    latticeShift(lattice, candidateTranslations[3 * t], candidateTranslations[3 * t + 1],
                 candidateTranslations[3 * t + 2], shifts.data() + 3 * t);
}

// Turns the marked pairs into forces on the atoms and strain on the cell. The gradient is copied
// in and back out, so earlier contributions are kept, and the inverse must already belong to the
// current lattice.
void CrystalOptimizer::exertMarked(Structure& structure) {
    ForceSink sink;
    sink.atoms = structure.getAtoms().data();
    std::copy_n(inverseLattice.data(), 9, sink.inverse);
    std::copy_n(cellGradient.data(), 9, sink.gradient);
    exertForces(exertions, sink);
    std::copy_n(sink.gradient, 9, cellGradient.data());
}

// Walks the whole candidate list, exerts this step's forces and keeps the near pairs for the
// following steps, together with the geometry they were chosen at.
void CrystalOptimizer::selectNearPairs(Structure& structure) {
    const Atoms& atoms = structure.getAtoms();
    const Matrix& lattice = structure.getUnitCell().getLatticeMatrix();
    const bool plain = walksPlain(structure);
    // Only the plain walk reads shifts from the table, and any candidate may be examined here, so
    // each translation is formed.
    if (plain) {
        for (std::size_t t = 0; t < candidateTranslations.size() / 3; ++t) {
            shiftTranslation(lattice, t);
        }
    }
    double largestTranslation = 0.0;
    PairColumns& near = nearPairs.pairs;
    Optimization::selectNearPairs(walk, candidates, startStep(structure), near, exertions, largestTranslation);
    exertMarked(structure);
    // The translations whose shifts the plain walk reads until the next choice.
    std::vector<std::int32_t>& used = nearPairs.translations;
    used.clear();
    // With another walk the condition fails at once and the list stays empty. Pairs within the
    // cell are skipped, as they need no shift.
    for (std::size_t k = near.cellCount; plain && k < near.count; ++k) {
        const std::int32_t t = near.translation[k];
        // The flag enters a translation once, however many near pairs share it.
        if (translationUsed[static_cast<std::size_t>(t)] == 0) {
            translationUsed[static_cast<std::size_t>(t)] = 1;
            used.push_back(t);
        }
    }
    // Clears just the flags that were set, leaving the array ready for the next choice.
    for (const std::int32_t t : used) {
        translationUsed[static_cast<std::size_t>(t)] = 0;
    }
    // Taken before this step's move, so nearPairsHold measures the total drift since the choice
    // and not the drift of a single step.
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
        // Squared moves 4, 9 and 1 leave 9 and 4, so a pair has moved at most 3 + 2 = 5 together.
        // An equal second move reaches the other branch and is kept too.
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

// Moves the atoms by their forces under the limit, then the lattice by the accumulated gradient.
// The Cartesian positions are not rescaled with the cell.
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
    // Scales the whole matrix, which keeps its direction: a norm of 5 under a limit of 2 is
    // multiplied by 0.4. The strict test also rules out a division by zero.
    if (squaredNorm > cellLimit * cellLimit) {
        cellGradient *= cellLimit / std::sqrt(squaredNorm);
    }
    structure.getUnitCell().getLatticeMatrix() += cellGradient;
    // The next step adds its strain from zero.
    cellGradient = Matrix();
}

void CrystalOptimizer::accumulateNearForces(Structure& structure) {
    const Matrix& lattice = structure.getUnitCell().getLatticeMatrix();
    if (walksPlain(structure)) {
        // The lattice has moved since the last step, so these shifts are stale; those of
        // translations without a near pair are not read and may stay so.
        for (const std::int32_t t : nearPairs.translations) {
            shiftTranslation(lattice, static_cast<std::size_t>(t));
        }
    }
    // First the exerting pairs in their order, then their forces: no branch on a separation in the walk.
    markExertions(walk, nearPairs.pairs, startStep(structure), exertions);
    exertMarked(structure);
}

// Evaluates each pair list directly, without near pairs. The strain is added to the present cell
// gradient, and neither atoms nor cell are moved.
void CrystalOptimizer::accumulateForces(Structure& structure) {
    invertLattice(structure);
    ForcePass pass = startForcePass(structure);
    accumulateForces(structure, pass);
    cellGradient = pass.cellGradient;
}

void CrystalOptimizer::accumulateForces(Structure& structure, ForcePass& pass) const {
    const Atoms& atoms = structure.getAtoms();
    StructureModel::forEachPairList(structure, [&](auto tag, const auto& pairs) {
        for (const auto& pair : pairs) {
            // The tag carries the kind of list as a compile-time constant, so the upper test is
            // compiled for bond lists alone.
            pass.template apply<decltype(tag)::bond>(StructureModel::BoundedPair(
                pair, pairBounds(decltype(tag)::list, atoms[pair.i], atoms[pair.j], exclusionRatio)));
        }
    });
}

// The cofactor rows are the derivative of the cell's determinant by its lattice entries, so
// positive pressure shrinks a right-handed cell. A cube of edge 2 has cofactors 4 on the diagonal;
// a pressure of 0.5 takes 2 from each diagonal entry.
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

// Adds one pair to the forces and gradient already present. The bounds are distances, not squares,
// and the stored inverse must match the lattice for the strain to be right.
void CrystalOptimizer::addBondForce(Structure& structure, const StructureModel::AtomPair& pair, double lower,
                                    double upper) {
    ForcePass pass = startForcePass(structure);
    pass.apply<true>(StructureModel::BoundedPair(pair, {lower, upper}));
    cellGradient = pass.cellGradient;
}

// The same for an image of atom j, whose translation enters through separationOf.
void CrystalOptimizer::addBondForce(Structure& structure, const StructureModel::AtomPairTranslation& pair, double lower,
                                    double upper) {
    ForcePass pass = startForcePass(structure);
    pass.apply<true>(StructureModel::BoundedPair(pair, {lower, upper}));
    cellGradient = pass.cellGradient;
}

// Takes no upper bound, since a pair beyond the threshold is left alone.
void CrystalOptimizer::addRepulsion(Structure& structure, const StructureModel::AtomPair& pair, double threshold) {
    ForcePass pass = startForcePass(structure);
    pass.apply<false>(StructureModel::BoundedPair(pair, {threshold}));
    cellGradient = pass.cellGradient;
}

// With i equal to j this repels an atom from its own image: the net force on the atom is not
// changed by an opposite one, and the cell still receives the strain.
void CrystalOptimizer::addRepulsion(Structure& structure, const StructureModel::AtomPairTranslation& pair,
                                    double threshold) {
    ForcePass pass = startForcePass(structure);
    pass.apply<false>(StructureModel::BoundedPair(pair, {threshold}));
    cellGradient = pass.cellGradient;
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Optimization
