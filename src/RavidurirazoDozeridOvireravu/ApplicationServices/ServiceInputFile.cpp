/*
 * Vets the path of the parameter file a service is given and loads such a file whole into a
 * StreamReader; the load repeats none of the path checks.
 */
#include "RavidurirazoDozeridOvireravu/ApplicationServices/ServiceInputFile.hpp"

#include "System/IO/FileStream.hpp"

#include <system_error>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/FileNotFoundException.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

namespace fs = std::filesystem;

fs::path acceptInputFilePath(const std::type_info& owner, const fs::path& path) {
    if (!path.is_absolute()) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(
            owner, "setInputFilePath", "Argument path of \"" + path.generic_string() + "\" is not an absolute path.");
    }
    // The error_code overload does not throw for a missing path. Such a path may set error too,
    // yet it must reach the FileNotFoundException below, while a query that fails otherwise throws
    // filesystem_error.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error && status.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("status", path, error);
    }
    // status follows links, so a link to a regular file passes; a folder is refused like a missing
    // file.
    if (status.type() != fs::file_type::regular) {
        throw System::IO::FileNotFoundException(
            owner, "setInputFilePath", "Could not find the argument file of \"" + path.generic_string() + "\".");
    }
    return path;
}

System::IO::StreamReader readParameterFile(const std::filesystem::path& path) {
    return System::IO::StreamReader(System::IO::FileStream(path, System::IO::FileMode::openRead).readAllText());
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
