// Random start structures: a random lattice of the target volume and the atoms of a composition.
#pragma once

#include <cstdint>
#include <random>

#include "RavidurirazoDozeridOvireravu/Design/Generation/RandomStructureGenerationParameters.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtomicSpecies.hpp"
#include "RoviVuzarod/Generic/ChemicalComposition.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {
class BooleanCrystalStructure;
}

namespace RavidurirazoDozeridOvireravu::Design::Generation {

// Every generate draws 10 + 6·N outputs of its engine (N atoms): two per number, the lengths of b and c,
// the angles alpha, beta and gamma, then x, y and z of every atom, species by species in the
// composition's order. A copy continues the engine's sequence independently of the original.
class RandomStructureGenerator {
public:
    using Composition = RoviVuzarod::Generic::ChemicalComposition<StructureModel::BooleanAtomicSpecies>;

    // A uniform distribution over [lower, upper) drawn from 53 bits of two engine outputs.
    struct UniformRealRange {
        double lower = 0.0;
        double upper = 1.0;

        double operator()(std::mt19937& engine) const;
    };

    // Default generation values; the engine seeded from the process-wide seed source.
    RandomStructureGenerator();
    RandomStructureGenerator(const RandomStructureGenerator&) = default;
    RandomStructureGenerator(RandomStructureGenerator&&) noexcept = default;
    RandomStructureGenerator& operator=(const RandomStructureGenerator&) = default;
    RandomStructureGenerator& operator=(RandomStructureGenerator&&) noexcept = default;
    virtual ~RandomStructureGenerator() = default;

    // Copies the values; lengths of b and c are then drawn from [1, maximum ratio) times the length of a,
    // angles from [minimum angle, maximum angle).
    void setGenerationParameters(const RandomStructureGenerationParameters& parameters);
    void setComposition(const Composition& composition);
    // Volume of every generated cell, bohr³.
    void setTargetVolume(double volume);

    // Replaces the structure's cell and atoms (which clears its constraints). A cell that the drawn angles
    // cannot form, or that is not finite or has no positive volume, throws InvalidOperationException
    // "Unit cell is infeasible." after every number of the structure has been drawn; the structure is
    // then left as it was.
    void generate(StructureModel::BooleanCrystalStructure& structure);

    const RandomStructureGenerationParameters& getGenerationParameters() const { return generationParameters; }
    const Composition& getComposition() const { return composition; }
    double getTargetVolume() const { return targetVolume; }
    const UniformRealRange& getLengthDistribution() const { return lengthDistribution; }
    const UniformRealRange& getAngleDistribution() const { return angleDistribution; }

private:
    RandomStructureGenerationParameters generationParameters;
    Composition composition;
    std::mt19937 engine;
    UniformRealRange lengthDistribution;
    UniformRealRange angleDistribution;
    UniformRealRange fractionDistribution;
    double targetVolume = 1.0;
};

}  // namespace RavidurirazoDozeridOvireravu::Design::Generation
