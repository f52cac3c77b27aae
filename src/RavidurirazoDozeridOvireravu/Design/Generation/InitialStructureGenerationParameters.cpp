/*
 * Reads the settings of initial structures from one block: the random-generation values first,
 * then the mode, whose text toGenerationMode translates. initialize resets both members before
 * reading, so no value of an earlier block survives in them.
 */
#include "RavidurirazoDozeridOvireravu/Design/Generation/InitialStructureGenerationParameters.hpp"

#include <string>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Generation {

void InitialStructureGenerationParameters::initialize(const System::IO::StreamReader& block) {
    generationMode = GenerationMode::RANDOM;
    randomStructureGenerationParameters = RandomStructureGenerationParameters();
    randomStructureGenerationParameters.initialize(block);
    std::string text;
    block.tryReadTextValue("Generation.Mode", text);
    generationMode = toGenerationMode(text);
}

InitialStructureGenerationParameters::GenerationMode InitialStructureGenerationParameters::toGenerationMode(
    std::string_view text) const {
    // The match is exact apart from these spellings: "rANDOM" or a trailing space throws.
    if (text.empty() || text == "RANDOM" || text == "Random" || text == "random") return GenerationMode::RANDOM;
    throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "toGenerationMode",
                                                                 "\"Generation.Mode\" is invalid.");
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Generation
