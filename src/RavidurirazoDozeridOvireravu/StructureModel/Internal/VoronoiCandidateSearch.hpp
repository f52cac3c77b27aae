// Candidate neighbours closer than twice the bonding radius, found once per atom list with a cell list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/PeriodicNeighbourSearch.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

// Results equal those of the direct search over every translation of the box (reach 2R) and every atom:
// in-cell candidates in index order, translated candidates in box order (u, v, w ascending), then index.
// Each list is built for one cell, radius and set of positions; `matches` tells whether it still fits.
class VoronoiCandidateSearch {
public:
    using Vector = PeriodicNeighbourSearch::Vector;
    using Matrix = PeriodicNeighbourSearch::Matrix;

    // The candidate sphere has twice the bonding radius.
    static constexpr double reachFactor = 2.0;
    // Bounds of the expected candidates (atoms times the sphere of 2R over the cell volume): per atom,
    // since the face selection is quadratic in them, and in all, since every one is stored.
    static constexpr double maximumCandidatesPerAtom = 1.0e4;
    static constexpr double maximumCandidates = 5.0e7;

    // Forgets the lists.
    void invalidate() noexcept { built = false; }
    // True when the lists were built for this lattice, radius and these positions.
    template <typename Atoms>
    bool matches(const Matrix& lattice, double radius, const Atoms& atoms) const {
        const std::vector<Vector>& positions = search.getPositions();
        if (!built || radius != builtRadius || !(lattice == search.getLattice()) || atoms.size() != positions.size()) {
            return false;
        }
        for (std::size_t i = 0; i < positions.size(); ++i) {
            if (!(atoms[i].getPosition() == positions[i])) {
                return false;
            }
        }
        return true;
    }

    // Checks every box and the expected number of candidates; on failure returns false with the first
    // failing atom (0 for too many candidates) and its box, leaving the lists unbuilt. Positions and atoms
    // count at most 65535.
    bool build(const Matrix& lattice, double radius, std::span<const Vector> positions, std::size_t& failedAtom,
               TranslationBox& failedBox);

    std::span<const std::uint16_t> getNeighbourIndices(std::size_t atom) const {
        return std::span<const std::uint16_t>(inCell.data() + inCellOffsets[atom],
                                              inCellOffsets[atom + 1] - inCellOffsets[atom]);
    }
    std::span<const TranslatedAtomIndex> getTranslatedNeighbours(std::size_t atom) const {
        return std::span<const TranslatedAtomIndex>(translated.data() + translatedOffsets[atom],
                                                    translatedOffsets[atom + 1] - translatedOffsets[atom]);
    }
    const std::vector<Vector>& getPositions() const { return search.getPositions(); }
    const Matrix& getLattice() const { return search.getLattice(); }

private:
    bool built = false;
    double builtRadius = 0.0;
    PeriodicNeighbourSearch search;
    std::vector<std::size_t> inCellOffsets;
    std::vector<std::uint16_t> inCell;
    std::vector<std::size_t> translatedOffsets;
    std::vector<TranslatedAtomIndex> translated;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
