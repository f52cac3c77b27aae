#include "System/IO/Directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/File.hpp"
#include "System/IO/FileDescriptor.hpp"
#include "System/IO/FolderTrust.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/StagedPublication.hpp"
#include "System/IO/TreeRemoval.hpp"

namespace fs = std::filesystem;
using System::ExceptionServices::ArgumentOutOfRangeException;

namespace System::IO {

namespace {

std::string quoted(const fs::path& path) { return "\"" + path.generic_string() + "\""; }

// Parent of "a/b/" is "a"; a bare relative name lives in the working directory.
fs::path parentOf(const fs::path& path) {
    fs::path trimmed = path;
    if (!trimmed.has_filename() && trimmed.has_relative_path()) {
        trimmed = trimmed.parent_path();
    }
    fs::path parent = trimmed.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

bool objectExists(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

// " (it is a named pipe, not a folder)": what a path that is no folder names, a link followed; empty when unknown.
std::string toKindText(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 && ::lstat(path.c_str(), &status) != 0) {
        return {};
    }
    return std::string(" (it is ") + File::toObjectKind(status.st_mode) + ", not a folder)";
}

// Makes one folder with Directory::folderMode (less the umask); false with error set when it was not made.
bool makeFolder(const fs::path& path, std::error_code& error) {
    if (::mkdir(path.c_str(), Directory::folderMode) == 0) {
        error.clear();
        return true;
    }
    error.assign(errno, std::generic_category());
    return false;
}

// Makes the folder and every missing folder above it, without recursion: up to the first folder that exists, then
// down again. False when the folder itself was there already (error: file_exists) or could not be made. A folder
// above that another process made meanwhile is checked (FolderTrust) before anything is made in it.
bool makeFolders(const fs::path& path, std::error_code& error) {
    std::vector<fs::path> missing{path};  // the folder, then each missing one above it
    while (!makeFolder(missing.back(), error)) {
        if (error == std::errc::file_exists && missing.size() > 1) {
            FolderTrust::verifyPath(missing.back());
            break;  // a folder above that exists, or was made a moment ago
        }
        const fs::path parent = missing.back().parent_path();
        if (error != std::errc::no_such_file_or_directory || parent.empty() || parent == missing.back()) {
            return false;
        }
        missing.push_back(parent);
    }
    missing.pop_back();
    for (; !missing.empty(); missing.pop_back()) {
        if (makeFolder(missing.back(), error)) {
            continue;
        }
        if (error != std::errc::file_exists || missing.size() == 1) {
            return false;
        }
        FolderTrust::verifyPath(missing.back());
    }
    return true;
}

enum class EntryKind { directory, regularFile };

// The entries of a folder and its status, taken from the descriptor that lists it; a failure throws the
// file-system error of "opendir" or "readdir".
std::vector<DirectoryEntry> listEntries(const fs::path& folder, struct stat& status);

// The pattern compiled once per thread: compiling costs far more than matching the names of a folder.
// Walks never nest, so no reference is held when the few kept patterns are dropped.
const std::regex& compiledPattern(const std::string& pattern) {
    constexpr std::size_t keptPatterns = 16;
    thread_local std::map<std::string, std::regex> compiled;
    if (const auto found = compiled.find(pattern); found != compiled.end()) {
        return found->second;
    }
    std::regex expression(pattern, std::regex::ECMAScript);
    if (compiled.size() == keptPatterns) {
        compiled.clear();
    }
    return compiled.emplace(pattern, std::move(expression)).first->second;
}

// The one walk behind the three listings; visit is called with each retained path.
template <typename Visit>
void walk(const fs::path& directoryPath, const std::string& pattern, std::int32_t searchOption, EntryKind kind,
          Visit visit) {
    if (searchOption != SearchOption::topDirectoryOnly && searchOption != SearchOption::allDirectories) {
        throw ArgumentOutOfRangeException("System::IO::Directory::enumerateDirectories",
                                          "\"searchOption\" is invalid.");
    }
    const std::regex& expression = compiledPattern(pattern);
    // The folder is entered now, and so is each entry that is visited or walked: each is checked as it is used.
    FolderTrust::verifyPath(directoryPath);
    // Depth first, each folder's subfolders right after their own entry; linked folders are not entered.
    const auto visitFolder = [&](const fs::path& folder, const auto& self) -> void {
        struct stat folderStatus {};
        for (const DirectoryEntry& entry : listEntries(folder, folderStatus)) {
            const fs::path path = folder / entry.name;
            const fs::file_status status = fs::status(path);
            const bool kindMatches =
                kind == EntryKind::directory ? fs::is_directory(status) : fs::is_regular_file(status);
            const bool matches = kindMatches && std::regex_match(entry.name, expression);
            const bool walked = searchOption == SearchOption::allDirectories && entry.type == fs::file_type::directory;
            if (matches || walked) {
                FolderTrust::verifyEntry(path, entry.type, folderStatus);
            }
            if (matches) {
                visit(path);
            }
            if (walked) {
                self(path, self);
            }
        }
    };
    visitFolder(directoryPath, visitFolder);
}

std::error_code lastError() { return {errno, std::generic_category()}; }

// The type of a file mode; DT_UNKNOWN of a listing (mode 0) is unknown.
fs::file_type toFileType(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return fs::file_type::regular;
        case S_IFDIR:
            return fs::file_type::directory;
        case S_IFLNK:
            return fs::file_type::symlink;
        case S_IFBLK:
            return fs::file_type::block;
        case S_IFCHR:
            return fs::file_type::character;
        case S_IFIFO:
            return fs::file_type::fifo;
        case S_IFSOCK:
            return fs::file_type::socket;
        default:
            return fs::file_type::unknown;
    }
}

// Reads the entries of the folder open at descriptor into entries, straight from the kernel into a buffer on the
// stack (no directory stream, whose set-up costs three system calls a folder); false with error set when reading
// fails.
bool readEntries(int descriptor, std::vector<DirectoryEntry>& entries, std::error_code& error) {
    alignas(dirent64) char buffer[16384];
    for (;;) {
        const ssize_t size = ::getdents64(descriptor, buffer, sizeof(buffer));
        if (size == 0) {
            return true;
        }
        if (size < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = lastError();
            return false;
        }
        for (ssize_t offset = 0; offset < size;) {
            const auto* const entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            fs::file_type type = toFileType(static_cast<mode_t>(DTTOIF(entry->d_type)));
            if (type == fs::file_type::unknown) {
                struct stat status {};
                if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                    type = toFileType(status.st_mode);
                } else if (errno == ENOENT) {
                    continue;  // removed since it was listed
                }
            }
            entries.push_back(DirectoryEntry{std::string(name), type});
        }
    }
}

// The failing step ("opendir" or "readdir"), or nullptr; the entries read before a failure stay in entries.
const char* listEntriesOf(const fs::path& directoryPath, std::vector<DirectoryEntry>& entries, std::error_code& error,
                          struct stat* status = nullptr, bool followLink = true) {
    error.clear();
    const FileDescriptor folder(
        ::open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
    if (!folder.isOpen() || (status != nullptr && ::fstat(folder.get(), status) != 0)) {
        error = lastError();
        return "opendir";
    }
    return readEntries(folder.get(), entries, error) ? nullptr : "readdir";
}

std::vector<DirectoryEntry> listEntries(const fs::path& folder, struct stat& status) {
    std::vector<DirectoryEntry> entries;
    std::error_code error;
    if (const char* step = listEntriesOf(folder, entries, error, &status)) {
        throw fs::filesystem_error(step, folder, error);
    }
    return entries;
}

}  // namespace

void Directory::validateCreatingDirectoryPath(const fs::path& path) {
    if (!fs::is_directory(fs::status(parentOf(path)))) {
        throw DirectoryNotFoundException("System::IO::Directory::validateCreatingDirectoryPath",
                                         "Parent path of " + quoted(path) + " is not a path to a directory.");
    }
}

bool Directory::createDirectory(const fs::path& path, std::int32_t createOption) {
    constexpr const char* method = "System::IO::Directory::createDirectory";
    validateCreatingDirectoryPath(path);
    FolderTrust::verifyPath(path);  // the way to it, and what stands at its name
    if (objectExists(path)) {
        switch (createOption) {
            case CreateOption::failIfExists:
                throw IOException(method, "Directory path of " + quoted(path) + " is the path to an existing object.");
            case CreateOption::keepExisting:
                // Only a directory is kept; anything else in its place is an error, never removed.
                if (fs::is_directory(fs::status(path))) {
                    return true;
                }
                throw IOException(method, "Directory path of " + quoted(path) + " is the path to an existing object" +
                                              toKindText(path) + ".");
            case CreateOption::replaceExisting:
                removeAll(path);
                break;
            default:
                throw ArgumentOutOfRangeException(method, "\"createOption\" is invalid.");
        }
    }
    std::error_code error;
    if (!makeFolder(path, error)) {
        if (error != std::errc::file_exists) {
            throw fs::filesystem_error("create_directory", path, error);
        }
        // Made a moment ago by another thread or process: used only when the run may trust it.
        if (createOption == CreateOption::keepExisting) {
            FolderTrust::verifyPath(path);
            if (fs::is_directory(fs::status(path))) {
                return true;
            }
        }
        throw IOException(method, "Could not create the directory of " + quoted(path) + ".");
    }
    return true;
}

bool Directory::createNewDirectory(const fs::path& path) {
    validateCreatingDirectoryPath(path);
    FolderTrust::verifyPath(parentOf(path));
    std::error_code error;
    if (makeFolder(path, error)) {
        return true;
    }
    // mkdir refuses any existing object with EEXIST, so the test and the creation are one step.
    if (error == std::errc::file_exists) {
        return false;
    }
    throw fs::filesystem_error("create_directory", path, error);
}

bool Directory::exists(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error && status.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("status", path, error);
    }
    return fs::is_directory(status);
}

void Directory::createDirectories(const fs::path& path, std::int32_t createOption) {
    constexpr const char* method = "System::IO::Directory::createDirectories";
    FolderTrust::verifyPath(path);  // the folders that exist of it, and what stands at its name
    if (objectExists(path)) {
        switch (createOption) {
            case CreateOption::failIfExists:
                throw IOException(method, "Directory path is the path to an existing object.");
            case CreateOption::keepExisting:
                if (fs::is_directory(fs::status(path))) {
                    return;
                }
                throw IOException(method, "Directory path of " + quoted(path) + " is the path to an existing object" +
                                              toKindText(path) + ".");
            case CreateOption::replaceExisting:
                removeAll(path);
                break;
            default:
                throw ArgumentOutOfRangeException(method, "\"createOption\" is invalid.");
        }
    }
    std::error_code error;
    if (!makeFolders(path.has_filename() ? path : path.parent_path(), error)) {
        if (error && error != std::errc::file_exists) {
            throw fs::filesystem_error("create_directories", path, error);
        }
        if (createOption == CreateOption::keepExisting) {
            FolderTrust::verifyPath(path);  // made a moment ago by another thread or process
            if (fs::is_directory(fs::status(path))) {
                return;
            }
        }
        throw IOException(method, "Could not create the directories of " + quoted(path) + ".");
    }
}

void Directory::move(const fs::path& source, const fs::path& destination) {
    validateCreatingDirectoryPath(destination);
    // The test and the rename are one step, so a destination made meanwhile by another process is never replaced.
    if (objectExists(destination) || !StagedPublication::moveNew(source, destination)) {
        throw IOException("System::IO::Directory::move",
                          "Destination directory path is the path to an existing object.");
    }
}

std::vector<fs::path> Directory::enumerateDirectories(const fs::path& directoryPath, const std::string& pattern,
                                                      std::int32_t searchOption) {
    std::vector<fs::path> paths;
    walk(directoryPath, pattern, searchOption, EntryKind::directory,
         [&](const fs::path& path) { paths.push_back(path); });
    return paths;
}

std::uint64_t Directory::countDirectories(const fs::path& directoryPath, const std::string& pattern,
                                          std::int32_t searchOption) {
    std::uint64_t count = 0;
    walk(directoryPath, pattern, searchOption, EntryKind::directory, [&](const fs::path&) { ++count; });
    return count;
}

std::vector<fs::path> Directory::enumerateFiles(const fs::path& directoryPath, const std::string& pattern,
                                                std::int32_t searchOption) {
    std::vector<fs::path> paths;
    walk(directoryPath, pattern, searchOption, EntryKind::regularFile,
         [&](const fs::path& path) { paths.push_back(path); });
    return paths;
}

std::vector<DirectoryEntry> Directory::listEntries(const fs::path& directoryPath) {
    std::vector<DirectoryEntry> entries;
    std::error_code error;
    if (const char* step = listEntriesOf(directoryPath, entries, error)) {
        throw fs::filesystem_error(step, directoryPath, error);
    }
    return entries;
}

std::vector<DirectoryEntry> Directory::listEntries(const fs::path& directoryPath, std::error_code& error) {
    std::vector<DirectoryEntry> entries;
    listEntriesOf(directoryPath, entries, error);
    return entries;
}

std::vector<DirectoryEntry> Directory::listEntries(const fs::path& directoryPath, std::error_code& error,
                                                   struct stat& status, bool followLink) {
    std::vector<DirectoryEntry> entries;
    listEntriesOf(directoryPath, entries, error, &status, followLink);
    return entries;
}

void Directory::removeAll(const fs::path& path) {
    std::error_code error;
    removeAll(path, error);
    if (error) {
        throw fs::filesystem_error("remove_all", path, error);
    }
}

void Directory::removeAll(const fs::path& path, std::error_code& error) noexcept {
    error.clear();
    // Parent and name are split in a buffer on the stack: no allocation, so that what a failure under a
    // shortage of memory leaves can still be removed.
    const std::string_view text = path.native();
    std::size_t end = text.size();
    while (end > 1 && text[end - 1] == '/') {
        --end;
    }
    const std::size_t slash = text.substr(0, end).rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = text.substr(nameStart, end - nameStart);
    if (name.empty() || name == "." || name == "..") {
        error = std::make_error_code(std::errc::invalid_argument);
        return;
    }
    // "name" in the working directory, "/name" under the root.
    const std::string_view parentText =
        slash == std::string_view::npos ? std::string_view(".") : text.substr(0, slash == 0 ? 1 : slash);
    char buffer[PATH_MAX];
    if (parentText.size() + name.size() + 2 > sizeof(buffer)) {
        error = std::make_error_code(std::errc::filename_too_long);
        return;
    }
    char* const parent = buffer;
    char* const nameText = buffer + parentText.size() + 1;
    parentText.copy(parent, parentText.size());
    parent[parentText.size()] = '\0';
    name.copy(nameText, name.size());
    nameText[name.size()] = '\0';
    const int parentFolder = ::open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFolder < 0) {
        if (errno != ENOENT) {
            error = lastError();
        }
        return;
    }
    TreeRemoval::removeAt(parentFolder, nameText, error);
    ::close(parentFolder);
}

std::string Directory::getFileName(const fs::path& path) {
    std::string text = path.generic_string();
    if (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return fs::path(text).filename().string();
}

}  // namespace System::IO
