// Static functions that create and copy files and convert text to numbers.
#pragma once

#include <sys/stat.h>

#include <chrono>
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

    // The mode every file is made with, less the umask (a default ACL takes the umask's place but grants no more):
    // never writable by every user, whose files no run trusts (FolderTrust).
    static constexpr mode_t fileMode = 0664;

    // Creates an empty file; createOption decides what happens to an object at the path. A directory at the
    // path is never removed, and a new file is made in one step with the test that nothing is there, so no
    // link that appears meanwhile is followed. The identity of the file made, or of the object kept.
    static FileIdentity createFile(const std::filesystem::path& path, int createOption);
    // Copies a regular file, made with the source's permission bits within fileMode; replacing goes through a staged publication (StagedPublication). A copy that fails
    // leaves nothing under the destination and throws the file-system error of "copy_file" with its real reason
    // (a full disk as "No space left on device", not as a failure of the device).
    static void copy(const std::filesystem::path& sourcePath, const std::filesystem::path& destinationPath,
                     int createOption);
    // Copies a regular file over the content of the existing regular file at destinationPath, which is
    // emptied first and no link to which is followed; its permissions become the source's, never wider than
    // those it had. A failure empties it again (one that only the close reports is left to the caller, whose
    // staging file it is) and throws the file-system error of "copy_file". With a known destination identity
    // nothing is written unless the path names that very file (an IOException otherwise). For files that only
    // this run writes (its staging files): no lock is taken.
    static void copyInto(const std::filesystem::path& sourcePath, const std::filesystem::path& destinationPath,
                         const FileIdentity& destination = {});
    // Opens an existing regular file for writing (flags besides O_WRONLY), never through a link, and never waiting
    // on a FIFO or a device: anything but a regular file is refused. With a known identity a
    // path that names another file is refused too; status is the status of the file opened. When nothing is
    // opened, error is the system's error number, or 0 for another object in the file's place. No lock is taken.
    static FileDescriptor openToWrite(const std::filesystem::path& path, int flags, const FileIdentity& identity,
                                      struct stat& status, int& error);
    // Opens a regular file for reading, never waiting on a FIFO or a device (anything else is refused before it is
    // opened) and never taking a controlling terminal; status is its status. A link is followed unless it is
    // another user's in a sticky folder that every user may write (FolderTrust::isTrustedOwner): that is refused
    // with EACCES, as the kernel's protected_symlinks rule refuses it. When nothing is opened, error is the
    // system's error number, or 0 when the path names something other than a regular file, whose type
    // status.st_mode then gives.
    static FileDescriptor openToRead(const std::filesystem::path& path, struct stat& status, int& error);
    // Appends everything left to read at descriptor to text; 0, or the error of the read that failed.
    static int readAll(int descriptor, std::string& text);

    // How long a lock on a file may be waited for when another process holds it.
    static constexpr std::chrono::milliseconds lockWaitLimit{2000};
    // Takes the advisory lock (flock) on the file open at descriptor, released when it is closed, so that the
    // appends of runs that share a file take turns. With wait, a lock that another process holds is waited for up
    // to lockWaitLimit, after which standard error says so, naming path; without, it is tried once. False when
    // the lock is held elsewhere; true also where the file system has no locks.
    static bool lock(int descriptor, const std::filesystem::path& path, bool wait);

    // The report of a write refused because another object has taken the place of the file at path.
    static std::string toReplacedFileMessage(const std::filesystem::path& path);
    // What an object of mode is: "a named pipe", "a folder", "a regular file".
    static const char* toObjectKind(mode_t mode);
    // What an object of mode is, for a report that refuses it as a file: "it is a named pipe, not a regular file".
    static std::string toNotRegularFileReason(mode_t mode);

    // Fails unless the path has a file name and its parent is an existing directory.
    static void validateCreatingFilePath(const std::filesystem::path& path);

    // StreamReader::tryToIntegerValue, or ArgumentOutOfRangeException "Input text is invalid.".
    static int toIntegerValue(std::string_view text);
    // StreamReader::tryToFractionalValue, or ArgumentOutOfRangeException "Input text is invalid.".
    static double toFractionalValue(std::string_view text);
};

}  // namespace System::IO
