#include "RavidurirazoDozeridOvireravu/Enthalpy/DecomposedEnthalpySurface.hpp"

namespace RavidurirazoDozeridOvireravu::Enthalpy {

DecomposedEnthalpySurface::~DecomposedEnthalpySurface() = default;

}  // namespace RavidurirazoDozeridOvireravu::Enthalpy
