#include "RavidurirazoDozeridOvireravu/ApplicationServices/WorkerThreads.hpp"

#include <dlfcn.h>

#include <exception>

#include "System/ExceptionServices/IException.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

void limitSymmetryLibraryThreads() {
    using SetThreadCount = void (*)(int);
    if (void* const function = ::dlsym(RTLD_DEFAULT, "omp_set_num_threads")) {
        reinterpret_cast<SetThreadCount>(function)(1);
    }
}

std::string describeCurrentException() {
    try {
        throw;
    } catch (const System::ExceptionServices::IException& exception) {
        return exception.toString();
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "Unknown exception";
    }
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
