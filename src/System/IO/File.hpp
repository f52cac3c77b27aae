// Static functions that create and copy files and convert text to numbers.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "System/IO/CreateOption.hpp"
#include "System/IO/FileDescriptor.hpp"
#include "System/IO/FileIdentity.hpp"

namespace System::IO {

class File final {
public:
    File() = delete;

    // Creates an empty file; createOption decides what happens to an object at the path. A directory at the
    // path is never removed, and a new file is made in one step with the test that nothing is there, so no
    // link that appears meanwhile is followed. The identity of the file made, or of the object kept.
    static FileIdentity createFile(const std::filesystem::path& path, int createOption);
    // Copies a regular file; replacing goes through a staged publication (StagedPublication). A copy that fails
    // leaves nothing under the destination and throws the file-system error of "copy_file" with its real reason
    // (a full disk as "No space left on device", not as a failure of the device).
    static void copy(const std::filesystem::path& sourcePath, const std::filesystem::path& destinationPath,
                     int createOption);
    // Copies a regular file over the content of the existing regular file at destinationPath, which is
    // emptied first and no link to which is followed; its permissions become the source's, never wider than
    // those it had. A failure empties it again (one that only the close reports is left to the caller, whose
    // staging file it is) and throws the file-system error of "copy_file". With a known destination identity
    // nothing is written unless the path names that very file (an IOException otherwise).
    static void copyInto(const std::filesystem::path& sourcePath, const std::filesystem::path& destinationPath,
                         const FileIdentity& destination = {});
    // Opens an existing file for writing (flags besides O_WRONLY), never through a link, and takes an advisory
    // lock on it (flock, released when it is closed), so that the appends of runs that share a file take turns;
    // status is its status taken under the lock. With a known identity a path that names another file is refused.
    // When nothing is opened, error is the system's error number, or 0 for another file in its place.
    static FileDescriptor openToWrite(const std::filesystem::path& path, int flags, const FileIdentity& identity,
                                      struct stat& status, int& error);
    // The report of a write refused because another object has taken the place of the file at path.
    static std::string toReplacedFileMessage(const std::filesystem::path& path);

    // Fails unless the path has a file name and its parent is an existing directory.
    static void validateCreatingFilePath(const std::filesystem::path& path);

    // StreamReader::tryToIntegerValue, or ArgumentOutOfRangeException "Input text is invalid.".
    static int toIntegerValue(std::string_view text);
    // StreamReader::tryToFractionalValue, or ArgumentOutOfRangeException "Input text is invalid.".
    static double toFractionalValue(std::string_view text);
};

}  // namespace System::IO
