// Candidate neighbours closer than twice the bonding radius, found once per atom list with a cell list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/LatticeTranslation.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalMatrix.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

// The translation box of one atom: per axis k, from floor(f_k - 2R c_k) to floor(f_k + 2R c_k).
struct TranslationBox {
    enum class Status { valid, notFinite, componentOutOfRange, tooLarge, tooManyCandidates };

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
};

// Results equal those of the direct search over every translation of the box and every atom:
// in-cell candidates in index order, translated candidates in box order (u, v, w ascending), then index.
// Each list is built for one cell, radius and set of positions; `matches` tells whether it still fits.
class VoronoiCandidateSearch {
public:
    using Vector = VovaRudeduz::LinearAlgebra::NumericalVector<double, 3>;
    using Matrix = VovaRudeduz::LinearAlgebra::NumericalMatrix<double, 3, 3>;

    // Bounds of every box: no component beyond +-16383 (so that differences and opposites of two
    // translations stay within 16 bits) and at most 10^6 translations.
    static constexpr std::int32_t maximumTranslationComponent = 16383;
    static constexpr double maximumBoxSize = 1.0e6;
    // Bounds of the expected candidates (atoms times the sphere of 2R over the cell volume): per atom,
    // since the face selection is quadratic in them, and in all, since every one is stored.
    static constexpr double maximumCandidatesPerAtom = 1.0e4;
    static constexpr double maximumCandidates = 5.0e7;

    // reach_k = 2R |column k of the inverse lattice matrix|.
    static void computeReach(const Matrix& inverseLattice, double radius, double reach[3]) noexcept;
    static TranslationBox computeBox(const Vector& fractional, const double reach[3]) noexcept;
    // x_j + u a + v b + w c - x_i, with a, b, c the rows of the lattice matrix.
    static Vector imageOffset(const Matrix& lattice, const Vector& from, const Vector& to,
                              const LatticeTranslation& translation) noexcept;

    // Forgets the lists.
    void invalidate() noexcept { built = false; }
    // True when the lists were built for this lattice, radius and these positions.
    template <typename Atoms>
    bool matches(const Matrix& lattice, double radius, const Atoms& atoms) const {
        if (!built || radius != builtRadius || !(lattice == builtLattice) || atoms.size() != positions.size()) {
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
    // failing atom (0 for too many candidates) and its box, leaving the lists unbuilt. Positions and atoms count at most 65535.
    bool build(const Matrix& lattice, double radius, std::vector<Vector> positions, std::size_t& failedAtom,
               TranslationBox& failedBox);

    std::span<const std::uint16_t> getNeighbourIndices(std::size_t atom) const {
        return std::span<const std::uint16_t>(inCell.data() + inCellOffsets[atom],
                                              inCellOffsets[atom + 1] - inCellOffsets[atom]);
    }
    std::span<const TranslatedAtomIndex> getTranslatedNeighbours(std::size_t atom) const {
        return std::span<const TranslatedAtomIndex>(translated.data() + translatedOffsets[atom],
                                                    translatedOffsets[atom + 1] - translatedOffsets[atom]);
    }
    const std::vector<Vector>& getPositions() const { return positions; }
    const Matrix& getLattice() const { return builtLattice; }

private:
    bool built = false;
    Matrix builtLattice;
    double builtRadius = 0.0;
    std::vector<Vector> positions;
    std::vector<std::size_t> inCellOffsets;
    std::vector<std::uint16_t> inCell;
    std::vector<std::size_t> translatedOffsets;
    std::vector<TranslatedAtomIndex> translated;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
