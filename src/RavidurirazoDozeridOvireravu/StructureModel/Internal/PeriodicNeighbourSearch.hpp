// Periodic neighbour search with a cell list: translation boxes, binning of the atoms and queries.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/LatticeTranslation.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalMatrix.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

// The translations around one atom: per axis k, from floor(f_k - reach_k) to floor(f_k + reach_k).
struct TranslationBox {
    enum class Status { valid, notFinite, componentOutOfRange, tooLarge, tooManyCandidates };

    // No component beyond +-16383 (differences and opposites of two translations stay within 16 bits),
    // at most 10^6 translations.
    static constexpr std::int32_t maximumComponent = 16383;
    static constexpr double maximumSize = 1.0e6;

    std::int32_t lower[3] = {0, 0, 0};
    std::int32_t upper[3] = {0, 0, 0};
    Status status = Status::valid;
    // Number of translations; meaningful unless the status is notFinite or componentOutOfRange.
    double size = 1.0;
    // With tooManyCandidates: the expected number of candidates per atom, from the density.
    double candidatesPerAtom = 0.0;

    bool contains(std::int64_t u, std::int64_t v, std::int64_t w) const noexcept {
        return lower[0] <= u && u <= upper[0] && lower[1] <= v && v <= upper[1] && lower[2] <= w && w <= upper[2];
    }
    bool contains(const LatticeTranslation& t) const noexcept { return contains(t.u, t.v, t.w); }
    // Every translation of a valid box, the first axis outermost, each ascending.
    std::vector<LatticeTranslation> listTranslations() const;

    // reach_k = factor · radius · |column k of the inverse lattice matrix|: the fractional half-width of a
    // sphere of factor · radius along axis k.
    static void computeReach(const VovaRudeduz::LinearAlgebra::NumericalMatrix<double, 3, 3>& inverseLattice,
                             double radius, double factor, double reach[3]) noexcept;
    // The box of an atom at the given fractional coordinates, with its status.
    static TranslationBox compute(const VovaRudeduz::LinearAlgebra::NumericalVector<double, 3>& fractional,
                                  const double reach[3]) noexcept;
};

// Finds, for an atom, every atom j and translation t of the atom's box whose image r_j + t·L lies closer
// than a cut-off (L the lattice matrix, rows a, b, c). After setAtoms (positions and fractional
// coordinates) it works in three steps: the box check of every atom (computeBox with the atom's reach),
// bin (once, for the largest reach of the queries), then query per atom. The atoms need not lie in the cell.
class PeriodicNeighbourSearch {
public:
    using Vector = VovaRudeduz::LinearAlgebra::NumericalVector<double, 3>;
    using Matrix = VovaRudeduz::LinearAlgebra::NumericalMatrix<double, 3, 3>;

    // r_to + t·L - r_from.
    static Vector imageOffset(const Matrix& lattice, const Vector& from, const Vector& to,
                              const LatticeTranslation& translation) noexcept {
        const double u = translation.u;
        const double v = translation.v;
        const double w = translation.w;
        Vector offset;
        for (std::size_t r = 0; r < 3; ++r) {
            const double shift = lattice(0, r) * u + lattice(1, r) * v + lattice(2, r) * w;
            offset[r] = (to[r] + shift) - from[r];
        }
        return offset;
    }

    // Keeps the cell and the positions and computes the fractional coordinates (r · inverse); forgets
    // the bins. The inverse must be that of the lattice.
    void setAtoms(const Matrix& lattice, const Matrix& inverseLattice, std::span<const Vector> positions);
    // Keeps the cell, the positions and their fractional coordinates, every one in [0, 1); forgets the
    // bins. Binning then also keeps the positions in bin order, for visitWrapped.
    void setWrappedAtoms(const Matrix& lattice, std::span<const Vector> positions, std::span<const Vector> fractionals);
    // Sorts the atoms into bins of about reach / binsPerReach along each axis, no more bins in all than
    // binsPerAtom bins per atom plus extraBins (at least 8). Every atom's box must have passed its check
    // (finite fractional coordinates within the box bounds).
    void bin(const double reach[3], double binsPerReach = 1.0, std::size_t binsPerAtom = 2, std::size_t extraBins = 0);

    std::size_t getAtomCount() const noexcept { return positions.size(); }
    const Matrix& getLattice() const noexcept { return lattice; }
    const std::vector<Vector>& getPositions() const noexcept { return positions; }
    const Vector& getFractional(std::size_t atom) const noexcept { return fractionals[atom]; }
    TranslationBox computeBox(std::size_t atom, const double reach[3]) const noexcept {
        return TranslationBox::compute(fractionals[atom], reach);
    }

    // Calls visit(j, translation, squaredDistance) for every atom j >= firstPartner and translation t of
    // the box (a valid box of the atom computed with the given reach) with |r_j + t·L - r_atom|² <
    // cutoffSquared, except the atom itself at t = 0; in no particular order.
    template <typename Visit>
    void query(std::size_t atom, const TranslationBox& box, const double reach[3], double cutoffSquared, Visit&& visit,
               std::size_t firstPartner = 0) const;

    // The atoms in bin order (after bin): slot s holds atom getBinOrder()[s].
    std::span<const std::uint32_t> getBinOrder() const noexcept { return binAtoms; }
    // For wrapped atoms (setWrappedAtoms, then bin with at least the given reach): calls visit(j, slot,
    // squaredDistance) for every image of every atom j >= firstPartner closer than the cut-off, except
    // the atom itself at t = 0; slot is j's place in bin order. Images are visited bin by bin, so the
    // translation of an image is not worked out.
    template <typename Visit>
    void visitWrapped(std::size_t atom, const double reach[3], double cutoffSquared, std::size_t firstPartner,
                      Visit&& visit) const;

private:
    // The quotient rounded down and the non-negative remainder.
    static std::int64_t floorDivide(std::int64_t value, std::int64_t divisor, std::int64_t& remainder) noexcept {
        std::int64_t quotient = value / divisor;
        remainder = value - quotient * divisor;
        if (remainder < 0) {
            remainder += divisor;
            --quotient;
        }
        return quotient;
    }
    static std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) noexcept {
        std::int64_t remainder = 0;
        return floorDivide(value, divisor, remainder);
    }

    Matrix lattice;
    std::vector<Vector> positions;
    std::vector<Vector> fractionals;
    std::int64_t binCounts[3] = {1, 1, 1};
    // Cell of each atom: fractional = wrapped + shift, three entries per atom.
    std::vector<std::int64_t> shifts;
    // Whether an atom's fractional coordinates lie in [0, 1) (shift zero).
    std::vector<std::uint8_t> inHomeCell;
    // Atoms sorted by bin, then index; the atoms of bin b are binAtoms[binStarts[b] .. binStarts[b + 1]).
    std::vector<std::size_t> binStarts;
    std::vector<std::uint32_t> binAtoms;
    // With wrapped atoms: their positions in bin order.
    bool wrapped = false;
    std::vector<Vector> binnedPositions;
};

template <typename Visit>
void PeriodicNeighbourSearch::visitWrapped(std::size_t atom, const double reach[3], double cutoffSquared,
                                           std::size_t firstPartner, Visit&& visit) const {
    // Local copies: the visitor's stores cannot then force reloads in the loops.
    const std::int64_t n0 = binCounts[0];
    const std::int64_t n1 = binCounts[1];
    const std::int64_t n2 = binCounts[2];
    const std::size_t* const starts = binStarts.data();
    const std::uint32_t* const atoms = binAtoms.data();
    const Vector* const binned = binnedPositions.data();
    const Vector& fractional = fractionals[atom];
    const Vector centre = positions[atom];
    double rows[3][3];
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t r = 0; r < 3; ++r) {
            rows[k][r] = lattice(k, r);
        }
    }
    std::int64_t first[3];
    std::int64_t last[3];
    const std::int64_t counts[3] = {n0, n1, n2};
    for (std::size_t k = 0; k < 3; ++k) {
        const double n = static_cast<double>(counts[k]);
        first[k] = static_cast<std::int64_t>(std::floor((fractional[k] - reach[k]) * n));
        last[k] = static_cast<std::int64_t>(std::floor((fractional[k] + reach[k]) * n));
    }
    for (std::int64_t p0 = first[0]; p0 <= last[0]; ++p0) {
        std::int64_t bin0;
        const std::int64_t cell0 = floorDivide(p0, n0, bin0);
        for (std::int64_t p1 = first[1]; p1 <= last[1]; ++p1) {
            std::int64_t bin1;
            const std::int64_t cell1 = floorDivide(p1, n1, bin1);
            for (std::int64_t p2 = first[2]; p2 <= last[2]; ++p2) {
                std::int64_t bin2;
                const std::int64_t cell2 = floorDivide(p2, n2, bin2);
                const bool home = cell0 == 0 && cell1 == 0 && cell2 == 0;
                // t·L - r_atom, added to every position of the bin.
                double offset[3];
                for (std::size_t r = 0; r < 3; ++r) {
                    offset[r] = static_cast<double>(cell0) * rows[0][r] + static_cast<double>(cell1) * rows[1][r] +
                                static_cast<double>(cell2) * rows[2][r] - centre[r];
                }
                const std::size_t bin = static_cast<std::size_t>((bin0 * n1 + bin1) * n2 + bin2);
                // A bin holds its atoms in ascending order: skip those before firstPartner.
                const std::size_t end = starts[bin + 1];
                std::size_t slot = starts[bin];
                while (slot < end && atoms[slot] < firstPartner) {
                    ++slot;
                }
                for (; slot < end; ++slot) {
                    const std::size_t j = atoms[slot];
                    const Vector& p = binned[slot];
                    const double dx = p[0] + offset[0];
                    const double dy = p[1] + offset[1];
                    const double dz = p[2] + offset[2];
                    const double squaredDistance = dx * dx + dy * dy + dz * dz;
                    if (squaredDistance >= cutoffSquared || (home && j == atom)) {
                        continue;
                    }
                    visit(j, slot, squaredDistance);
                }
            }
        }
    }
}

template <typename Visit>
void PeriodicNeighbourSearch::query(std::size_t atom, const TranslationBox& box, const double reach[3],
                                    double cutoffSquared, Visit&& visit, std::size_t firstPartner) const {
    // Widening of the searched window (fractional units): covers rounding of the fractional coordinates.
    constexpr double windowMargin = 1.0e-9;
    const Vector& fractional = fractionals[atom];
    const Vector& position = positions[atom];
    std::int64_t first[3];
    std::int64_t last[3];
    for (std::size_t k = 0; k < 3; ++k) {
        first[k] = static_cast<std::int64_t>(std::floor((fractional[k] - reach[k] - windowMargin) * binCounts[k]));
        last[k] = static_cast<std::int64_t>(std::floor((fractional[k] + reach[k] + windowMargin) * binCounts[k]));
    }
    for (std::int64_t p0 = first[0]; p0 <= last[0]; ++p0) {
        const std::int64_t cell0 = floorDivide(p0, binCounts[0]);
        const std::int64_t bin0 = p0 - cell0 * binCounts[0];
        for (std::int64_t p1 = first[1]; p1 <= last[1]; ++p1) {
            const std::int64_t cell1 = floorDivide(p1, binCounts[1]);
            const std::int64_t bin1 = p1 - cell1 * binCounts[1];
            for (std::int64_t p2 = first[2]; p2 <= last[2]; ++p2) {
                const std::int64_t cell2 = floorDivide(p2, binCounts[2]);
                const std::int64_t bin2 = p2 - cell2 * binCounts[2];
                const std::size_t bin = static_cast<std::size_t>((bin0 * binCounts[1] + bin1) * binCounts[2] + bin2);
                if (binStarts[bin] == binStarts[bin + 1]) {
                    continue;
                }
                // The shift of this cell, used for every atom that lies in the home cell (the same
                // arithmetic as imageOffset).
                double cellShift[3];
                for (std::size_t r = 0; r < 3; ++r) {
                    cellShift[r] = lattice(0, r) * static_cast<double>(cell0) +
                                   lattice(1, r) * static_cast<double>(cell1) +
                                   lattice(2, r) * static_cast<double>(cell2);
                }
                for (std::size_t slot = binStarts[bin]; slot < binStarts[bin + 1]; ++slot) {
                    const std::uint32_t j = binAtoms[slot];
                    if (j < firstPartner) {
                        continue;
                    }
                    const std::int64_t u = cell0 - shifts[3 * j];
                    const std::int64_t v = cell1 - shifts[3 * j + 1];
                    const std::int64_t w = cell2 - shifts[3 * j + 2];
                    const bool home = u == 0 && v == 0 && w == 0;
                    if (home ? j == atom : !box.contains(u, v, w)) {
                        continue;
                    }
                    const LatticeTranslation translation(static_cast<std::int16_t>(u), static_cast<std::int16_t>(v),
                                                         static_cast<std::int16_t>(w));
                    double squaredDistance;
                    if (inHomeCell[j]) {
                        const Vector& partner = positions[j];
                        squaredDistance = 0.0;
                        for (std::size_t r = 0; r < 3; ++r) {
                            const double d = (partner[r] + cellShift[r]) - position[r];
                            squaredDistance += d * d;
                        }
                    } else {
                        squaredDistance = VovaRudeduz::LinearAlgebra::squaredNorm(
                            imageOffset(lattice, position, positions[j], translation));
                    }
                    if (squaredDistance < cutoffSquared) {
                        visit(j, translation, squaredDistance);
                    }
                }
            }
        }
    }
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
