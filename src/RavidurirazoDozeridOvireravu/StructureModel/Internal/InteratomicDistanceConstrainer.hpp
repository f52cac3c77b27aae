// Lowest layers of the Boolean structure: tracing of image pairs, distance constraints and bond pruning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/AtomPair.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/LatticeTranslation.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/PeriodicNeighbourSearch.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/PairRules.hpp"
#include "RoviVuzarod/Crystallography/CrystalStructure.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalMatrix.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

// Root of the Boolean chain; holds nothing of its own and is made only as a base.
class InteratomicDistanceConstraintCommander : public RoviVuzarod::Crystallography::CrystalStructure<BooleanAtom> {
public:
    ~InteratomicDistanceConstraintCommander() override = default;

protected:
    InteratomicDistanceConstraintCommander() = default;
    InteratomicDistanceConstraintCommander(const InteratomicDistanceConstraintCommander&) = default;
    InteratomicDistanceConstraintCommander(InteratomicDistanceConstraintCommander&&) noexcept = default;
    InteratomicDistanceConstraintCommander& operator=(const InteratomicDistanceConstraintCommander&) = default;
    InteratomicDistanceConstraintCommander& operator=(InteratomicDistanceConstraintCommander&&) noexcept = default;
};

// A row of traced pairs: one atom pair and one (u, v), w ascending, from its first pair to the next row's first.
struct TracedPairRow {
    std::size_t begin = 0;
    std::int16_t u = 0;
    std::int16_t v = 0;
};

// Decides from positions and radii which pairs are candidates (tracing), which of them are near enough to
// be constrained, and fills and prunes the partner sets of the atoms. Lengths in bohr, Cartesian positions;
// a translation t of a partner shifts it by t·L (L the lattice matrix, rows a, b, c).
//
// With e the error rate, x the exclusive radius ratio, T the tracer and C the constrainer cut-off ratio,
// and Σ sums of the two atoms' radii (cmin/cmax covalent, imin/imax ionic, rep repulsion), pairs are
// traced within T·x·Σimax (opposite charges), T·x·Σcmax (a neutral atom) or T·Σrep (like charges) and
// kept for constraining within the same bounds with C in place of T. A like pair whose atoms both allow
// covalent bonds uses max(Σrep, x·Σcmax) in place of Σrep, so that every image within the covalent bond
// bound C·Σcmax is constrained. An atom and its own images are one pair of the atom with itself.
//
// Every comparison is strict and made on squared lengths.
class InteratomicDistanceConstrainer : public InteratomicDistanceConstraintCommander {
public:
    using Vector = VovaRudeduz::LinearAlgebra::NumericalVector<double, 3>;
    using Matrix = VovaRudeduz::LinearAlgebra::NumericalMatrix<double, 3, 3>;

    // Atom indices are unsigned 16-bit values.
    static constexpr std::size_t maximumAtomCount = 65536;
    // Bounds of a tracer box: no component beyond +-16383, at most 10^6 translations.
    static constexpr std::int32_t maximumTranslationComponent = 16383;
    static constexpr double maximumTranslationCount = 1.0e6;

    ~InteratomicDistanceConstrainer() override = default;

    // Both refuse more than 65536 atoms (ArgumentOutOfRangeException) and then change nothing.
    void setStructure(const RoviVuzarod::Crystallography::UnitCell& cell, std::vector<BooleanAtom>&& atoms) override;
    void setStructure(const RoviVuzarod::Crystallography::UnitCell& cell,
                      const std::vector<BooleanAtom>& atoms) override;

    // Throws ArgumentOutOfRangeException on a value below zero; a rate of zero keeps the current one.
    void setFeasibleErrorRate(double value);
    // Throws ArgumentOutOfRangeException on a value below one.
    void setExclusiveRadiusRatio(double value);
    // Both throw ArgumentOutOfRangeException on a value below one; exactly one keeps the current ratio.
    void setInteratomicDistanceTracerCutoffRatio(double value);
    void setInteratomicDistanceConstrainerCutoffRatio(double value);

    double getFeasibleErrorRate() const noexcept { return feasibleErrorRate; }
    double getExclusiveRadiusRatio() const noexcept { return exclusiveRadiusRatio; }
    double getInteratomicDistanceTracerCutoffRatio() const noexcept { return interatomicDistanceTracerCutoffRatio; }
    double getInteratomicDistanceConstrainerCutoffRatio() const noexcept {
        return interatomicDistanceConstrainerCutoffRatio;
    }
    // Traced pairs within the constrainer cut-off, in tracing order.
    const std::vector<AtomPairTranslation>& getConstrainedPairs() const noexcept { return constrainedPairs; }
    // Pairs of an atom and an image in another cell within the tracer cut-off: first every pair i < j
    // (i, then j, then the translation ascending), then every atom with its own images (translations
    // whose first non-zero component is positive).
    const std::vector<AtomPairTranslation>& getTracedPairs() const noexcept { return tracedPairs; }

    ChargeClass getChargeClass(std::uint16_t i, std::uint16_t j) const noexcept {
        return classifyCharges(atoms[i].ion, atoms[j].ion);
    }
    // Squared distance from atom i to atom j, or to the image of j shifted by the translation.
    double getSquaredDistance(std::uint16_t i, std::uint16_t j) const noexcept {
        return VovaRudeduz::LinearAlgebra::squaredNorm(atoms[j].position - atoms[i].position);
    }
    double getSquaredDistance(std::uint16_t i, std::uint16_t j, const LatticeTranslation& translation) const noexcept {
        return VovaRudeduz::LinearAlgebra::squaredNorm(PeriodicNeighbourSearch::imageOffset(
            unitCell.getLatticeMatrix(), atoms[i].position, atoms[j].position, translation));
    }

    // Bond windows: ((1 - e)·Σmin)² < d² < ((1 + e)·Σmax)².
    bool isCovalentBondFeasible(std::uint16_t i, std::uint16_t j) const noexcept;
    bool isTranslatedCovalentBondFeasible(std::uint16_t i, std::uint16_t j,
                                          const LatticeTranslation& translation) const noexcept;
    bool isIonicBondFeasible(std::uint16_t i, std::uint16_t j) const noexcept;
    bool isTranslatedIonicBondFeasible(std::uint16_t i, std::uint16_t j,
                                       const LatticeTranslation& translation) const noexcept;
    // Lower bounds: d² > ((1 - e)·Σrep)², ((1 - e)·x·Σcmax)², ((1 - e)·x·Σimax)².
    bool isIonicRepulsionFeasible(std::uint16_t i, std::uint16_t j) const noexcept;
    bool isCovalentExclusionFeasible(std::uint16_t i, std::uint16_t j) const noexcept;
    bool isIonicExclusionFeasible(std::uint16_t i, std::uint16_t j) const noexcept;
    // The lower bound of a pair without a bond by its list: (1 - e)·Σrep, (1 - e)·x·Σimax or (1 - e)·x·Σcmax.
    double getNonBondFeasibleBound(PairList nonBondList, std::uint16_t i, std::uint16_t j) const noexcept;
    // The test of a pair's list: its bond window, or its lower bound when it has no bond; in-cell or to the
    // image of j.
    bool isPairFeasible(PairList list, std::uint16_t i, std::uint16_t j) const noexcept;
    bool isPairFeasible(PairList list, std::uint16_t i, std::uint16_t j,
                        const LatticeTranslation& translation) const noexcept;

    // Constrainer cut-offs: d² < (C·Σcmax)², (C·Σimax)², (C·Σrep)², (C·x·Σcmax)², (C·x·Σimax)².
    bool isWithinCovalentConstrainerCutoff(std::uint16_t i, std::uint16_t j) const noexcept;
    // The same for the image of j shifted by the given Cartesian lattice shift.
    bool isWithinCovalentConstrainerCutoff(std::uint16_t i, std::uint16_t j, const Vector& shift) const noexcept;
    bool isWithinIonicConstrainerCutoff(std::uint16_t i, std::uint16_t j) const noexcept;
    bool isWithinRepulsionConstrainerCutoff(std::uint16_t i, std::uint16_t j) const noexcept;
    bool isWithinCovalentExclusionCutoff(std::uint16_t i, std::uint16_t j) const noexcept;
    bool isWithinIonicExclusionCutoff(std::uint16_t i, std::uint16_t j) const noexcept;
    // The in-cell cut-off of a pair without a bond by its list: the covalent or ionic exclusion cut-off, or
    // the repulsion constrainer cut-off.
    bool isWithinConstrainerCutoff(PairList nonBondList, std::uint16_t i, std::uint16_t j) const noexcept;

    // Tracer cut-offs for the image of j: d² < (T·x·Σcmax)², (T·x·Σimax)², (T·Σrep)².
    bool isWithinCovalentTracerCutoff(std::uint16_t i, std::uint16_t j,
                                      const LatticeTranslation& translation) const noexcept;
    bool isWithinIonicTracerCutoff(std::uint16_t i, std::uint16_t j,
                                   const LatticeTranslation& translation) const noexcept;
    bool isWithinRepulsionTracerCutoff(std::uint16_t i, std::uint16_t j,
                                       const LatticeTranslation& translation) const noexcept;

    // Every translation of the box around the atom that holds all images within the radius of a partner
    // with fractional coordinates in [0, 1): per axis k from floor(f_k - R|M_k|) to floor(f_k + R|M_k|),
    // M_k column k of the inverse lattice matrix; the first axis outermost. Throws
    // InvalidOperationException when the box is not finite, reaches beyond 16383 cells on an axis or
    // holds more than 10^6 translations.
    std::vector<LatticeTranslation> getLatticeTranslations(std::uint16_t atomIndex, const Matrix& inverseLattice,
                                                           double radius) const;

    // Clears every constraint, then fills the traced pairs. Throws InvalidOperationException for a
    // singular cell or an unbounded box (as getLatticeTranslations); the structure is then left cleared.
    void traceInteratomicDistances();
    // The same tracing without clearing the partner sets first, then updateConstrainedPairs.
    void traceInteratomicDistancesKeepingBonds();
    // Refills the constrained pairs from the traced pairs with the current positions and cell.
    void updateConstrainedPairs();
    // Fills the partner sets from the in-cell pairs and the constrained pairs; expects them empty.
    void constrainInteratomicDistances();
    // Removes the ionic and covalent bonds that left their windows; repulsions stay.
    void pruneBonds();
    // Empties both pair lists and the six partner sets of every atom.
    void clearConstraints();

protected:
    InteratomicDistanceConstrainer() = default;
    InteratomicDistanceConstrainer(const InteratomicDistanceConstrainer&) = default;
    InteratomicDistanceConstrainer(InteratomicDistanceConstrainer&&) noexcept = default;
    InteratomicDistanceConstrainer& operator=(const InteratomicDistanceConstrainer&) = default;
    InteratomicDistanceConstrainer& operator=(InteratomicDistanceConstrainer&&) noexcept = default;

    // Throws ArgumentOutOfRangeException naming the method when the count exceeds maximumAtomCount.
    void checkAtomCount(std::size_t count, const char* methodName) const;

    // Relations recorded on both atoms: j in atom i's set and i in atom j's; for an image, (j, t) in atom
    // i's translated set and (i, -t) in atom j's (for j = i both entries on the one atom).
    void addCovalentBond(std::uint16_t i, std::uint16_t j);
    void addIonicBond(std::uint16_t i, std::uint16_t j);
    void addIonicRepulsion(std::uint16_t i, std::uint16_t j);
    void addTranslatedCovalentBond(std::uint16_t i, std::uint16_t j, const LatticeTranslation& translation);
    void addTranslatedIonicBond(std::uint16_t i, std::uint16_t j, const LatticeTranslation& translation);
    void addTranslatedIonicRepulsion(std::uint16_t i, std::uint16_t j, const LatticeTranslation& translation);
    void removeCovalentBond(std::uint16_t i, std::uint16_t j) noexcept;
    void removeIonicBond(std::uint16_t i, std::uint16_t j) noexcept;
    void removeTranslatedCovalentBond(std::uint16_t i, std::uint16_t j, const LatticeTranslation& translation) noexcept;
    void removeTranslatedIonicBond(std::uint16_t i, std::uint16_t j, const LatticeTranslation& translation) noexcept;

    double feasibleErrorRate = 0.0;
    double exclusiveRadiusRatio = 1.3;
    double interatomicDistanceTracerCutoffRatio = 4.0;
    double interatomicDistanceConstrainerCutoffRatio = 2.0;
    std::vector<AtomPairTranslation> constrainedPairs;
    std::vector<AtomPairTranslation> tracedPairs;

private:
    // Fills tracedPairs (which must be empty) from the current cell and positions.
    void trace(const char* methodName);
    // Rebuilds tracedRows and tracedRuns from tracedPairs.
    void indexTracedRows();
    // Closes the rows and runs the direct tracer recorded as it went.
    void closeTracedRows();
    // Whether cell and positions are bit for bit those of the last updateConstrainedPairs.
    bool isMeasuredGeometry() const noexcept;

    // The rows of tracedPairs in order, then one closing row that begins at its end; the first row of each
    // atom pair's run, then the index of the closing row. Both empty when no pair is traced.
    std::vector<TracedPairRow> tracedRows;
    std::vector<std::size_t> tracedRuns;
    // The squared distance of each constrained pair as updateConstrainedPairs measured it, with the cell and
    // positions it measured at; constrainInteratomicDistances takes them while both are unchanged.
    std::vector<double> constrainedSquaredDistances;
    Matrix measuredLattice{};
    std::vector<Vector> measuredPositions;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
