/*
 * Stores the message in std::logic_error and the place of the throw in IException, then combines
 * both for the report.
 */
#include "System/ExceptionServices/LogicException.hpp"

#include "System/ExceptionServices/TypeName.hpp"

namespace System::ExceptionServices {

LogicException::LogicException(const std::type_info& thrower, std::string methodName, std::string message)
    : std::logic_error(message), IException(getTypeName(thrower), std::move(methodName)) {}

LogicException::LogicException(std::string methodName, std::string message)
    : std::logic_error(message), IException(std::string(), std::move(methodName)) {}

// what() is an empty string here, so the flag is what tells a missing message from an empty one.
LogicException::LogicException(const std::type_info& thrower, std::string methodName)
    : std::logic_error(""), IException(getTypeName(thrower), std::move(methodName)), hasMessage(false) {}

std::string LogicException::getMessage() const {
    return hasMessage ? std::string(what()) : std::string("Unknown exception");
}

std::string LogicException::toString() const {
    // typeid(*this) yields the run-time type, so a derived exception reports its own name.
    return buildReport(getTypeName(typeid(*this)), hasMessage ? what() : nullptr);
}

}  // namespace System::ExceptionServices
