#include "System/IO/StagedPublication.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "System/IO/IOException.hpp"

namespace System::IO {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view stagingMarker = ".incomplete-";

std::atomic<unsigned long long> stagingCount{0};

bool objectExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool isDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process id of a name ".<name>.incomplete-<process id>-<number>", or 0.
pid_t toProcessId(std::string_view name) {
    if (name.empty() || name.front() != '.') {
        return 0;
    }
    const std::size_t marker = name.rfind(stagingMarker);
    if (marker == std::string_view::npos) {
        return 0;
    }
    const std::string_view suffix = name.substr(marker + stagingMarker.size());
    const std::size_t dash = suffix.find('-');
    if (dash == std::string_view::npos || !isDigits(suffix.substr(0, dash)) || !isDigits(suffix.substr(dash + 1))) {
        return 0;
    }
    pid_t id = 0;
    const auto [end, error] = std::from_chars(suffix.data(), suffix.data() + dash, id);
    if (error != std::errc() || end != suffix.data() + dash) {
        return 0;
    }
    return id;
}

std::string readHostIdentity() {
    char host[256] = {};
    if (::gethostname(host, sizeof(host) - 1) != 0) {
        host[0] = '\0';
    }
    constexpr std::string_view hexDigits = "0123456789ABCDEF";
    std::string identity;
    for (const char* c = host; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '.' || byte == '_' || byte == '-') {
            identity += *c;
        } else {
            identity += '%';
            identity += hexDigits[byte >> 4];
            identity += hexDigits[byte & 0xF];
        }
    }
    struct stat pidNamespace {};
    identity += '-';
    identity += ::stat("/proc/self/ns/pid", &pidNamespace) == 0 ? std::to_string(pidNamespace.st_ino) : "0";
    return identity;
}

// False only when the system says that no process has the id.
bool isProcessAlive(pid_t id) { return ::kill(id, 0) == 0 || errno != ESRCH; }

[[noreturn]] void throwRenameError(const fs::path& source, const fs::path& destination, int error) {
    throw fs::filesystem_error("rename", source, destination, std::error_code(error, std::generic_category()));
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Builds the staging object and publishes it; unless it was published, it is removed, also on failure.
template <typename Publish>
bool publishStaged(const fs::path& staging, const StagedPublication::Build& build, const Publish& publish) {
    bool published = false;
    try {
        build(staging);
        published = publish(staging);
    } catch (...) {
        removeQuietly(staging);
        throw;
    }
    if (!published) {
        removeQuietly(staging);
    }
    return published;
}

}  // namespace

fs::path StagedPublication::getStagingPath(const fs::path& destination) {
    std::string name = ".";
    name += fs::path(destination).filename().string();
    name += stagingMarker;
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(stagingCount.fetch_add(1));
    name += '@';
    name += getHostIdentity();
    return destination.parent_path() / name;
}

const std::string& StagedPublication::getHostIdentity() {
    static const std::string identity = readHostIdentity();
    return identity;
}

StagedPublication::StagingOwner StagedPublication::toStagingOwner(std::string_view name) {
    // The host identity holds no "@"; a name of the earlier form may hold one before its marker.
    const std::size_t at = name.rfind('@');
    if (at != std::string_view::npos && at + 1 < name.size()) {
        if (const pid_t id = toProcessId(name.substr(0, at)); id > 0) {
            return {id, name.substr(at + 1)};
        }
    }
    return {toProcessId(name), {}};
}

bool StagedPublication::renameNew(const fs::path& source, const fs::path& destination) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    const int error = errno;
    if (error == EEXIST) {
        return false;
    }
    if (error != EINVAL && error != ENOSYS) {
        throwRenameError(source, destination, error);
    }
    // A file system without the one-step form: a link cannot take an existing name, and a folder cannot
    // replace a folder that holds anything.
    if (!fs::is_directory(fs::symlink_status(source))) {
        if (::link(source.c_str(), destination.c_str()) != 0) {
            const int linkError = errno;
            if (linkError == EEXIST) {
                return false;
            }
            throwRenameError(source, destination, linkError);
        }
        ::unlink(source.c_str());
        return true;
    }
    if (objectExists(destination)) {
        return false;
    }
    if (::rename(source.c_str(), destination.c_str()) != 0) {
        const int renameError = errno;
        if (renameError == EEXIST || renameError == ENOTEMPTY || renameError == ENOTDIR) {
            return false;
        }
        throwRenameError(source, destination, renameError);
    }
    return true;
}

bool StagedPublication::moveNew(const fs::path& source, const fs::path& destination) {
    try {
        return renameNew(source, destination);
    } catch (const fs::filesystem_error& error) {
        if (error.code() != std::errc::cross_device_link) {
            throw;
        }
    }
    // The rename refuses another file system before it looks at destination.
    if (objectExists(destination)) {
        return false;
    }
    const bool folder = fs::is_directory(fs::symlink_status(source));
    const fs::path copy = folder ? createStagingFolder(destination) : getStagingPath(destination);
    const bool published = publishStaged(
        copy,
        [&source](const fs::path& staging) {
            fs::copy(source, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        },
        [&destination](const fs::path& staging) { return renameNew(staging, destination); });
    if (published) {
        // The move is done: a source that cannot be removed whole is left to the sweep, under a staging name
        // where it can be renamed.
        const fs::path removed = getStagingPath(source);
        removeQuietly(::rename(source.c_str(), removed.c_str()) == 0 ? removed : source);
    }
    return published;
}

fs::path StagedPublication::createStagingFolder(const fs::path& destination) {
    for (;;) {
        const fs::path staging = getStagingPath(destination);
        std::error_code error;
        if (fs::create_directory(staging, error)) {
            return staging;
        }
        if (error) {
            throw IOException("System::IO::StagedPublication::createStagingFolder",
                              "Could not create the directory of \"" + staging.generic_string() + "\".");
        }
        removeQuietly(staging);  // left by a killed process that had this process id
    }
}

bool StagedPublication::publishFolder(const fs::path& destination, const Build& build) {
    return publishStaged(createStagingFolder(destination), build,
                         [&](const fs::path& staging) { return renameNew(staging, destination); });
}

bool StagedPublication::publishFile(const fs::path& destination, const Build& write, bool replace) {
    return publishStaged(getStagingPath(destination), write, [&](const fs::path& staging) {
        if (!replace) {
            return renameNew(staging, destination);
        }
        fs::rename(staging, destination);
        return true;
    });
}

void StagedPublication::removeAbandonedStagings(const fs::path& folder) {
    const std::string& ownIdentity = getHostIdentity();
    std::vector<fs::path> abandoned;
    std::unordered_map<pid_t, bool> alive;
    const auto isAbandoned = [&](const StagingOwner& owner) {
        if (!owner.hostIdentity.empty() && owner.hostIdentity != ownIdentity) {
            return false;  // another host's or pid namespace's process: it cannot be looked up from here
        }
        if (owner.processId == ::getpid()) {
            return false;
        }
        const auto found = alive.find(owner.processId);
        return !(found != alive.end() ? found->second
                                      : alive.emplace(owner.processId, isProcessAlive(owner.processId)).first->second);
    };
    // Folder by folder, each listed whole before the next is opened: a folder that vanishes under a concurrent
    // run's rename, or cannot be read, ends only its own listing.
    std::vector<fs::path> folders{folder};
    while (!folders.empty()) {
        const fs::path current = std::move(folders.back());
        folders.pop_back();
        std::error_code error;
        for (fs::directory_iterator entries(current, fs::directory_options::skip_permission_denied, error);
             !error && entries != fs::directory_iterator(); entries.increment(error)) {
            std::error_code statusError;
            const fs::file_type type = entries->symlink_status(statusError).type();
            const fs::path name = entries->path().filename();  // the owner's host identity points into it
            const StagingOwner owner = toStagingOwner(name.native());
            if (owner.processId <= 0) {
                if (type == fs::file_type::directory) {
                    folders.push_back(entries->path());
                }
                continue;
            }
            // A link of a staging name is left alone; remove_all follows no link below a folder either.
            if ((type == fs::file_type::directory || type == fs::file_type::regular) && isAbandoned(owner)) {
                abandoned.push_back(entries->path());
            }
        }
    }
    for (const fs::path& path : abandoned) {
        removeQuietly(path);
    }
}

}  // namespace System::IO
