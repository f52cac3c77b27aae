// A directory that must exist is missing.
#pragma once

#include <string>
#include <typeinfo>

#include "System/IO/IOException.hpp"

namespace System::IO {

class DirectoryNotFoundException : public IOException {
public:
    // Thrown by a member function: pass typeid(*this).
    DirectoryNotFoundException(const std::type_info& thrower, std::string methodName, std::string message)
        : IOException(thrower, std::move(methodName), std::move(message)) {}
    // Thrown by a static function: pass its qualified name.
    DirectoryNotFoundException(std::string methodName, std::string message)
        : IOException(std::move(methodName), std::move(message)) {}
    // Without any message text.
    DirectoryNotFoundException(const std::type_info& thrower, std::string methodName)
        : IOException(thrower, std::move(methodName)) {}
    // The class and method names of original with another message.
    DirectoryNotFoundException(const DirectoryNotFoundException& original, std::string message) : IOException(original, std::move(message)) {}
    DirectoryNotFoundException(const DirectoryNotFoundException&) = default;
    DirectoryNotFoundException& operator=(const DirectoryNotFoundException&) = default;
    ~DirectoryNotFoundException() override = default;
};

}  // namespace System::IO
