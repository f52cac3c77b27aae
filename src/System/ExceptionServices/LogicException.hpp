// Root of the logic failures: both an IException and std::logic_error; not thrown directly.
#pragma once

#include <stdexcept>
#include <string>
#include <typeinfo>

#include "System/ExceptionServices/IException.hpp"

namespace System::ExceptionServices {

class LogicException : public std::logic_error, public IException {
public:
    LogicException(const LogicException&) = default;
    LogicException& operator=(const LogicException&) = default;
    ~LogicException() override = default;

    std::string getMessage() const override;
    std::string toString() const override;

protected:
    // Thrown by a member function: the class name is the thrower's run-time type.
    LogicException(const std::type_info& thrower, std::string methodName, std::string message);
    // Thrown by a static or free function: no class name.
    LogicException(std::string methodName, std::string message);
    // Without any message text.
    LogicException(const std::type_info& thrower, std::string methodName);

private:
    bool hasMessage = true;
};

}  // namespace System::ExceptionServices
