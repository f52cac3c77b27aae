// Settings of initial structures: the generation mode and its random-generation values.
#pragma once

#include <string_view>

#include "RavidurirazoDozeridOvireravu/Design/Generation/RandomStructureGenerationParameters.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Generation {

class InitialStructureGenerationParameters {
public:
    enum class GenerationMode { RANDOM };

    InitialStructureGenerationParameters() = default;
    InitialStructureGenerationParameters(const InitialStructureGenerationParameters&) = default;
    InitialStructureGenerationParameters(InitialStructureGenerationParameters&&) noexcept = default;
    InitialStructureGenerationParameters& operator=(const InitialStructureGenerationParameters&) = default;
    InitialStructureGenerationParameters& operator=(InitialStructureGenerationParameters&&) noexcept = default;
    virtual ~InitialStructureGenerationParameters() = default;

    // Reads the random-generation values, then "Generation.Mode" (absent or empty: RANDOM).
    void initialize(const System::IO::StreamReader& block);
    // "RANDOM", "Random", "random" and the empty text give RANDOM; anything else throws
    // ArgumentOutOfRangeException.
    GenerationMode toGenerationMode(std::string_view text) const;

    GenerationMode getGenerationMode() const { return generationMode; }
    const RandomStructureGenerationParameters& getRandomStructureGenerationParameters() const {
        return randomStructureGenerationParameters;
    }

private:
    GenerationMode generationMode = GenerationMode::RANDOM;
    RandomStructureGenerationParameters randomStructureGenerationParameters;
};

}  // namespace RavidurirazoDozeridOvireravu::Design::Generation
