// Atom moved by the relaxations: position, accumulated force and its three radii.
#pragma once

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
        : position(position), covalentRadius(covalentRadius), ionicRadius(ionicRadius),
          ionicRepulsionRadius(ionicRepulsionRadius) {}

    const Vector& getPosition() const noexcept { return position; }
    void setPosition(const Vector& value) noexcept { position = value; }

    // Moves the atom by its force, clamped to the given length, and clears the force.
    void displace(double maximumLength) noexcept;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
