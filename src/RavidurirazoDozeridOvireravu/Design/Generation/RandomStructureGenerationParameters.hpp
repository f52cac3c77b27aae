// Settings of random initial structures: packing fraction, lattice length ratio and angle range.
#pragma once

#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Generation {

// Angles in radians.
class RandomStructureGenerationParameters {
public:
    static constexpr double defaultInitialPackingFraction = 0.7;
    static constexpr double defaultMaximumLatticeLengthRatio = 3.0;
    static constexpr double defaultMaximumLatticeAngle = 2.0943951023931953;  // 120 degrees
    static constexpr double defaultMinimumLatticeAngle = 1.0471975511965976;  // 60 degrees

    RandomStructureGenerationParameters() = default;
    RandomStructureGenerationParameters(const RandomStructureGenerationParameters&) = default;
    RandomStructureGenerationParameters(RandomStructureGenerationParameters&&) noexcept = default;
    RandomStructureGenerationParameters& operator=(const RandomStructureGenerationParameters&) = default;
    RandomStructureGenerationParameters& operator=(RandomStructureGenerationParameters&&) noexcept = default;
    virtual ~RandomStructureGenerationParameters() = default;

    // Reads the block's four keys (angles in degrees); an absent or unreadable key gives its default.
    // Then validateParameters.
    void initialize(const System::IO::StreamReader& block);
    // Throws InvalidOperationException at the first value out of its range.
    void validateParameters() const;

    double getInitialPackingFraction() const { return initialPackingFraction; }
    double getMaximumLatticeLengthRatio() const { return maximumLatticeLengthRatio; }
    double getMaximumLatticeAngle() const { return maximumLatticeAngle; }
    double getMinimumLatticeAngle() const { return minimumLatticeAngle; }

private:
    double initialPackingFraction = defaultInitialPackingFraction;
    double maximumLatticeLengthRatio = defaultMaximumLatticeLengthRatio;
    double maximumLatticeAngle = defaultMaximumLatticeAngle;
    double minimumLatticeAngle = defaultMinimumLatticeAngle;
};

}  // namespace RavidurirazoDozeridOvireravu::Design::Generation
