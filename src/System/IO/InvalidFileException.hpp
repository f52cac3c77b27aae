// An item of an input or parameter file that is missing or unreadable.
#pragma once

#include <string>
#include <typeinfo>

#include "System/IO/IOException.hpp"

namespace System::IO {

class InvalidFileException : public IOException {
public:
    // Thrown by a member function: pass typeid(*this).
    InvalidFileException(const std::type_info& thrower, std::string methodName, std::string message)
        : IOException(thrower, std::move(methodName), std::move(message)) {}
    // Thrown by a static function: pass its qualified name.
    InvalidFileException(std::string methodName, std::string message)
        : IOException(std::move(methodName), std::move(message)) {}
    // Without any message text.
    InvalidFileException(const std::type_info& thrower, std::string methodName)
        : IOException(thrower, std::move(methodName)) {}
    // The class and method names of original with another message.
    InvalidFileException(const InvalidFileException& original, std::string message) : IOException(original, std::move(message)) {}
    InvalidFileException(const InvalidFileException&) = default;
    InvalidFileException& operator=(const InvalidFileException&) = default;
    ~InvalidFileException() override = default;
};

}  // namespace System::IO
