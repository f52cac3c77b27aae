// Candidate neighbours closer than twice the bonding radius, found once per atom list with a cell list.
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/VoronoiCandidateSearch.hpp"

#include <algorithm>
#include <cmath>

#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/VoronoiPerpendicularBisector.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

// Rebuilds the candidate lists in two phases: it first checks each atom's translation box and the
// expected number of candidates, then bins the atoms and queries them one by one. Hits of all
// atoms go into two flat arrays, one for the home cell and one for translated images, with offset
// arrays marking where each atom's slice begins. The lists count as built only once the last atom
// is done.
bool VoronoiCandidateSearch::build(const Matrix& lattice, double radius, std::span<const Vector> positions,
                                   std::size_t& failedAtom, TranslationBox& failedBox) {
    // Cleared before the search takes the new atoms, so after an early return matches cannot
    // accept the old lists.
    built = false;
    const std::size_t atomCount = positions.size();
    const Matrix inverseLattice = VovaRudeduz::LinearAlgebra::inverse(lattice);
    search.setAtoms(lattice, inverseLattice, positions);
    double reach[3];
    TranslationBox::computeReach(inverseLattice, radius, reachFactor, reach);

    for (std::size_t j = 0; j < atomCount; ++j) {
        const TranslationBox box = search.computeBox(j, reach);
        if (box.status != TranslationBox::Status::valid) {
            failedAtom = j;
            failedBox = box;
            return false;
        }
    }

    // A cell far too small for its atoms passes the box checks with a few atoms but would still
    // yield a huge number of candidates.
    if (atomCount > 0) {
        const double sphere = 4.0 / 3.0 * 3.14159265358979323846 * std::pow(reachFactor * radius, 3);
        // Density times sphere volume: 100 atoms in a volume of 1000 with radius 1.5 give a sphere
        // of 113.1 and about 11.3 candidates per atom. The determinant is negative for a
        // left-handed lattice, hence fabs.
        const double perAtom =
            static_cast<double>(atomCount) * sphere / std::fabs(VovaRudeduz::LinearAlgebra::determinant(lattice));
        // Negated so that NaN is refused as well. Up to 5000 atoms the per-atom bound is the
        // tighter one, beyond that the total.
        if (!(perAtom <= maximumCandidatesPerAtom) ||
            !(perAtom * static_cast<double>(atomCount) <= maximumCandidates)) {
            failedAtom = 0;
            failedBox = search.computeBox(0, reach);
            failedBox.status = TranslationBox::Status::tooManyCandidates;
            failedBox.candidatesPerAtom = perAtom;
            return false;
        }
    }

    search.bin(reach);
    // Atom i owns the entries from offset i up to offset i + 1; equal offsets mean it has no
    // candidates.
    inCellOffsets.assign(atomCount + 1, 0);
    translatedOffsets.assign(atomCount + 1, 0);
    inCell.clear();
    translated.clear();
    // Candidates as near as the cut-off within the tie tolerance are left out alike for every atom.
    const double cutoffSquared =
        (reachFactor * radius) * (reachFactor * radius) * (1.0 - relativeSquaredDistanceTolerance);
    for (std::size_t i = 0; i < atomCount; ++i) {
        const std::size_t inCellStart = inCell.size();
        const std::size_t translatedStart = translated.size();
        search.query(i, search.computeBox(i, reach), reach, cutoffSquared,
                     [&](std::uint32_t j, const LatticeTranslation& translation, double) {
                         if (translation.isZero()) {
                             // The narrowing keeps the index intact only because the atom count is
                             // at most 65535.
                             inCell.push_back(static_cast<std::uint16_t>(j));
                         } else {
                             translated.emplace_back(static_cast<std::uint16_t>(j), translation);
                         }
                     });
        // Only the slice just appended is sorted, so the slices of earlier atoms stay as they are.
        std::sort(inCell.begin() + static_cast<std::ptrdiff_t>(inCellStart), inCell.end());
        std::sort(translated.begin() + static_cast<std::ptrdiff_t>(translatedStart), translated.end(),
                  [](const TranslatedAtomIndex& left, const TranslatedAtomIndex& right) {
                      // Translation decides before index: index 7 at (0, 0, 1) comes before index
                      // 2 at (0, 1, 0).
                      if (left.translation != right.translation) {
                          return left.translation < right.translation;
                      }
                      return left.index < right.index;
                  });
        inCellOffsets[i + 1] = inCell.size();
        translatedOffsets[i + 1] = translated.size();
    }
    builtRadius = radius;
    built = true;
    return true;
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
