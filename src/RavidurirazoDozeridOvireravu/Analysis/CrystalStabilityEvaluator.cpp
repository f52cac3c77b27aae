/*
 * Defines the virtual destructor, the one member without an inline definition in the class.
 */
#include "RavidurirazoDozeridOvireravu/Analysis/CrystalStabilityEvaluator.hpp"

namespace RavidurirazoDozeridOvireravu::Analysis {

CrystalStabilityEvaluator::~CrystalStabilityEvaluator() = default;

}  // namespace RavidurirazoDozeridOvireravu::Analysis
