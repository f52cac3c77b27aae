// Atom moved by the relaxations: position, accumulated force and its three radii.
#pragma once

#include <cmath>

#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/AtomicRadius.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

struct AlgebraicAtom {
    using Vector = VovaRudeduz::LinearAlgebra::NumericalVector<double, 3>;

    Vector position{};
    Vector force{};
    Constraints::CovalentRadius covalentRadius;
    Constraints::IonicRadius ionicRadius;
    Constraints::IonicRepulsionRadius ionicRepulsionRadius;

    AlgebraicAtom() = default;
    AlgebraicAtom(const Vector& position, const Constraints::CovalentRadius& covalentRadius,
                  const Constraints::IonicRadius& ionicRadius,
                  const Constraints::IonicRepulsionRadius& ionicRepulsionRadius)
        : position(position),
          covalentRadius(covalentRadius),
          ionicRadius(ionicRadius),
          ionicRepulsionRadius(ionicRepulsionRadius) {}

    const Vector& getPosition() const noexcept { return position; }
    void setPosition(const Vector& value) noexcept { position = value; }

    // Moves the atom by its force, clamped to the given length, and clears the force.
    void displace(double maximumLength) noexcept;
    // The same step on a position and force held elsewhere (the relaxations keep them contiguous).
    static void displace(Vector& position, Vector& force, double maximumLength) noexcept {
        const double squaredLength = VovaRudeduz::LinearAlgebra::squaredNorm(force);
        if (squaredLength > maximumLength * maximumLength) {
            force *= maximumLength / std::sqrt(squaredLength);
        }
        position += force;
        force = Vector{};
    }
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
