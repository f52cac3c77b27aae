/*
 * Stores the message in the std::runtime_error base and the class and method names in the
 * IException base; toString passes the message and the most derived type of the object to
 * buildReport.
 */
#include "System/ExceptionServices/RuntimeException.hpp"

#include "System/ExceptionServices/TypeName.hpp"

namespace System::ExceptionServices {

RuntimeException::RuntimeException(const std::type_info& thrower, std::string methodName, std::string message)
    : std::runtime_error(message), IException(getTypeName(thrower), std::move(methodName)) {}

RuntimeException::RuntimeException(std::string methodName, std::string message)
    : std::runtime_error(message), IException(std::string(), std::move(methodName)) {}

RuntimeException::RuntimeException(const std::type_info& thrower, std::string methodName)
    : std::runtime_error(""), IException(getTypeName(thrower), std::move(methodName)), hasMessage(false) {}

// hasMessage keeps its default of true here, even if original had no message.
RuntimeException::RuntimeException(const RuntimeException& original, std::string message)
    : std::runtime_error(message), IException(original) {}

std::string RuntimeException::getMessage() const {
    // what() is empty both for a missing message and for an empty one, so hasMessage decides.
    return hasMessage ? std::string(what()) : std::string("Unknown exception");
}

std::string RuntimeException::toString() const {
    return buildReport(getTypeName(typeid(*this)), hasMessage ? what() : nullptr);
}

}  // namespace System::ExceptionServices
