#include "System/IO/FolderTrust.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "System/IO/File.hpp"
#include "System/IO/IOException.hpp"

namespace System::IO {

namespace fs = std::filesystem;

namespace {

constexpr const char* method = "System::IO::FolderTrust::verify";

std::string quoted(const fs::path& path) {
    std::string text = "\"";
    text += path.generic_string();
    text += '"';
    return text;
}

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

std::string toModeText(mode_t mode) {
    char bits[8];
    std::snprintf(bits, sizeof(bits), "%04o", static_cast<unsigned>(mode & 07777));
    return bits;
}

// "alice, uid 1001", or "uid 1001" for a user without a name here.
std::string toUserText(uid_t user) {
    const std::string id = "uid " + std::to_string(user);
    char buffer[4096];
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer, sizeof(buffer), &found) != 0 || found == nullptr) {
        return id;
    }
    return std::string(found->pw_name) + ", " + id;
}

bool isShared(mode_t mode) { return (mode & S_IWOTH) != 0; }

// A folder that every user may write and whose entries only their owners (and the folder's, and root) may rename.
bool isSharedSticky(mode_t mode) { return isShared(mode) && (mode & S_ISVTX) != 0; }

// Whether the walk judges and follows an entry that is no folder: every entry of a tree that the run writes, and
// of another tree those that its visitor uses.
bool isUsed(const DirectoryEntry& entry, TrustedTrees::Use use, const TreeVisitor* visitor) {
    return use == TrustedTrees::Use::write || visitor == nullptr || visitor->usesEntry(entry);
}

[[noreturn]] void refuseMode(const fs::path& folder, mode_t mode) {
    const std::string word = toShellWord(folder.generic_string());
    throw IOException(method, "The folder " + quoted(folder) + " may be written by every user (mode " +
                                  toModeText(mode) +
                                  ") and has no sticky bit, so another user could change what this run reads or "
                                  "writes there: run \"chmod o-w " + word + "\", or \"chmod +t " + word +
                                  "\" where the folder must stay shared.");
}

[[noreturn]] void refuseForeign(const fs::path& entry, const struct stat& named, const fs::path& folder,
                                const struct stat& status) {
    throw IOException(method, FolderTrust::toForeignEntryText(entry, named, folder, status) +
                                  ", so that user could change what this run reads or writes there: have its owner "
                                  "or root move it aside, or use a folder of this run's user instead.");
}

[[noreturn]] void refuseUnlistable(const fs::path& folder, const std::error_code& error) {
    throw IOException(method, "The folder " + quoted(folder) + " cannot be listed (" + error.message() +
                                  "), so this run can neither check nor sweep what is in it: let this run's user "
                                  "read it, or run as a user who may.");
}

[[noreturn]] void refuseNotFolder(const fs::path& path) {
    struct stat status {};
    const std::string kind = ::lstat(path.c_str(), &status) == 0 ? File::toObjectKind(status.st_mode) : "no folder";
    throw IOException(method, "Could not use " + quoted(path) + " as a folder (it is " + kind + ", not a folder).");
}

void checkMode(const fs::path& folder, const struct stat& status) {
    if (S_ISDIR(status.st_mode) && !FolderTrust::isTrusted(status.st_mode)) {
        refuseMode(folder, status.st_mode);
    }
}

// Checks every folder that leads to path as it is written, each followed where it is a link, and every entry on
// the way in the folder that holds it, up to the first part that does not exist; returns the deepest part that
// exists (empty when none does). linked is set when a link was met on the way.
fs::path verifyWritten(const fs::path& path, bool& linked) {
    fs::path prefix;
    fs::path deepest;
    struct stat folder {};
    linked = false;
    for (const fs::path& part : path) {
        prefix /= part;
        struct stat named {};
        if (::lstat(prefix.c_str(), &named) != 0) {
            break;
        }
        if (!deepest.empty() && part != "." && part != ".." && !FolderTrust::isTrustedOwner(named.st_uid, folder)) {
            refuseForeign(prefix, named, deepest, folder);
        }
        struct stat status = named;
        linked = linked || S_ISLNK(named.st_mode);
        if (S_ISLNK(named.st_mode) && ::stat(prefix.c_str(), &status) != 0) {
            break;
        }
        checkMode(prefix, status);
        deepest = prefix;
        folder = status;
    }
    return deepest;
}

// Whether an error of listing a folder below the top of a walk says that it is gone or is no folder now.
bool isGone(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
           error == std::errc::too_many_symbolic_link_levels;
}

}  // namespace

bool FolderTrust::isTrusted(mode_t mode) { return (mode & S_IWOTH) == 0 || (mode & S_ISVTX) != 0; }

bool FolderTrust::isTrustedOwner(uid_t owner, const struct stat& folder) {
    if (!isSharedSticky(folder.st_mode)) {
        return true;  // an open folder without the sticky bit is refused as a whole
    }
    return owner == ::geteuid() || owner == 0 || owner == folder.st_uid;
}

void FolderTrust::verifyPath(const fs::path& path) {
    bool linked = false;
    const fs::path deepest = verifyWritten(fs::absolute(path), linked);
    if (deepest.empty() || !linked) {
        return;  // a path without links has been checked as it resolves
    }
    std::error_code error;
    const fs::path resolved = fs::canonical(deepest, error);
    if (!error && resolved != deepest.lexically_normal()) {
        verifyWritten(resolved, linked);
    }
}

void FolderTrust::verifyEntry(const fs::path& path, fs::file_type type, const struct stat& folder) {
    bool isLink = type == fs::file_type::symlink;
    if (isSharedSticky(folder.st_mode)) {
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0) {
            return;  // gone: nothing of it is used
        }
        if (!isTrustedOwner(named.st_uid, folder)) {
            refuseForeign(path, named, path.parent_path(), folder);
        }
        isLink = S_ISLNK(named.st_mode);  // as it stands now, not as it was listed
    }
    if (isLink) {
        verifyPath(path);
    }
}

std::string FolderTrust::toForeignEntryText(const fs::path& entry, const struct stat& named, const fs::path& folder,
                                            const struct stat& status) {
    return "The entry " + quoted(entry) + " (" + File::toObjectKind(named.st_mode) + ") belongs to another user (" +
           toUserText(named.st_uid) + ") in " + quoted(folder) + ", a sticky folder that every user may write (mode " +
           toModeText(status.st_mode) + ")";
}

void TrustedTrees::verify(const fs::path& folder, Use use, TreeVisitor& visitor) {
    FolderTrust::verifyPath(folder);
    noteWalkedTree(folder, use);
    walk(folder, use, &visitor);
}

void TrustedTrees::verify(const fs::path& folder, Use use) {
    FolderTrust::verifyPath(folder);
    noteWalkedTree(folder, use);
    walk(folder, use, nullptr);
}

void TrustedTrees::finish() {
    while (!linkedFolders.empty()) {
        const auto [target, use] = std::move(linkedFolders.back());
        linkedFolders.pop_back();
        struct stat status {};
        if (::stat(target.c_str(), &status) != 0) {
            continue;
        }
        if (const auto found = walked.find({status.st_dev, status.st_ino}); found != walked.end() && found->second >= use) {
            continue;  // the way to it and all below it are checked already
        }
        if (isInsideWalkedTree(target, use)) {
            continue;  // a link back into a tree walked whole: each folder is read once
        }
        bool linked = false;
        verifyWritten(target, linked);  // resolved already
        walkedTrees.emplace_back(target, use);
        walk(target, use, nullptr);
    }
}

void TrustedTrees::noteWalkedTree(const fs::path& folder, Use use) {
    std::error_code error;
    fs::path resolved = fs::canonical(folder, error);
    if (!error) {
        walkedTrees.emplace_back(std::move(resolved), use);
    }
}

bool TrustedTrees::isInsideWalkedTree(const fs::path& target, Use use) const {
    const std::string_view path = target.native();
    return std::any_of(walkedTrees.begin(), walkedTrees.end(), [&](const auto& tree) {
        const std::string_view top = tree.first.native();
        return tree.second >= use && path.starts_with(top) &&
               (path.size() == top.size() || path[top.size()] == '/' || top == "/");
    });
}

void TrustedTrees::walk(const fs::path& top, Use use, TreeVisitor* visitor) {
    std::vector<fs::path> folders{top};
    bool atTop = true;
    while (!folders.empty()) {
        const fs::path current = std::move(folders.back());
        folders.pop_back();
        const bool isTop = atTop;
        atTop = false;
        std::error_code error;
        struct stat status {};
        std::vector<DirectoryEntry> entries = Directory::listEntries(current, error, status, isTop);
        if (error) {
            if (error == std::errc::no_such_file_or_directory || (!isTop && isGone(error))) {
                continue;  // made later, or gone or replaced since its folder was listed
            }
            if (use == Use::write) {
                if (error == std::errc::not_a_directory) {
                    refuseNotFolder(current);
                }
                refuseUnlistable(current, error);
            }
            if (visitor != nullptr) {
                visitor->passUnreadableFolder(current, error);
            }
            continue;
        }
        if (visitor != nullptr && !visitor->entersFolder(current, status)) {
            continue;
        }
        checkMode(current, status);
        // Only the folders of the trees that links lead to are kept count of: a link into a tree given is found by
        // its path (isInsideWalkedTree), which costs less than keeping every folder of a large tree.
        if (visitor == nullptr) {
            const auto [found, added] = walked.try_emplace({status.st_dev, status.st_ino}, use);
            if (!added && found->second >= use) {
                continue;  // checked with all below it
            }
            found->second = std::max(found->second, use);
        }
        verifyEntries(current, status, entries, use, visitor);
        if (visitor != nullptr) {
            visitor->visitFolder(current, entries);
        }
        for (const DirectoryEntry& entry : entries) {
            if (entry.type == fs::file_type::directory) {
                folders.push_back(current / entry.name);
            } else if (entry.type == fs::file_type::symlink && isUsed(entry, use, visitor)) {
                followLink(current / entry.name, use);
            }
        }
    }
}

void TrustedTrees::verifyEntries(const fs::path& folder, const struct stat& status, std::vector<DirectoryEntry>& entries,
                                 Use use, TreeVisitor* visitor) const {
    if (!isShared(status.st_mode)) {
        return;  // every entry is trusted like the folder
    }
    for (auto entry = entries.begin(); entry != entries.end();) {
        if (entry->type != fs::file_type::directory && !isUsed(*entry, use, visitor)) {
            ++entry;  // neither read nor written
            continue;
        }
        const fs::path path = folder / entry->name;
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || FolderTrust::isTrustedOwner(named.st_uid, status)) {
            ++entry;
            continue;
        }
        if (use != Use::read || S_ISDIR(named.st_mode)) {
            refuseForeign(path, named, folder, status);
        }
        if (!S_ISLNK(named.st_mode)) {
            ++entry;  // another user's file is read as it stands
            continue;
        }
        if (visitor != nullptr) {
            visitor->passForeignLink(path, FolderTrust::toForeignEntryText(path, named, folder, status));
        }
        entry = entries.erase(entry);
    }
}

void TrustedTrees::followLink(const fs::path& link, Use use) {
    std::error_code error;
    const fs::path target = fs::canonical(link, error);
    struct stat status {};
    if (error || ::stat(target.c_str(), &status) != 0) {
        return;  // leads nowhere that can be read or written
    }
    if (S_ISDIR(status.st_mode)) {
        if (use == Use::write) {
            linkedFolders.emplace_back(target, use);
        }
        return;  // a tree that is read is listed without its linked folders
    }
    if (const fs::path folder = target.parent_path(); checkedWays.insert(folder).second) {
        bool linked = false;
        verifyWritten(folder, linked);
    }
}

}  // namespace System::IO
