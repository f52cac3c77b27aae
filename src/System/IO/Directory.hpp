// Static functions that create, move, check and list directories.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "System/IO/CreateOption.hpp"
#include "System/IO/SearchOption.hpp"

namespace System::IO {

// An entry of a directory listing: its name and its own type (a link is not followed).
struct DirectoryEntry {
    std::string name;
    std::filesystem::file_type type = std::filesystem::file_type::unknown;
};

// The walks here never end the program when memory runs out: unlike the iterators of std::filesystem, which
// allocate where they may not throw, they pass std::bad_alloc on.
class Directory final {
public:
    Directory() = delete;

    // The mode every folder is made with, less the umask: group write follows the umask, write by every user never
    // (a folder that every user may write is one that no run trusts, FolderTrust).
    static constexpr mode_t folderMode = 0775;

    // Creates one directory whose parent must exist; always returns true. With keepExisting a directory
    // that someone else creates at the same moment counts as created.
    static bool createDirectory(const std::filesystem::path& path, std::int32_t createOption);
    // Creates a directory together with all missing parents; keepExisting as in createDirectory.
    static void createDirectories(const std::filesystem::path& path, std::int32_t createOption);
    // Creates one directory whose parent must exist, in one step with the test that nothing is there:
    // false when any object exists at the path. Other failures throw the file-system error.
    static bool createNewDirectory(const std::filesystem::path& path);
    // Whether the path names a directory; a status query failing otherwise than "not found" throws the
    // file-system error of "status".
    static bool exists(const std::filesystem::path& path);
    // Moves a directory to a destination that must not exist yet (StagedPublication::moveNew: also across
    // file systems).
    static void move(const std::filesystem::path& source, const std::filesystem::path& destination);
    // Fails unless the parent of the path is an existing directory.
    static void validateCreatingDirectoryPath(const std::filesystem::path& path);

    // Subdirectories whose names fully match the ECMAScript pattern, in listing order.
    static std::vector<std::filesystem::path> enumerateDirectories(const std::filesystem::path& directoryPath,
                                                                   const std::string& pattern,
                                                                   std::int32_t searchOption);
    static std::uint64_t countDirectories(const std::filesystem::path& directoryPath, const std::string& pattern,
                                          std::int32_t searchOption);
    // Regular files whose names fully match the ECMAScript pattern, in listing order.
    static std::vector<std::filesystem::path> enumerateFiles(const std::filesystem::path& directoryPath,
                                                             const std::string& pattern, std::int32_t searchOption);

    // The entries of a directory other than "." and "..", in listing order. A directory that cannot be opened
    // or read throws the file-system error of "opendir" or "readdir"; with error, that error is set instead and
    // the entries read so far are returned.
    static std::vector<DirectoryEntry> listEntries(const std::filesystem::path& directoryPath);
    static std::vector<DirectoryEntry> listEntries(const std::filesystem::path& directoryPath, std::error_code& error);
    // The same, with the status of the directory itself, taken from the descriptor that lists it. Without
    // followLink a link at the path is not followed: the error is then that of opening it (ELOOP).
    static std::vector<DirectoryEntry> listEntries(const std::filesystem::path& directoryPath, std::error_code& error,
                                                   struct stat& status, bool followLink = true);
    // Removes the object at the path and, when it is a directory, everything below it; no link is followed,
    // also when a folder is swapped for a link while it is removed. A missing object is no error. Goes on past
    // what cannot be removed; the first such failure is thrown as the file-system error of "remove_all", or
    // set in error. With error nothing is allocated, so it also removes what is left when memory ran out.
    // Any depth is removed with at most 17 descriptors and about 21 KB of stack: a folder 16 levels down is moved
    // up into the removed folder under a fresh name (".moved-<n>") and removed from there, and so is one that
    // cannot get a descriptor (EMFILE, ENFILE); only when the removed folder itself can open none of its
    // subfolders is the rest left, with that failure. No other mount or file system is entered: a mount point
    // below the path is left with everything below it, and so are the folders above it, with the failure EXDEV
    // (a file mounted over a file: EBUSY); a path that is itself a mount point is left whole, nothing removed.
    static void removeAll(const std::filesystem::path& path);
    static void removeAll(const std::filesystem::path& path, std::error_code& error) noexcept;

    // Last component of the path after one trailing "/" of its generic form is removed.
    static std::string getFileName(const std::filesystem::path& path);
};

}  // namespace System::IO
