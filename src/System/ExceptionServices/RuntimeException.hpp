// Root of the run-time failures: both an IException and std::runtime_error; not thrown directly.
#pragma once

#include <stdexcept>
#include <string>
#include <typeinfo>

#include "System/ExceptionServices/IException.hpp"

namespace System::ExceptionServices {

class RuntimeException : public std::runtime_error, public IException {
public:
    RuntimeException(const RuntimeException&) = default;
    RuntimeException& operator=(const RuntimeException&) = default;
    ~RuntimeException() override = default;

    std::string getMessage() const override;
    std::string toString() const override;

protected:
    // Thrown by a member function: the class name is the thrower's run-time type.
    RuntimeException(const std::type_info& thrower, std::string methodName, std::string message);
    // Thrown by a static or free function: no class name.
    RuntimeException(std::string methodName, std::string message);
    // Without any message text.
    RuntimeException(const std::type_info& thrower, std::string methodName);
    // The class and method names of original with another message.
    RuntimeException(const RuntimeException& original, std::string message);

private:
    bool hasMessage = true;
};

}  // namespace System::ExceptionServices
