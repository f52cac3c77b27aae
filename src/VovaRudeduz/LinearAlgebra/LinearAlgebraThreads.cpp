/*
 * Sets OpenBLAS to one thread when TAVRIN_HAVE_OPENBLAS is defined; otherwise the function does
 * nothing.
 */
#include "VovaRudeduz/LinearAlgebra/LinearAlgebraThreads.hpp"

#ifdef TAVRIN_HAVE_OPENBLAS
extern "C" void openblas_set_num_threads(int);
#endif

namespace VovaRudeduz::LinearAlgebra {

void limitLinearAlgebraThreads() {
#ifdef TAVRIN_HAVE_OPENBLAS
    openblas_set_num_threads(1);
#endif
}

}  // namespace VovaRudeduz::LinearAlgebra
