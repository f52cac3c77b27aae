// Type-name text of a class as exception reports show it ("class System::IO::StreamReader").
#pragma once

#include <string>
#include <typeinfo>

namespace System::ExceptionServices {

// The word class (or struct), a blank and the qualified name; template arguments
// follow between angle brackets, separated by "," without blanks.
std::string getTypeName(const std::type_info& type);

template <typename T>
std::string getTypeName() {
    return getTypeName(typeid(T));
}

}  // namespace System::ExceptionServices
