// A file that must exist is missing or cannot be opened.
#pragma once

#include <string>
#include <typeinfo>

#include "System/IO/IOException.hpp"

namespace System::IO {

class FileNotFoundException : public IOException {
public:
    // Thrown by a member function: pass typeid(*this).
    FileNotFoundException(const std::type_info& thrower, std::string methodName, std::string message)
        : IOException(thrower, std::move(methodName), std::move(message)) {}
    // Thrown by a static function: pass its qualified name.
    FileNotFoundException(std::string methodName, std::string message)
        : IOException(std::move(methodName), std::move(message)) {}
    // Without any message text.
    FileNotFoundException(const std::type_info& thrower, std::string methodName)
        : IOException(thrower, std::move(methodName)) {}
    // The class and method names of original with another message.
    FileNotFoundException(const FileNotFoundException& original, std::string message) : IOException(original, std::move(message)) {}
    FileNotFoundException(const FileNotFoundException&) = default;
    FileNotFoundException& operator=(const FileNotFoundException&) = default;
    ~FileNotFoundException() override = default;
};

}  // namespace System::IO
