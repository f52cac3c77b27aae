#include "RavidurirazoDozeridOvireravu/ApplicationServices/WorkerThreads.hpp"

#include <exception>
#include <filesystem>
#include <ios>

#include "System/ExceptionServices/IException.hpp"
#include "System/IO/IOException.hpp"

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

bool isCurrentExceptionInputOutputFailure() {
    try {
        throw;
    } catch (const System::IO::IOException&) {
        return true;
    } catch (const std::filesystem::filesystem_error&) {
        return true;
    } catch (const std::ios_base::failure&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
