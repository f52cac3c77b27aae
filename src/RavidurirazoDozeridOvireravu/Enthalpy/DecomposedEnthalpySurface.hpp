// Collection of stable crystal structures with the analyzer and calculator that give their structures and energies.
#pragma once

#include <vector>

#include "RavidurirazoDozeridOvireravu/Analysis/VoronoiCrystallographicAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/Enthalpy/MadelungEnergyCalculator.hpp"
#include "RavidurirazoDozeridOvireravu/Enthalpy/StableCrystalStructure.hpp"

namespace RavidurirazoDozeridOvireravu::Enthalpy {

class DecomposedEnthalpySurface {
public:
    using Structure = StableCrystalStructure<MadelungEnergyCalculator>;

    // Default analyzer and calculator, no structures.
    DecomposedEnthalpySurface() = default;
    DecomposedEnthalpySurface(const DecomposedEnthalpySurface&) = default;
    DecomposedEnthalpySurface(DecomposedEnthalpySurface&&) noexcept = default;
    DecomposedEnthalpySurface& operator=(const DecomposedEnthalpySurface&) = default;
    DecomposedEnthalpySurface& operator=(DecomposedEnthalpySurface&&) noexcept = default;
    virtual ~DecomposedEnthalpySurface();

    const Analysis::VoronoiCrystallographicAnalyzer& getCrystallographicAnalyzer() const {
        return crystallographicAnalyzer;
    }
    const MadelungEnergyCalculator& getEnergyCalculator() const { return energyCalculator; }
    const std::vector<Structure>& getStableCrystalStructures() const { return stableCrystalStructures; }

private:
    Analysis::VoronoiCrystallographicAnalyzer crystallographicAnalyzer;
    MadelungEnergyCalculator energyCalculator;
    std::vector<Structure> stableCrystalStructures;
};

}  // namespace RavidurirazoDozeridOvireravu::Enthalpy
