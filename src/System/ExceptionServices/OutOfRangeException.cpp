/*
 * Gives range failures the same reporting as the logic failures, but with std::out_of_range
 * holding the message text.
 */
#include "System/ExceptionServices/OutOfRangeException.hpp"

#include "System/ExceptionServices/TypeName.hpp"

namespace System::ExceptionServices {

OutOfRangeException::OutOfRangeException(const std::type_info& thrower, std::string methodName, std::string message)
    : std::out_of_range(message), IException(getTypeName(thrower), std::move(methodName)) {}

// The empty class name makes buildReport skip its class line.
OutOfRangeException::OutOfRangeException(std::string methodName, std::string message)
    : std::out_of_range(message), IException(std::string(), std::move(methodName)) {}

// With the flag cleared, getMessage answers "Unknown exception" although what() is empty.
OutOfRangeException::OutOfRangeException(const std::type_info& thrower, std::string methodName)
    : std::out_of_range(""), IException(getTypeName(thrower), std::move(methodName)), hasMessage(false) {}

std::string OutOfRangeException::getMessage() const {
    return hasMessage ? std::string(what()) : std::string("Unknown exception");
}

std::string OutOfRangeException::toString() const {
    // Passing null makes buildReport choose the fallback text itself.
    return buildReport(getTypeName(typeid(*this)), hasMessage ? what() : nullptr);
}

}  // namespace System::ExceptionServices
