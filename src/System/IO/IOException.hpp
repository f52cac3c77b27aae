// A file or directory that cannot be created, moved or read as required.
#pragma once

#include <string>
#include <typeinfo>

#include "System/ExceptionServices/RuntimeException.hpp"

namespace System::IO {

class IOException : public System::ExceptionServices::RuntimeException {
public:
    // Thrown by a member function: pass typeid(*this).
    IOException(const std::type_info& thrower, std::string methodName, std::string message)
        : System::ExceptionServices::RuntimeException(thrower, std::move(methodName), std::move(message)) {}
    // Thrown by a static function: pass its qualified name.
    IOException(std::string methodName, std::string message)
        : System::ExceptionServices::RuntimeException(std::move(methodName), std::move(message)) {}
    // Without any message text.
    IOException(const std::type_info& thrower, std::string methodName)
        : System::ExceptionServices::RuntimeException(thrower, std::move(methodName)) {}
    // The class and method names of original with another message.
    IOException(const IOException& original, std::string message)
        : System::ExceptionServices::RuntimeException(original, std::move(message)) {}
    IOException(const IOException&) = default;
    IOException& operator=(const IOException&) = default;
    ~IOException() override = default;
};

}  // namespace System::IO
