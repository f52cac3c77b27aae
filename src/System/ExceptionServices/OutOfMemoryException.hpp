// A failed allocation, reported with what was being built.
#pragma once

#include <string>
#include <typeinfo>
#include <utility>

#include "System/ExceptionServices/RuntimeException.hpp"

namespace System::ExceptionServices {

// The message is "Out of memory while building <what>.".
class OutOfMemoryException : public RuntimeException {
public:
    // Thrown by a member function: pass typeid(*this).
    OutOfMemoryException(const std::type_info& thrower, std::string methodName, const std::string& what)
        : RuntimeException(thrower, std::move(methodName), "Out of memory while building " + what + ".") {}
    // Thrown by a static function: pass its qualified name.
    OutOfMemoryException(std::string methodName, const std::string& what)
        : RuntimeException(std::move(methodName), "Out of memory while building " + what + ".") {}
    OutOfMemoryException(const OutOfMemoryException&) = default;
    OutOfMemoryException& operator=(const OutOfMemoryException&) = default;
    ~OutOfMemoryException() override = default;
};

}  // namespace System::ExceptionServices
