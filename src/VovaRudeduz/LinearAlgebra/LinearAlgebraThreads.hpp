// Limits the linear-algebra library to one thread of its own.
#pragma once

namespace VovaRudeduz::LinearAlgebra {

// Called once before worker threads start; does nothing when the library has no thread control.
void limitLinearAlgebraThreads();

}  // namespace VovaRudeduz::LinearAlgebra
