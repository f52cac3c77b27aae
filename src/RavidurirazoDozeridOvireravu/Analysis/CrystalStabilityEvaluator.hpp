// Evaluator of crystal stability: a Madelung energy calculator and an enthalpy surface.
#pragma once

#include "RavidurirazoDozeridOvireravu/Enthalpy/DecomposedEnthalpySurface.hpp"
#include "RavidurirazoDozeridOvireravu/Enthalpy/MadelungEnergyCalculator.hpp"

namespace RavidurirazoDozeridOvireravu::Analysis {

// Holds both parts by value, so copying or moving an evaluator does the same to them. It computes
// nothing itself; callers work through the two getters.
class CrystalStabilityEvaluator {
public:
    CrystalStabilityEvaluator() = default;
    CrystalStabilityEvaluator(const CrystalStabilityEvaluator&) = default;
    CrystalStabilityEvaluator(CrystalStabilityEvaluator&&) noexcept = default;
    CrystalStabilityEvaluator& operator=(const CrystalStabilityEvaluator&) = default;
    CrystalStabilityEvaluator& operator=(CrystalStabilityEvaluator&&) noexcept = default;
    // Virtual, so that derived evaluators can be destroyed through a base pointer. Declaring it
    // would suppress the implicit moves, which are therefore defaulted explicitly above.
    virtual ~CrystalStabilityEvaluator();

    // The returned references are valid only as long as this evaluator exists.
    const Enthalpy::MadelungEnergyCalculator& getEnergyCalculator() const { return energyCalculator; }
    const Enthalpy::DecomposedEnthalpySurface& getEnthalpySurface() const { return enthalpySurface; }

private:
    Enthalpy::MadelungEnergyCalculator energyCalculator;
    Enthalpy::DecomposedEnthalpySurface enthalpySurface;
};

}  // namespace RavidurirazoDozeridOvireravu::Analysis
