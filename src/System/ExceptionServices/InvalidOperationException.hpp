// An operation that does not fit the object's state.
#pragma once

#include <string>
#include <typeinfo>

#include "System/ExceptionServices/LogicException.hpp"

namespace System::ExceptionServices {

class InvalidOperationException : public LogicException {
public:
    // Thrown by a member function: pass typeid(*this).
    InvalidOperationException(const std::type_info& thrower, std::string methodName, std::string message)
        : LogicException(thrower, std::move(methodName), std::move(message)) {}
    // Thrown by a static function: pass its qualified name.
    InvalidOperationException(std::string methodName, std::string message)
        : LogicException(std::move(methodName), std::move(message)) {}
    // Without any message text.
    InvalidOperationException(const std::type_info& thrower, std::string methodName)
        : LogicException(thrower, std::move(methodName)) {}
    InvalidOperationException(const InvalidOperationException&) = default;
    InvalidOperationException& operator=(const InvalidOperationException&) = default;
    ~InvalidOperationException() override = default;
};

}  // namespace System::ExceptionServices
