// Root of the range failures: both an IException and std::out_of_range; not thrown directly.
#pragma once

#include <stdexcept>
#include <string>
#include <typeinfo>

#include "System/ExceptionServices/IException.hpp"

namespace System::ExceptionServices {

class OutOfRangeException : public std::out_of_range, public IException {
public:
    OutOfRangeException(const OutOfRangeException&) = default;
    OutOfRangeException& operator=(const OutOfRangeException&) = default;
    ~OutOfRangeException() override = default;

    std::string getMessage() const override;
    std::string toString() const override;

protected:
    // Thrown by a member function: the class name is the thrower's run-time type.
    OutOfRangeException(const std::type_info& thrower, std::string methodName, std::string message);
    // Thrown by a static or free function: no class name.
    OutOfRangeException(std::string methodName, std::string message);
    // Without any message text.
    OutOfRangeException(const std::type_info& thrower, std::string methodName);

private:
    bool hasMessage = true;
};

}  // namespace System::ExceptionServices
