#include "RavidurirazoDozeridOvireravu/ApplicationServices/WorkerThreads.hpp"

#include <exception>

#include "System/ExceptionServices/IException.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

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
