// A failed call into an outside library.
#pragma once

#include <string>
#include <typeinfo>

#include "System/ExceptionServices/RuntimeException.hpp"

namespace System::ExceptionServices {

class ApplicationException : public RuntimeException {
public:
    // Thrown by a member function: pass typeid(*this).
    ApplicationException(const std::type_info& thrower, std::string methodName, std::string message)
        : RuntimeException(thrower, std::move(methodName), std::move(message)) {}
    // Thrown by a static function: pass its qualified name.
    ApplicationException(std::string methodName, std::string message)
        : RuntimeException(std::move(methodName), std::move(message)) {}
    // Without any message text.
    ApplicationException(const std::type_info& thrower, std::string methodName)
        : RuntimeException(thrower, std::move(methodName)) {}
    ApplicationException(const ApplicationException&) = default;
    ApplicationException& operator=(const ApplicationException&) = default;
    ~ApplicationException() override = default;
};

}  // namespace System::ExceptionServices
