/*
 * Fills the packing fraction, the length ratio and the angle bounds from a block and checks them
 * together. initialize restores the defaults, overwrites those whose keys can be read and ends in
 * validateParameters, so the checks see the final mixture of given and default values.
 */
#include "RavidurirazoDozeridOvireravu/Design/Generation/RandomStructureGenerationParameters.hpp"

#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/Units.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Generation {

using System::Units::degreesToRadians;

namespace {

// Pi, the upper limit of both angle bounds in radians.
constexpr double straightAngle = 3.141592653589793;

}  // namespace

void RandomStructureGenerationParameters::initialize(const System::IO::StreamReader& block) {
    *this = RandomStructureGenerationParameters();
    block.tryReadRealValue("Initial.Packing.Fraction", initialPackingFraction);
    block.tryReadRealValue("Maximum.Lattice.Length.Ratio", maximumLatticeLengthRatio);
    double angle = 0.0;
    // Converted only after a successful read, because the default is already in radians; 90 in the
    // block becomes about 1.5708.
    if (block.tryReadRealValue("Maximum.Lattice.Angle", angle)) maximumLatticeAngle = degreesToRadians(angle);
    if (block.tryReadRealValue("Minimum.Lattice.Angle", angle)) minimumLatticeAngle = degreesToRadians(angle);
    validateParameters();
}

void RandomStructureGenerationParameters::validateParameters() const {
    const auto fail = [this](const char* message) {
        throw System::ExceptionServices::InvalidOperationException(typeid(*this), "validateParameters", message);
    };
    if (initialPackingFraction <= 0.0) fail("Initial.Packing.Fraction is not more than zero.");
    if (initialPackingFraction >= 1.0) fail("Initial.Packing.Fraction is not less than one.");
    if (maximumLatticeLengthRatio < 1.0) fail("Maximum.Initial.Lattice.Length.Ratio is less than one.");
    if (maximumLatticeAngle < 0.0) fail("Maximum.Initial.Lattice.Angle is less than zero.");
    if (maximumLatticeAngle > straightAngle) fail("Maximum.Initial.Lattice.Angle is more than 180 degree.");
    if (minimumLatticeAngle < 0.0) fail("Minimum.Initial.Lattice.Angle is less than zero.");
    if (minimumLatticeAngle > straightAngle) fail("Minimum.Initial.Lattice.Angle is more than 180 degree.");
    // Equal bounds pass and fix the angle. A block that gives only a minimum of 130 degrees fails
    // here, since the maximum stays at its default of 120.
    if (maximumLatticeAngle < minimumLatticeAngle) {
        fail("Maximum.Initial.Lattice.Angle is less than Minimum.Initial.Lattice.Angle.");
    }
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Generation
