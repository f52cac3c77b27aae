// Static functions that create and copy files and convert text to numbers.
#pragma once

#include <filesystem>
#include <string_view>

#include "System/IO/CreateOption.hpp"

namespace System::IO {

class File final {
public:
    File() = delete;

    // Creates an empty file; createOption decides what happens to an object at the path.
    // A directory at the path is never removed.
    static void createFile(const std::filesystem::path& path, int createOption);
    // Copies a regular file; replacing goes through a staged publication (StagedPublication). A copy that fails
    // leaves nothing under the destination and throws the file-system error of "copy_file" with its real reason
    // (a full disk as "No space left on device", not as a failure of the device).
    static void copy(const std::filesystem::path& sourcePath, const std::filesystem::path& destinationPath,
                     int createOption);
    // Copies a regular file over the content of the existing regular file at destinationPath, which is
    // emptied first and no link to which is followed; its permissions become the source's, never wider than
    // those it had. A failure empties it again and throws the file-system error of "copy_file".
    static void copyInto(const std::filesystem::path& sourcePath, const std::filesystem::path& destinationPath);
    // Fails unless the path has a file name and its parent is an existing directory.
    static void validateCreatingFilePath(const std::filesystem::path& path);

    // StreamReader::tryToIntegerValue, or ArgumentOutOfRangeException "Input text is invalid.".
    static int toIntegerValue(std::string_view text);
    // StreamReader::tryToFractionalValue, or ArgumentOutOfRangeException "Input text is invalid.".
    static double toFractionalValue(std::string_view text);
};

}  // namespace System::IO
