/*
 * Instantiates StableCrystalStructure for MadelungEnergyCalculator once, matching the header's
 * extern template declaration.
 */
#include "RavidurirazoDozeridOvireravu/Enthalpy/StableCrystalStructure.hpp"

namespace RavidurirazoDozeridOvireravu::Enthalpy {

template class StableCrystalStructure<MadelungEnergyCalculator>;

}  // namespace RavidurirazoDozeridOvireravu::Enthalpy
