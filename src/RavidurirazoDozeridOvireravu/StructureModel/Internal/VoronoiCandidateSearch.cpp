// Candidate neighbours closer than twice the bonding radius, found once per atom list with a cell list.
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/VoronoiCandidateSearch.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/VoronoiPerpendicularBisector.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

namespace {

// Widening of the searched window (fractional units): covers rounding of the fractional coordinates.
constexpr double windowMargin = 1.0e-9;
constexpr std::int64_t maximumBinsPerAxis = 1024;

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    if ((value % divisor != 0) && (value < 0)) {
        --quotient;
    }
    return quotient;
}

}  // namespace

void VoronoiCandidateSearch::computeReach(const Matrix& inverseLattice, double radius, double reach[3]) noexcept {
    for (std::size_t k = 0; k < 3; ++k) {
        const double columnLength =
            std::sqrt(inverseLattice(0, k) * inverseLattice(0, k) + inverseLattice(1, k) * inverseLattice(1, k) +
                      inverseLattice(2, k) * inverseLattice(2, k));
        reach[k] = 2.0 * radius * columnLength;
    }
}

TranslationBox VoronoiCandidateSearch::computeBox(const Vector& fractional, const double reach[3]) noexcept {
    TranslationBox box;
    for (std::size_t k = 0; k < 3; ++k) {
        const double lower = std::floor(fractional[k] - reach[k]);
        const double upper = std::floor(fractional[k] + reach[k]);
        if (!std::isfinite(lower) || !std::isfinite(upper)) {
            box.status = TranslationBox::Status::notFinite;
            return box;
        }
        if (lower < -maximumTranslationComponent || upper > maximumTranslationComponent) {
            box.status = TranslationBox::Status::componentOutOfRange;
            box.lower[k] = lower < -maximumTranslationComponent ? -maximumTranslationComponent - 1 : 0;
            box.upper[k] = upper > maximumTranslationComponent ? maximumTranslationComponent + 1 : 0;
            return box;
        }
        box.lower[k] = static_cast<std::int32_t>(lower);
        box.upper[k] = static_cast<std::int32_t>(upper);
        box.size *= upper - lower + 1.0;
    }
    if (box.size > maximumBoxSize) {
        box.status = TranslationBox::Status::tooLarge;
    }
    return box;
}

VoronoiCandidateSearch::Vector VoronoiCandidateSearch::imageOffset(const Matrix& lattice, const Vector& from,
                                                                   const Vector& to,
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

bool VoronoiCandidateSearch::build(const Matrix& lattice, double radius, std::vector<Vector> newPositions,
                                   std::size_t& failedAtom, TranslationBox& failedBox) {
    built = false;
    positions = std::move(newPositions);
    const std::size_t atomCount = positions.size();
    const Matrix inverseLattice = VovaRudeduz::LinearAlgebra::inverse(lattice);
    double reach[3];
    computeReach(inverseLattice, radius, reach);

    std::vector<Vector> fractionals(atomCount);
    for (std::size_t j = 0; j < atomCount; ++j) {
        fractionals[j] = positions[j] * inverseLattice;
        const TranslationBox box = computeBox(fractionals[j], reach);
        if (box.status != TranslationBox::Status::valid) {
            failedAtom = j;
            failedBox = box;
            return false;
        }
    }

    // A cell far too small for its atoms passes the box checks with a few atoms but would still
    // yield a huge number of candidates.
    if (atomCount > 0) {
        const double sphere = 4.0 / 3.0 * 3.14159265358979323846 * std::pow(2.0 * radius, 3);
        const double perAtom =
            static_cast<double>(atomCount) * sphere / std::fabs(VovaRudeduz::LinearAlgebra::determinant(lattice));
        if (!(perAtom <= maximumCandidatesPerAtom) || !(perAtom * static_cast<double>(atomCount) <= maximumCandidates)) {
            failedAtom = 0;
            failedBox = computeBox(fractionals[0], reach);
            failedBox.status = TranslationBox::Status::tooManyCandidates;
            failedBox.candidatesPerAtom = perAtom;
            return false;
        }
    }

    // Bins: about one per 2R along each axis, no more in total than about twice the atoms.
    std::int64_t binCounts[3];
    for (std::size_t k = 0; k < 3; ++k) {
        const double perCell = reach[k] > 0.0 ? std::floor(1.0 / reach[k]) : static_cast<double>(maximumBinsPerAxis);
        binCounts[k] = static_cast<std::int64_t>(std::clamp(perCell, 1.0, static_cast<double>(maximumBinsPerAxis)));
    }
    const std::int64_t binLimit = std::max<std::int64_t>(8, 2 * static_cast<std::int64_t>(atomCount));
    while (binCounts[0] * binCounts[1] * binCounts[2] > binLimit) {
        const std::size_t largest = static_cast<std::size_t>(
            std::max_element(binCounts, binCounts + 3) - binCounts);
        binCounts[largest] = std::max<std::int64_t>(1, binCounts[largest] / 2);
    }
    const std::size_t binTotal = static_cast<std::size_t>(binCounts[0] * binCounts[1] * binCounts[2]);

    // Each atom: its cell shift s (fractional = wrapped + s) and its bin; atoms sorted by bin, then index.
    std::vector<std::int64_t> shifts(3 * atomCount);
    std::vector<std::size_t> binOfAtom(atomCount);
    std::vector<std::size_t> binStarts(binTotal + 1, 0);
    for (std::size_t j = 0; j < atomCount; ++j) {
        std::int64_t bin[3];
        for (std::size_t k = 0; k < 3; ++k) {
            const double shift = std::floor(fractionals[j][k]);
            shifts[3 * j + k] = static_cast<std::int64_t>(shift);
            const double wrapped = fractionals[j][k] - shift;
            bin[k] = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(wrapped * binCounts[k])), 0,
                                              binCounts[k] - 1);
        }
        binOfAtom[j] = static_cast<std::size_t>((bin[0] * binCounts[1] + bin[1]) * binCounts[2] + bin[2]);
        ++binStarts[binOfAtom[j] + 1];
    }
    for (std::size_t b = 0; b < binTotal; ++b) {
        binStarts[b + 1] += binStarts[b];
    }
    std::vector<std::uint16_t> binAtoms(atomCount);
    {
        std::vector<std::size_t> fill(binStarts.begin(), binStarts.end() - 1);
        for (std::size_t j = 0; j < atomCount; ++j) {
            binAtoms[fill[binOfAtom[j]]++] = static_cast<std::uint16_t>(j);
        }
    }

    inCellOffsets.assign(atomCount + 1, 0);
    translatedOffsets.assign(atomCount + 1, 0);
    inCell.clear();
    translated.clear();
    const double cutoffSquared = (2.0 * radius) * (2.0 * radius);
    std::vector<std::uint16_t> atomInCell;
    std::vector<TranslatedAtomIndex> atomTranslated;
    for (std::size_t i = 0; i < atomCount; ++i) {
        atomInCell.clear();
        atomTranslated.clear();
        const Vector& fractional = fractionals[i];
        const TranslationBox box = computeBox(fractional, reach);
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
                    const std::size_t bin =
                        static_cast<std::size_t>((bin0 * binCounts[1] + bin1) * binCounts[2] + bin2);
                    for (std::size_t slot = binStarts[bin]; slot < binStarts[bin + 1]; ++slot) {
                        const std::uint16_t j = binAtoms[slot];
                        const std::int64_t u = cell0 - shifts[3 * j];
                        const std::int64_t v = cell1 - shifts[3 * j + 1];
                        const std::int64_t w = cell2 - shifts[3 * j + 2];
                        const bool home = u == 0 && v == 0 && w == 0;
                        if (home ? j == i : !box.contains(u, v, w)) {
                            continue;
                        }
                        const LatticeTranslation translation(static_cast<std::int16_t>(u),
                                                             static_cast<std::int16_t>(v),
                                                             static_cast<std::int16_t>(w));
                        const Vector offset = imageOffset(lattice, positions[i], positions[j], translation);
                        if (isClearlyShorter(VovaRudeduz::LinearAlgebra::squaredNorm(offset), cutoffSquared)) {
                            if (home) {
                                atomInCell.push_back(j);
                            } else {
                                atomTranslated.emplace_back(j, translation);
                            }
                        }
                    }
                }
            }
        }
        std::sort(atomInCell.begin(), atomInCell.end());
        std::sort(atomTranslated.begin(), atomTranslated.end(),
                  [](const TranslatedAtomIndex& left, const TranslatedAtomIndex& right) {
                      if (left.translation != right.translation) {
                          return left.translation < right.translation;
                      }
                      return left.index < right.index;
                  });
        inCell.insert(inCell.end(), atomInCell.begin(), atomInCell.end());
        translated.insert(translated.end(), atomTranslated.begin(), atomTranslated.end());
        inCellOffsets[i + 1] = inCell.size();
        translatedOffsets[i + 1] = translated.size();
    }
    builtLattice = lattice;
    builtRadius = radius;
    built = true;
    return true;
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
