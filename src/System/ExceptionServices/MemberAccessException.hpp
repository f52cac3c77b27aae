// A member value read while it is still unset.
#pragma once

#include <string>
#include <typeinfo>

#include "System/ExceptionServices/LogicException.hpp"

namespace System::ExceptionServices {

class MemberAccessException : public LogicException {
public:
    // Thrown by a member function: pass typeid(*this).
    MemberAccessException(const std::type_info& thrower, std::string methodName, std::string message)
        : LogicException(thrower, std::move(methodName), std::move(message)) {}
    // Thrown by a static function: pass its qualified name.
    MemberAccessException(std::string methodName, std::string message)
        : LogicException(std::move(methodName), std::move(message)) {}
    // Without any message text.
    MemberAccessException(const std::type_info& thrower, std::string methodName)
        : LogicException(thrower, std::move(methodName)) {}
    MemberAccessException(const MemberAccessException&) = default;
    MemberAccessException& operator=(const MemberAccessException&) = default;
    ~MemberAccessException() override = default;
};

}  // namespace System::ExceptionServices
