/*
 * Gives a surface value semantics although its analyzer sits behind a unique_ptr: copying clones
 * the analyzer, so two surfaces never share one, while the calculator and structures are copied as
 * plain members.
 */
#include "RavidurirazoDozeridOvireravu/Enthalpy/DecomposedEnthalpySurface.hpp"

#include "RavidurirazoDozeridOvireravu/Analysis/VoronoiCrystallographicAnalyzer.hpp"

namespace RavidurirazoDozeridOvireravu::Enthalpy {

DecomposedEnthalpySurface::DecomposedEnthalpySurface()
    : crystallographicAnalyzer(std::make_unique<Analysis::VoronoiCrystallographicAnalyzer>()) {}

DecomposedEnthalpySurface::DecomposedEnthalpySurface(const DecomposedEnthalpySurface& other)
    : crystallographicAnalyzer(
          std::make_unique<Analysis::VoronoiCrystallographicAnalyzer>(*other.crystallographicAnalyzer)),
      energyCalculator(other.energyCalculator),
      stableCrystalStructures(other.stableCrystalStructures) {}

DecomposedEnthalpySurface& DecomposedEnthalpySurface::operator=(const DecomposedEnthalpySurface& other) {
    if (this != &other) {
        // Copies are made before a member changes, so a throw while copying leaves this surface as
        // it was.
        auto analyzer = std::make_unique<Analysis::VoronoiCrystallographicAnalyzer>(*other.crystallographicAnalyzer);
        auto calculator = other.energyCalculator;
        auto structures = other.stableCrystalStructures;
        crystallographicAnalyzer = std::move(analyzer);
        energyCalculator = std::move(calculator);
        stableCrystalStructures = std::move(structures);
    }
    return *this;
}

// Defined here because deleting the analyzer needs its complete type, which the header only
// forward-declares.
DecomposedEnthalpySurface::~DecomposedEnthalpySurface() = default;

}  // namespace RavidurirazoDozeridOvireravu::Enthalpy
