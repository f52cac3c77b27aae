#include "System/IO/Directory.hpp"

#include <map>
#include <regex>
#include <string>
#include <system_error>
#include <utility>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/StagedPublication.hpp"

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

enum class EntryKind { directory, regularFile };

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
    const std::regex& expression = compiledPattern(pattern);
    const auto retain = [&](const fs::directory_entry& entry) {
        const fs::file_status status = fs::status(entry.path());
        const bool kindMatches = kind == EntryKind::directory ? fs::is_directory(status) : fs::is_regular_file(status);
        if (kindMatches && std::regex_match(Directory::getFileName(entry.path()), expression)) {
            visit(entry.path());
        }
    };
    if (searchOption == SearchOption::topDirectoryOnly) {
        for (const fs::directory_entry& entry : fs::directory_iterator(directoryPath)) {
            retain(entry);
        }
    } else if (searchOption == SearchOption::allDirectories) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directoryPath)) {
            retain(entry);
        }
    } else {
        throw ArgumentOutOfRangeException("System::IO::Directory::enumerateDirectories",
                                          "\"searchOption\" is invalid.");
    }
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
    if (objectExists(path)) {
        switch (createOption) {
            case CreateOption::failIfExists:
                throw IOException(method, "Directory path of " + quoted(path) + " is the path to an existing object.");
            case CreateOption::keepExisting:
                // Only a directory is kept; anything else in its place is an error, never removed.
                if (fs::is_directory(fs::status(path))) {
                    return true;
                }
                throw IOException(method, "Directory path of " + quoted(path) + " is the path to an existing object.");
            case CreateOption::replaceExisting:
                fs::remove_all(path);
                break;
            default:
                throw ArgumentOutOfRangeException(method, "\"createOption\" is invalid.");
        }
    }
    if (!fs::create_directory(path)) {
        // Made a moment ago by another thread or process.
        if (createOption == CreateOption::keepExisting && fs::is_directory(fs::status(path))) {
            return true;
        }
        throw IOException(method, "Could not create the directory of " + quoted(path) + ".");
    }
    return true;
}

bool Directory::createNewDirectory(const fs::path& path) {
    validateCreatingDirectoryPath(path);
    std::error_code error;
    if (fs::create_directory(path, error)) {
        return true;
    }
    // mkdir refuses any existing object with EEXIST, so the test and the creation are one step.
    if (!error || error == std::errc::file_exists) {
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
    if (objectExists(path)) {
        switch (createOption) {
            case CreateOption::failIfExists:
                throw IOException(method, "Directory path is the path to an existing object.");
            case CreateOption::keepExisting:
                if (fs::is_directory(fs::status(path))) {
                    return;
                }
                throw IOException(method, "Directory path is the path to an existing object.");
            case CreateOption::replaceExisting:
                fs::remove_all(path);
                break;
            default:
                throw ArgumentOutOfRangeException(method, "\"createOption\" is invalid.");
        }
    }
    if (!fs::create_directories(path)) {
        if (createOption == CreateOption::keepExisting && fs::is_directory(fs::status(path))) {
            return;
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

std::string Directory::getFileName(const fs::path& path) {
    std::string text = path.generic_string();
    if (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return fs::path(text).filename().string();
}

}  // namespace System::IO
