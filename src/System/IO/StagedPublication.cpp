#include "System/IO/StagedPublication.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "System/Fnv1aHash.hpp"
#include "System/IO/CreateOption.hpp"
#include "System/IO/Directory.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/File.hpp"
#include "System/IO/FileDescriptor.hpp"
#include "System/IO/FileIdentity.hpp"
#include "System/IO/FileNotFoundException.hpp"
#include "System/IO/FilePermissions.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/InvalidFileException.hpp"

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

constexpr std::string_view hexDigits = "0123456789abcdef";

void appendHex(std::string& text, std::uint64_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        text += hexDigits[(value >> shift) & 0xF];
    }
}

struct HostIdentity {
    std::string text;
    bool known = false;
};

HostIdentity readHostIdentity() {
    char host[256] = {};
    if (::gethostname(host, sizeof(host) - 1) != 0) {
        host[0] = '\0';
    }
    HostIdentity identity{StagedPublication::toHostName(host) + '-', false};
    struct stat pidNamespace {};
    if (::stat("/proc/self/ns/pid", &pidNamespace) == 0) {
        identity.text += std::to_string(pidNamespace.st_ino);
        identity.known = true;
    } else {
        std::uint64_t random = 0;
        if (::getrandom(&random, sizeof(random), 0) != static_cast<ssize_t>(sizeof(random))) {
            random = Fnv1aHash::compute(std::to_string(::getpid()) + '-' +
                                        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        }
        identity.text += "unknown";
        appendHex(identity.text, random, 16);
    }
    return identity;
}

const HostIdentity& hostIdentity() {
    static const HostIdentity identity = readHostIdentity();
    return identity;
}

// False only when the system says that no process has the id.
bool isProcessAlive(pid_t id) { return ::kill(id, 0) == 0 || errno != ESRCH; }

[[noreturn]] void throwRenameError(const fs::path& source, const fs::path& destination, int error) {
    throw fs::filesystem_error("rename", source, destination, std::error_code(error, std::generic_category()));
}

void removeQuietly(const fs::path& path) noexcept {
    std::error_code ignored;
    Directory::removeAll(path, ignored);
}

// The path with staging, where it begins with it, replaced by destination.
fs::path toDestinationPath(const fs::path& path, const fs::path& staging, const fs::path& destination) {
    const std::string_view text = path.native();
    const std::string_view prefix = staging.native();
    if (prefix.empty() || !text.starts_with(prefix) || (text.size() > prefix.size() && text[prefix.size()] != '/')) {
        return path;
    }
    return fs::path(destination.native() + std::string(text.substr(prefix.size())));
}

// The operation of a file-system error, read back from its text "filesystem error: <operation>: <reason> [...]".
std::string_view toOperation(const fs::filesystem_error& error) {
    constexpr std::string_view lead = "filesystem error: ";
    const std::string_view text = error.what();
    const std::string reason = ": " + error.code().message();
    if (!text.starts_with(lead)) {
        return {};
    }
    const std::size_t end = text.find(reason, lead.size());
    return end == std::string_view::npos ? std::string_view() : text.substr(lead.size(), end - lead.size());
}

// Throws error, the exception being handled, again with destination in its message where that named staging.
template <typename Exception>
[[noreturn]] void throwNamingDestination(const Exception& error, const fs::path& staging, const fs::path& destination) {
    std::string message = error.getMessage();
    const std::string stagingText = staging.generic_string();
    const std::size_t at = message.find(stagingText);
    if (at == std::string::npos) {
        throw;
    }
    message.replace(at, stagingText.size(), destination.generic_string());
    throw Exception(error, std::move(message));
}

// Passes on the exception in flight, naming destination where it named the staging object (a file or a file
// of a folder being built), so that a report shows where the result was to go, not the hidden name.
[[noreturn]] void rethrowNamingDestination(const fs::path& staging, const fs::path& destination) {
    try {
        throw;
    } catch (const FileNotFoundException& error) {
        throwNamingDestination(error, staging, destination);
    } catch (const DirectoryNotFoundException& error) {
        throwNamingDestination(error, staging, destination);
    } catch (const InvalidFileException& error) {
        throwNamingDestination(error, staging, destination);
    } catch (const IOException& error) {
        throwNamingDestination(error, staging, destination);
    } catch (const fs::filesystem_error& error) {
        const fs::path first = toDestinationPath(error.path1(), staging, destination);
        const fs::path second = toDestinationPath(error.path2(), staging, destination);
        const std::string operation(toOperation(error));
        if (operation.empty() || (first == error.path1() && second == error.path2())) {
            throw;
        }
        if (second.empty()) {
            throw fs::filesystem_error(operation, first, error.code());
        }
        throw fs::filesystem_error(operation, first, second, error.code());
    }
}

// The stem of a staging name whose owner has been read from it, or empty when the name is none.
std::string_view toStem(std::string_view name, const StagedPublication::StagingOwner& owner) {
    if (owner.processId <= 0) {
        return {};
    }
    const std::string_view base =
        owner.hostIdentity.empty() ? name : name.substr(0, name.size() - owner.hostIdentity.size() - 1);
    return base.substr(1, base.rfind(stagingMarker) - 1);
}

// Copies the entries of folder source into the existing folder destination; links are copied as links.
void copyEntries(const fs::path& source, const fs::path& destination) {
    for (const DirectoryEntry& entry : Directory::listEntries(source)) {
        const fs::path from = source / entry.name;
        const fs::path to = destination / entry.name;
        switch (entry.type) {
            case fs::file_type::directory:
                // Made as the run makes folders, whatever the mode of the one copied.
                if (!Directory::createNewDirectory(to)) {
                    throw fs::filesystem_error("copy", from, to, std::make_error_code(std::errc::file_exists));
                }
                copyEntries(from, to);
                break;
            case fs::file_type::symlink:
                fs::copy_symlink(from, to);
                break;
            case fs::file_type::regular:
                File::copy(from, to, CreateOption::failIfExists);
                break;
            default:
                throw fs::filesystem_error("copy", from, to, std::make_error_code(std::errc::not_supported));
        }
    }
}

// Builds the staging object and publishes it at destination; unless it was published, discard removes it, also
// on failure, whose report names destination in place of the staging object.
template <typename Build, typename Publish, typename Discard>
bool publishStaged(const fs::path& staging, const fs::path& destination, const Build& build, const Publish& publish,
                   const Discard& discard) {
    bool published = false;
    try {
        build();
        published = publish();
    } catch (...) {
        discard();
        rethrowNamingDestination(staging, destination);
    }
    if (!published) {
        discard();
    }
    return published;
}

// A staging folder is built and published; unless it was published, it is removed.
template <typename Build, typename Publish>
bool publishStagedFolder(const fs::path& staging, const fs::path& destination, const Build& build,
                         const Publish& publish) {
    return publishStaged(
        staging, destination, [&] { build(staging); }, [&] { return publish(staging); },
        [&]() noexcept { removeQuietly(staging); });
}

// Whether the name staging still holds the file own: the same file, not a link to one.
bool holdsOwnFile(const fs::path& staging, const FileIdentity& own) { return own.isSameFile(FileIdentity::of(staging)); }

// The first staging name beside destination at which make (a system call that fails with EEXIST on a taken
// name) succeeds: a name that is taken already, by whatever, is passed over, never used or removed. Empty, with
// error set, when make fails otherwise.
template <typename Make>
fs::path makeAtFreeStagingName(const fs::path& destination, const Make& make, std::error_code& error) {
    for (;;) {
        fs::path staging = StagedPublication::getStagingPath(destination);
        if (make(staging.c_str())) {
            return staging;
        }
        if (errno != EEXIST) {
            error.assign(errno, std::generic_category());
            return {};
        }
    }
}

// A fresh staging file beside destination, created by this call with the permission bits of mode (less the
// umask) and open at descriptor.
fs::path createStagingFile(const fs::path& destination, mode_t mode, FileDescriptor& descriptor) {
    std::error_code error;
    fs::path staging = makeAtFreeStagingName(
        destination,
        [&](const char* name) {
            descriptor = FileDescriptor(::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            return descriptor.isOpen();
        },
        error);
    if (error) {
        throw fs::filesystem_error("open", destination, error);
    }
    return staging;
}

// Renames path to a fresh staging name beside it, so that a removal that stops half-way leaves nothing under its
// name; the new name, or path itself where it cannot be renamed.
fs::path renameAside(const fs::path& path) {
    std::error_code error;
    fs::path aside = makeAtFreeStagingName(
        path,
        [&](const char* name) { return ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name, RENAME_NOREPLACE) == 0; },
        error);
    return error ? path : aside;
}

}  // namespace

std::string StagedPublication::toStagingStem(std::string_view finalName) {
    if (finalName.size() <= maximumStemLength) {
        return std::string(finalName);
    }
    std::size_t cut = maximumStemLength - 17;
    while (cut > 0 && (static_cast<unsigned char>(finalName[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    std::string stem(finalName.substr(0, cut));
    stem += '~';
    appendHex(stem, Fnv1aHash::compute(finalName), 16);
    return stem;
}

std::string StagedPublication::toHostName(std::string_view hostName) {
    constexpr std::string_view upperHexDigits = "0123456789ABCDEF";
    std::string written;
    for (const char c : hostName) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '.' || byte == '_' || byte == '-') {
            written += c;
        } else {
            written += '%';
            written += upperHexDigits[byte >> 4];
            written += upperHexDigits[byte & 0xF];
        }
    }
    if (written.size() <= maximumHostNameLength) {
        return written;
    }
    // "%" only ever starts an escape, so a cut that would split one moves before it.
    std::size_t cut = 15;
    if (written[cut - 1] == '%') {
        cut -= 1;
    } else if (written[cut - 2] == '%') {
        cut -= 2;
    }
    written.resize(cut);
    written += '~';
    appendHex(written, Fnv1aHash::compute(hostName), 8);
    return written;
}

fs::path StagedPublication::getStagingPath(const fs::path& destination) {
    std::string name = ".";
    name += toStagingStem(fs::path(destination).filename().native());
    name += stagingMarker;
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(stagingCount.fetch_add(1));
    name += '@';
    name += getHostIdentity();
    return destination.parent_path() / name;
}

const std::string& StagedPublication::getHostIdentity() { return hostIdentity().text; }

bool StagedPublication::isHostIdentityKnown() { return hostIdentity().known; }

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
    FolderTrust::verifyPath(destination.parent_path());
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
    // A failing copy is named by what was moved where, not by the hidden staging object.
    const auto namingTheMove = [&source, &destination](const auto& copy) {
        return [&source, &destination, &copy](const auto& staging) {
            try {
                copy(staging);
            } catch (const fs::filesystem_error& error) {
                throw fs::filesystem_error("move", source, destination, error.code());
            }
        };
    };
    bool published = false;
    if (fs::is_directory(fs::symlink_status(source))) {
        const auto copyFolder = [&source](const fs::path& staging) { copyEntries(source, staging); };
        published =
            publishStagedFolder(createStagingFolder(destination), destination, namingTheMove(copyFolder),
                                [&destination](const fs::path& staging) { return renameNew(staging, destination); });
    } else {
        const auto copyFile = [&source](const FileStream& staging) {
            File::copyInto(source, staging.getPath(), staging.getIdentity());
        };
        published = publishFile(destination, namingTheMove(copyFile), Replacement::none);
    }
    if (published) {
        // The move is done: a source that cannot be removed whole is left to the sweep, under a staging name
        // where it can be renamed.
        removeQuietly(renameAside(source));
    }
    return published;
}

fs::path StagedPublication::createStagingFolder(const fs::path& destination) {
    FolderTrust::verifyPath(destination.parent_path());
    std::error_code error;
    fs::path staging = makeAtFreeStagingName(
        destination, [](const char* name) { return ::mkdir(name, Directory::folderMode) == 0; }, error);
    if (error) {
        throw IOException(
            "System::IO::StagedPublication::createStagingFolder",
            "Could not create the directory of \"" + destination.generic_string() + "\" (" + error.message() + ").");
    }
    return staging;
}

bool StagedPublication::publishFolder(const fs::path& destination, const Build& build) {
    return publishStagedFolder(createStagingFolder(destination), destination, build,
                               [&](const fs::path& staging) { return renameNew(staging, destination); });
}

bool StagedPublication::publishFile(const fs::path& destination, const WriteFile& write, Replacement replacement) {
    const bool replace = replacement != Replacement::none;
    FolderTrust::verifyPath(replace ? destination : destination.parent_path());
    // A rewritten input keeps its owner, permissions and extended attributes, as an editor saving in place does; a
    // link is replaced by a file with those of its target, which is left as it is. They are read through one
    // descriptor of the replaced file. Until then the staging file is private.
    struct stat replaced {};
    FileDescriptor source;
    if (replacement == Replacement::keepingItsBits) {
        int error = 0;
        source = File::openToRead(destination, replaced, error);
        // What cannot be read cannot be kept: nothing is replaced then.
        if (!source.isOpen() && error == EACCES) {
            throw fs::filesystem_error("open", destination, std::error_code(error, std::generic_category()));
        }
    }
    const bool keep = source.isOpen();
    FileDescriptor descriptor;
    const fs::path staging = createStagingFile(destination, keep ? 0600 : File::fileMode, descriptor);
    const FileIdentity created = FileIdentity::of(descriptor.get());
    if (!created.isKnown()) {
        const std::error_code error(errno, std::generic_category());
        descriptor.close();
        ::unlink(staging.c_str());
        throw fs::filesystem_error("open", destination, error);
    }
    const FileStream stagingFile(staging, created);
    const auto build = [&] {
        write(stagingFile);
        if (keep) {
            FilePermissions::keep(descriptor.get(), source.get(), replaced, destination);
        }
    };
    // Only the file this call made is published, never an object that took its name meanwhile.
    const auto publish = [&] {
        if (!holdsOwnFile(staging, created)) {
            throw IOException("System::IO::StagedPublication::publishFile", File::toReplacedFileMessage(destination));
        }
        if (!replace) {
            return renameNew(staging, destination);
        }
        fs::rename(staging, destination);
        return true;
    };
    // Closed first, so that a run out of descriptors can still remove it; an object that took its name is not
    // this call's to remove. The descriptor is held until then, so no other file can have the identity.
    const auto discard = [&]() noexcept {
        const bool own = holdsOwnFile(staging, created);
        descriptor.close();
        if (own) {
            ::unlink(staging.c_str());
        }
    };
    return publishStaged(staging, destination, build, publish, discard);
}

bool LeftoverSweep::isAbandoned(const StagedPublication::StagingOwner& owner) {
    if (owner.processId <= 0 || owner.processId == ::getpid() || !StagedPublication::isHostIdentityKnown()) {
        return false;
    }
    if (!owner.hostIdentity.empty() && owner.hostIdentity != StagedPublication::getHostIdentity()) {
        return false;  // another host's or pid namespace's process: it cannot be looked up from here
    }
    const auto found = alive.find(owner.processId);
    return !(found != alive.end() ? found->second
                                  : alive.emplace(owner.processId, isProcessAlive(owner.processId)).first->second);
}

void LeftoverSweep::visitFolder(const fs::path& folder, std::vector<DirectoryEntry>& entries) {
    std::erase_if(entries, [&](const DirectoryEntry& entry) {
        const StagedPublication::StagingOwner owner = StagedPublication::toStagingOwner(entry.name);
        if (owner.processId <= 0 || entry.type == fs::file_type::symlink) {
            return false;  // a link of a staging name is left alone, and removeAll follows none below a folder
        }
        if (isAbandoned(owner)) {
            leftovers.push_back({folder / entry.name, entry.type == fs::file_type::directory});
        }
        return true;
    });
}

void LeftoverSweep::collectBeside(const fs::path& folder, const std::vector<DirectoryEntry>& entries,
                                  const std::vector<std::string>& names) {
    const auto isStaging = [](const DirectoryEntry& entry) {
        return StagedPublication::toStagingOwner(entry.name).processId > 0;
    };
    if (std::none_of(entries.begin(), entries.end(), isStaging)) {
        return;  // the common case: no staging name among a folder of the user's files
    }
    // The stems the files' stagings have: today's, and the whole name that earlier versions used.
    std::unordered_set<std::string> stems;
    for (const std::string& name : names) {
        stems.insert(StagedPublication::toStagingStem(name));
        stems.insert(name);
    }
    for (const DirectoryEntry& entry : entries) {
        if (entry.type != fs::file_type::regular) {
            continue;  // a run makes only files here; anything else is the user's
        }
        const StagedPublication::StagingOwner owner = StagedPublication::toStagingOwner(entry.name);
        if (owner.processId > 0 && stems.contains(std::string(toStem(entry.name, owner))) && isAbandoned(owner)) {
            leftovers.push_back({folder / entry.name, false});
        }
    }
}

void LeftoverSweep::remove() noexcept {
    for (const Leftover& leftover : leftovers) {
        if (leftover.folder) {
            removeQuietly(leftover.path);  // no link followed, no mount crossed
        } else {
            ::unlink(leftover.path.c_str());
        }
    }
    leftovers.clear();
}

}  // namespace System::IO
