// Invalid argument values, invalid options and text that does not convert to a number.
#pragma once

#include <string>
#include <typeinfo>

#include "System/ExceptionServices/OutOfRangeException.hpp"

namespace System::ExceptionServices {

class ArgumentOutOfRangeException : public OutOfRangeException {
public:
    // Thrown by a member function: pass typeid(*this).
    ArgumentOutOfRangeException(const std::type_info& thrower, std::string methodName, std::string message)
        : OutOfRangeException(thrower, std::move(methodName), std::move(message)) {}
    // Thrown by a static function: pass its qualified name.
    ArgumentOutOfRangeException(std::string methodName, std::string message)
        : OutOfRangeException(std::move(methodName), std::move(message)) {}
    // Without any message text.
    ArgumentOutOfRangeException(const std::type_info& thrower, std::string methodName)
        : OutOfRangeException(thrower, std::move(methodName)) {}
    ArgumentOutOfRangeException(const ArgumentOutOfRangeException&) = default;
    ArgumentOutOfRangeException& operator=(const ArgumentOutOfRangeException&) = default;
    ~ArgumentOutOfRangeException() override = default;
};

}  // namespace System::ExceptionServices
