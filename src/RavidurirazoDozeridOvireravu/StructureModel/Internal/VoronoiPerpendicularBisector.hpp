// Plane halfway between an atom and one candidate neighbour.
#pragma once

#include <cstdint>

#include "RavidurirazoDozeridOvireravu/StructureModel/LatticeTranslation.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

// Squared distances within this share of each other count as equal in every neighbour decision, so that
// round-off cannot decide differently for symmetry-equivalent atoms.
inline constexpr double relativeSquaredDistanceTolerance = 1e-9;

// True when the squared distance is shorter than the other by more than the tolerance.
inline bool isClearlyShorter(double squaredDistance, double otherSquaredDistance) noexcept {
    return squaredDistance < otherSquaredDistance * (1.0 - relativeSquaredDistanceTolerance);
}

class VoronoiPerpendicularBisector {
public:
    using Vector = VovaRudeduz::LinearAlgebra::NumericalVector<double, 3>;

    VoronoiPerpendicularBisector() = default;
    VoronoiPerpendicularBisector(std::uint16_t atomIndex, std::uint16_t neighbourIndex,
                                 const LatticeTranslation& translation, const Vector& atomPosition,
                                 const Vector& neighbourPosition)
        : atomIndex(atomIndex),
          neighbourIndex(neighbourIndex),
          translation(translation),
          atomPosition(atomPosition),
          neighbourPosition(neighbourPosition) {}
    VoronoiPerpendicularBisector(const VoronoiPerpendicularBisector&) = default;
    VoronoiPerpendicularBisector(VoronoiPerpendicularBisector&&) noexcept = default;
    VoronoiPerpendicularBisector& operator=(const VoronoiPerpendicularBisector&) = default;
    VoronoiPerpendicularBisector& operator=(VoronoiPerpendicularBisector&&) noexcept = default;
    virtual ~VoronoiPerpendicularBisector() = default;

    std::uint16_t getAtomIndex() const { return atomIndex; }
    std::uint16_t getNeighbourIndex() const { return neighbourIndex; }
    const LatticeTranslation& getTranslation() const { return translation; }
    // A: the atom.
    const Vector& getAtomPosition() const { return atomPosition; }
    // N: the neighbour's image.
    const Vector& getNeighbourPosition() const { return neighbourPosition; }

    // M = (A + N) / 2.
    Vector getMidpoint() const { return (atomPosition + neighbourPosition) * 0.5; }
    // n = (N - A) / |N - A|, pointing away from the atom.
    Vector getNormal() const;
    // |N - A|^2.
    double getSquaredDistance() const;

private:
    std::uint16_t atomIndex = 0;
    std::uint16_t neighbourIndex = 0;
    LatticeTranslation translation;
    Vector atomPosition;
    Vector neighbourPosition;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
