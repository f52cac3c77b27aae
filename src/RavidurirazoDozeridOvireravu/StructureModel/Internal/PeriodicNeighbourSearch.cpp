// Periodic neighbour search with a cell list: translation boxes, binning of the atoms and queries.
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/PeriodicNeighbourSearch.hpp"

#include <algorithm>
#include <cmath>

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

namespace {

// Turns a search radius into per-axis reaches and translation boxes, and sorts atoms into a grid
// of bins over the unit cell so that queries visit just the bins near an atom. A box that breaks a
// limit is reported through its status, not thrown, and callers test it before listing
// translations or binning. Loading atoms empties the bin tables, so bin must run again before the
// next query. The bin tables are built by a counting sort, and the queries read them through the
// same bin counts and index order.
constexpr std::int64_t maximumBinsPerAxis = 1024;

}  // namespace

void TranslationBox::computeReach(const VovaRudeduz::LinearAlgebra::NumericalMatrix<double, 3, 3>& inverseLattice,
                                  double radius, double factor, double reach[3]) noexcept {
    for (std::size_t k = 0; k < 3; ++k) {
        // A fractional coordinate is the position times column k, so a displacement of length R
        // changes it by at most R times the column's length. With a cubic cell of edge 10 and R =
        // 5, the column length is 0.1 and the reach 0.5.
        const double columnLength =
            std::sqrt(inverseLattice(0, k) * inverseLattice(0, k) + inverseLattice(1, k) * inverseLattice(1, k) +
                      inverseLattice(2, k) * inverseLattice(2, k));
        reach[k] = factor * radius * columnLength;
    }
}

TranslationBox TranslationBox::compute(const VovaRudeduz::LinearAlgebra::NumericalVector<double, 3>& fractional,
                                       const double reach[3]) noexcept {
    TranslationBox box;
    for (std::size_t k = 0; k < 3; ++k) {
        const double lower = std::floor(fractional[k] - reach[k]);
        const double upper = std::floor(fractional[k] + reach[k]);
        // Must come before the range test: comparisons with NaN are false, so NaN would pass it
        // and reach the integer casts.
        if (!std::isfinite(lower) || !std::isfinite(upper)) {
            box.status = Status::notFinite;
            return box;
        }
        if (lower < -maximumComponent || upper > maximumComponent) {
            box.status = Status::componentOutOfRange;
            // The failing side is set just past the limit, at 16384 or -16384, without casting a
            // double that may not fit 32 bits. Later axes keep their zero bounds.
            box.lower[k] = lower < -maximumComponent ? -maximumComponent - 1 : 0;
            box.upper[k] = upper > maximumComponent ? maximumComponent + 1 : 0;
            return box;
        }
        box.lower[k] = static_cast<std::int32_t>(lower);
        box.upper[k] = static_cast<std::int32_t>(upper);
        // Coordinate 0.3 with reach 1.5 gives bounds -2 to 1, so a factor of 4. The product is
        // kept as a double because three full axes of 32767 would overflow 32 bits.
        box.size *= upper - lower + 1.0;
    }
    if (box.size > maximumSize) {
        box.status = Status::tooLarge;
    }
    return box;
}

std::vector<LatticeTranslation> TranslationBox::listTranslations() const {
    std::vector<LatticeTranslation> translations;
    // Needs a valid box: its size limit bounds this allocation, and its component limit makes the
    // 16-bit casts below lossless.
    translations.reserve(static_cast<std::size_t>(size));
    for (std::int32_t u = lower[0]; u <= upper[0]; ++u) {
        for (std::int32_t v = lower[1]; v <= upper[1]; ++v) {
            for (std::int32_t w = lower[2]; w <= upper[2]; ++w) {
                translations.emplace_back(static_cast<std::int16_t>(u), static_cast<std::int16_t>(v),
                                          static_cast<std::int16_t>(w));
            }
        }
    }
    return translations;
}

void PeriodicNeighbourSearch::setAtoms(const Matrix& newLattice, const Matrix& inverseLattice,
                                       std::span<const Vector> newPositions) {
    lattice = newLattice;
    positions.assign(newPositions.begin(), newPositions.end());
    fractionals.resize(positions.size());
    for (std::size_t j = 0; j < positions.size(); ++j) {
        fractionals[j] = positions[j] * inverseLattice;
    }
    // These tables index the previous atoms and would be stale; binCounts keeps its old values
    // until bin sets them.
    binStarts.clear();
    binAtoms.clear();
    shifts.clear();
    inHomeCell.clear();
    wrapped = false;
    binnedPositions.clear();
}

void PeriodicNeighbourSearch::setWrappedAtoms(const Matrix& newLattice, std::span<const Vector> newPositions,
                                              std::span<const Vector> newFractionals) {
    lattice = newLattice;
    positions.assign(newPositions.begin(), newPositions.end());
    fractionals.assign(newFractionals.begin(), newFractionals.end());
    binStarts.clear();
    binAtoms.clear();
    shifts.clear();
    inHomeCell.clear();
    wrapped = true;
    binnedPositions.clear();
}

void PeriodicNeighbourSearch::bin(const double reach[3], double binsPerReach, std::size_t binsPerAtom,
                                  std::size_t extraBins) {
    const std::size_t atomCount = positions.size();
    for (std::size_t k = 0; k < 3; ++k) {
        // Rounding down keeps bins at least reach / binsPerReach wide, unless the clamp raises the
        // count to one: reach 0.3 with one bin per reach gives 3 bins.
        const double perCell =
            reach[k] > 0.0 ? std::floor(binsPerReach / reach[k]) : static_cast<double>(maximumBinsPerAxis);
        binCounts[k] = static_cast<std::int64_t>(std::clamp(perCell, 1.0, static_cast<double>(maximumBinsPerAxis)));
    }
    const std::int64_t binLimit =
        std::max<std::int64_t>(8, static_cast<std::int64_t>(binsPerAtom * atomCount + extraBins));
    // Halves the first largest axis until the grid fits: 5, 5, 5 with a limit of 20 becomes 2, 5,
    // 5, then 2, 2, 5. Coarser bins add candidates but lose none, since queries derive their
    // windows from these counts.
    while (binCounts[0] * binCounts[1] * binCounts[2] > binLimit) {
        const std::size_t largest = static_cast<std::size_t>(std::max_element(binCounts, binCounts + 3) - binCounts);
        binCounts[largest] = std::max<std::int64_t>(1, binCounts[largest] / 2);
    }
    const std::size_t binTotal = static_cast<std::size_t>(binCounts[0] * binCounts[1] * binCounts[2]);

    shifts.resize(3 * atomCount);
    inHomeCell.resize(atomCount);
    std::vector<std::size_t> binOfAtom(atomCount);
    binStarts.assign(binTotal + 1, 0);
    for (std::size_t j = 0; j < atomCount; ++j) {
        std::int64_t bin[3];
        for (std::size_t k = 0; k < 3; ++k) {
            // Floor, not truncation, so that -0.3 becomes shift -1 and remainder 0.7.
            const double shift = std::floor(fractionals[j][k]);
            shifts[3 * j + k] = static_cast<std::int64_t>(shift);
            const double wrapped = fractionals[j][k] - shift;
            // A tiny negative coordinate can leave a remainder that rounds to 1.0; the clamp puts
            // it in the last bin instead of one past it.
            bin[k] = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(wrapped * binCounts[k])), 0,
                                              binCounts[k] - 1);
        }
        inHomeCell[j] = shifts[3 * j] == 0 && shifts[3 * j + 1] == 0 && shifts[3 * j + 2] == 0;
        binOfAtom[j] = static_cast<std::size_t>((bin[0] * binCounts[1] + bin[1]) * binCounts[2] + bin[2]);
        // Counted one place ahead, so that the running sum below turns counts 2, 0, 3 into starts
        // 0, 2, 2, 5.
        ++binStarts[binOfAtom[j] + 1];
    }
    for (std::size_t b = 0; b < binTotal; ++b) {
        binStarts[b + 1] += binStarts[b];
    }
    binAtoms.resize(atomCount);
    // A separate write cursor per bin, so that binStarts itself stays intact for the queries.
    std::vector<std::size_t> fill(binStarts.begin(), binStarts.end() - 1);
    // Ascending j keeps each bin in index order, which visitWrapped relies on when it skips
    // partners before firstPartner.
    for (std::size_t j = 0; j < atomCount; ++j) {
        binAtoms[fill[binOfAtom[j]]++] = static_cast<std::uint32_t>(j);
    }
    if (wrapped) {
        binnedPositions.resize(atomCount);
        for (std::size_t slot = 0; slot < atomCount; ++slot) {
            // Stored without a shift, which holds only because wrapped atoms have fractional
            // coordinates in [0, 1).
            binnedPositions[slot] = positions[binAtoms[slot]];
        }
    }
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
