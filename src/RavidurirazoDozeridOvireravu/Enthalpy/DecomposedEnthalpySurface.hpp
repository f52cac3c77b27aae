// Collection of stable crystal structures with the analyzer and calculator that give their structures and energies.
#pragma once

#include <memory>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Enthalpy/MadelungEnergyCalculator.hpp"
#include "RavidurirazoDozeridOvireravu/Enthalpy/StableCrystalStructure.hpp"

namespace RavidurirazoDozeridOvireravu::Analysis {
class VoronoiCrystallographicAnalyzer;
}

namespace RavidurirazoDozeridOvireravu::Enthalpy {

// The analyzer is held behind a pointer so that this header does not include the analysis layer, whose
// stability evaluator includes this one. A move copies, so the analyzer is always there.
class DecomposedEnthalpySurface {
public:
    using Structure = StableCrystalStructure<MadelungEnergyCalculator>;

    // Default analyzer and calculator, no structures.
    DecomposedEnthalpySurface();
    DecomposedEnthalpySurface(const DecomposedEnthalpySurface& other);
    DecomposedEnthalpySurface& operator=(const DecomposedEnthalpySurface& other);
    virtual ~DecomposedEnthalpySurface();

    const Analysis::VoronoiCrystallographicAnalyzer& getCrystallographicAnalyzer() const {
        return *crystallographicAnalyzer;
    }
    const MadelungEnergyCalculator& getEnergyCalculator() const { return energyCalculator; }
    const std::vector<Structure>& getStableCrystalStructures() const { return stableCrystalStructures; }

private:
    std::unique_ptr<Analysis::VoronoiCrystallographicAnalyzer> crystallographicAnalyzer;
    MadelungEnergyCalculator energyCalculator;
    std::vector<Structure> stableCrystalStructures;
};

}  // namespace RavidurirazoDozeridOvireravu::Enthalpy
