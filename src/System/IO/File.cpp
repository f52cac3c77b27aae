// Static functions that create and copy files and convert text to numbers.
#include "System/IO/File.hpp"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/FileNotFoundException.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/StagedPublication.hpp"
#include "System/IO/StreamReader.hpp"

namespace System::IO {

namespace fs = std::filesystem;
using System::ExceptionServices::ArgumentOutOfRangeException;

namespace {

std::string quoted(const fs::path& path) { return "\"" + path.generic_string() + "\""; }

// Removes a non-directory object; unlink never removes a directory, even one that
// took the object's place after it was inspected.
void removeNonDirectory(const fs::path& path, const char* methodName) {
    if (::unlink(path.c_str()) == 0) return;
    const int error = errno;
    if (error == EISDIR || error == EPERM) {
        if (fs::is_directory(fs::symlink_status(path))) {
            throw IOException(methodName, "File path of " + quoted(path) + " is the path to an existing directory.");
        }
    }
    if (error == ENOENT) return;
    throw fs::filesystem_error("unlink", path, std::error_code(error, std::generic_category()));
}

}  // namespace

void File::validateCreatingFilePath(const fs::path& path) {
    if (!path.has_filename()) {
        throw IOException("System::IO::File::validateCreatingFilePath", quoted(path) + " does not constain filename.");
    }
    const fs::path parent = path.parent_path();
    // A bare relative name lives in the working directory.
    if (!fs::is_directory(fs::status(parent.empty() ? fs::path(".") : parent))) {
        throw DirectoryNotFoundException("System::IO::File::validateCreatingFilePath",
                                         "Parent path of " + quoted(parent) + " is not a path to a directory.");
    }
}

void File::createFile(const fs::path& path, int createOption) {
    constexpr const char* methodName = "System::IO::File::createFile";
    validateCreatingFilePath(path);
    const fs::file_status status = fs::symlink_status(path);
    if (fs::exists(status)) {
        switch (createOption) {
            case CreateOption::failIfExists:
                throw IOException(methodName, "File path is the path to an existing object.");
            case CreateOption::keepExisting:
                return;
            case CreateOption::replaceExisting:
                if (fs::is_directory(status)) {
                    throw IOException(methodName,
                                      "File path of " + quoted(path) + " is the path to an existing directory.");
                }
                removeNonDirectory(path, methodName);
                break;
            default:
                throw ArgumentOutOfRangeException(methodName, "\"createOption\" is invalid.");
        }
    }
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file.is_open()) {
        throw FileNotFoundException(methodName, "Could not open the file of " + quoted(path) + ".");
    }
}

void File::copy(const fs::path& sourcePath, const fs::path& destinationPath, int createOption) {
    validateCreatingFilePath(destinationPath);
    switch (createOption) {
        case CreateOption::failIfExists:
            fs::copy_file(sourcePath, destinationPath, fs::copy_options::none);
            return;
        case CreateOption::keepExisting:
            fs::copy_file(sourcePath, destinationPath, fs::copy_options::skip_existing);
            return;
        case CreateOption::replaceExisting:
            break;
        default:
            throw ArgumentOutOfRangeException("System::IO::File::copy", "\"createOption\" is invalid.");
    }
    // The old destination stays whole until the complete copy takes its place.
    StagedPublication::publishFile(
        destinationPath, [&](const fs::path& staging) { fs::copy_file(sourcePath, staging, fs::copy_options::none); },
        true);
}

int File::toIntegerValue(std::string_view text) {
    int value = 0;
    if (!StreamReader::tryToIntegerValue(text, value)) {
        throw ArgumentOutOfRangeException("System::IO::File::toIntegerValue", "Input text is invalid.");
    }
    return value;
}

double File::toFractionalValue(std::string_view text) {
    double value = 0.0;
    if (!StreamReader::tryToFractionalValue(text, value)) {
        throw ArgumentOutOfRangeException("System::IO::File::toFractionalValue", "Input text is invalid.");
    }
    return value;
}

}  // namespace System::IO
