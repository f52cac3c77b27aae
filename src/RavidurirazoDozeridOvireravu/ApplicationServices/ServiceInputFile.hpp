// Check of the parameter file that a service front object is given.
#pragma once

#include <filesystem>
#include <typeinfo>

#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

// Returns the path when it is an absolute path of an existing regular file. Otherwise throws
// ArgumentOutOfRangeException (relative path) or FileNotFoundException naming the owner's class and
// "setInputFilePath"; a failing status query throws the file-system error of "status".
std::filesystem::path acceptInputFilePath(const std::type_info& owner, const std::filesystem::path& path);

// The whole parameter file, read into a reader.
System::IO::StreamReader readParameterFile(const std::filesystem::path& path);

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
