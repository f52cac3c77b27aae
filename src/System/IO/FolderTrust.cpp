#include "System/IO/FolderTrust.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "System/IO/Directory.hpp"
#include "System/IO/IOException.hpp"

namespace System::IO {

namespace fs = std::filesystem;

namespace {

// The path as a shell word: bare where that is safe, else in single quotes.
std::string toShellWord(const std::string& text) {
    constexpr std::string_view safe =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-:@,%";
    if (!text.empty() && text.find_first_not_of(safe) == std::string::npos) {
        return text;
    }
    std::string word = "'";
    for (const char c : text) {
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

[[noreturn]] void refuse(const fs::path& folder, mode_t mode) {
    char bits[8];
    std::snprintf(bits, sizeof(bits), "%04o", static_cast<unsigned>(mode & 07777));
    const std::string name = folder.generic_string();
    const std::string word = toShellWord(name);
    throw IOException("System::IO::FolderTrust::verify",
                      "The folder \"" + name + "\" may be written by every user (mode " + bits +
                          ") and has no sticky bit, so another user could change what this run reads or writes "
                          "there: run \"chmod o-w " + word + "\", or \"chmod +t " + word +
                          "\" where the folder must stay shared.");
}

void check(const fs::path& folder, const struct stat& status) {
    if (S_ISDIR(status.st_mode) && !FolderTrust::isTrusted(status.st_mode)) {
        refuse(folder, status.st_mode);
    }
}

// Checks every folder that leads to path as it is written, each followed where it is a link, up to the first part
// that does not exist; returns the deepest part that exists (empty when none does).
fs::path verifyWritten(const fs::path& path) {
    fs::path prefix;
    fs::path deepest;
    for (const fs::path& part : path) {
        prefix /= part;
        struct stat status {};
        if (::stat(prefix.c_str(), &status) != 0) {
            break;
        }
        check(prefix, status);
        deepest = prefix;
    }
    return deepest;
}

}  // namespace

bool FolderTrust::isTrusted(mode_t mode) { return (mode & S_IWOTH) == 0 || (mode & S_ISVTX) != 0; }

void FolderTrust::verifyPath(const fs::path& path) {
    const fs::path deepest = verifyWritten(fs::absolute(path));
    if (deepest.empty()) {
        return;
    }
    // The folders that links lead to; a path without links has been checked already.
    std::error_code error;
    const fs::path resolved = fs::canonical(deepest, error);
    if (!error && resolved != deepest.lexically_normal()) {
        verifyWritten(resolved);
    }
}

void FolderTrust::verifyTree(const fs::path& folder) {
    verifyPath(folder);
    std::set<fs::path> linked;  // what links lead to, each checked once
    const auto enter = [](const fs::path& current, const struct stat& status, const std::error_code& error) {
        struct stat named {};
        if (!error) {
            check(current, status);
        } else if (::lstat(current.c_str(), &named) == 0) {
            check(current, named);  // not readable here, but perhaps writable
        }
    };
    const auto visit = [&linked](const fs::path& parent, const DirectoryEntry& entry) {
        if (entry.type != fs::file_type::symlink) {
            return true;  // a folder is checked as it is entered
        }
        std::error_code error;
        const fs::path target = fs::canonical(parent / entry.name, error);
        struct stat status {};
        if (!error && ::stat(target.c_str(), &status) == 0) {
            const fs::path reached = S_ISDIR(status.st_mode) ? target : target.parent_path();
            if (linked.insert(reached).second) {
                verifyWritten(reached);
            }
        }
        return false;
    };
    Directory::visitTree(folder, visit, enter);
}

}  // namespace System::IO
