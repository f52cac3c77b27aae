// Static functions that create and copy files and convert text to numbers.
#include "System/IO/File.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>
#include <string>
#include <system_error>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/FileDescriptor.hpp"
#include "System/IO/FileNotFoundException.hpp"
#include "System/IO/FolderTrust.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/StagedPublication.hpp"
#include "System/IO/StreamReader.hpp"

namespace System::IO {

namespace fs = std::filesystem;
using System::ExceptionServices::ArgumentOutOfRangeException;

namespace {

std::string quoted(const fs::path& path) { return "\"" + path.generic_string() + "\""; }

// Removes a non-directory object; unlink never removes a directory, even one that
// took the object's place after it was inspected.
void removeNonDirectory(const fs::path& path, const char* methodName) {
    if (::unlink(path.c_str()) == 0) return;
    const int error = errno;
    if (error == EISDIR || error == EPERM) {
        if (fs::is_directory(fs::symlink_status(path))) {
            throw IOException(methodName, "File path of " + quoted(path) + " is the path to an existing directory.");
        }
    }
    if (error == ENOENT) return;
    throw fs::filesystem_error("unlink", path, std::error_code(error, std::generic_category()));
}

std::error_code lastError() { return {errno, std::generic_category()}; }

// Whether the link at path may be followed: its owner is trusted in the folder that holds it.
bool isTrustedLink(const fs::path& path) {
    struct stat link {};
    struct stat folder {};
    const fs::path parent = path.parent_path();
    return ::lstat(path.c_str(), &link) == 0 && ::stat(parent.empty() ? "." : parent.c_str(), &folder) == 0 &&
           FolderTrust::isTrustedOwner(link.st_uid, folder);
}

// Copies what is left of in to out, in the kernel where it can; the error of the step that failed is kept, so
// that a full disk reads as one and not as a failure of the device.
bool copyContents(int in, int out, std::error_code& error) {
    for (;;) {
        const ssize_t sent = ::sendfile(out, in, nullptr, 1 << 30);
        if (sent > 0) {
            continue;
        }
        if (sent == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            error = lastError();
            return false;
        }
        break;  // no kernel copy between these two: read and write
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t read = ::read(in, buffer.data(), buffer.size());
        if (read == 0) {
            return true;
        }
        if (read < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = lastError();
            return false;
        }
        for (ssize_t written = 0; written < read;) {
            const ssize_t step = ::write(out, buffer.data() + written, static_cast<std::size_t>(read - written));
            if (step < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = lastError();
                return false;
            }
            written += step;
        }
    }
}

[[noreturn]] void throwCopyError(const fs::path& source, const fs::path& destination, std::error_code error) {
    throw fs::filesystem_error("copy_file", source, destination, error);
}

// The open source file of a copy and its status; fails unless it is a regular file.
FileDescriptor openSource(const fs::path& source, const fs::path& destination, struct stat& status) {
    int error = 0;
    FileDescriptor in = File::openToRead(source, status, error);
    if (!in.isOpen()) {
        throwCopyError(source, destination,
                       error != 0 ? std::error_code(error, std::generic_category())
                                  : std::make_error_code(std::errc::not_supported));
    }
    return in;
}

// Copies in to the open out and closes out; undo, called on failure, removes what was written.
template <typename Undo>
void copyAndClose(const fs::path& source, const fs::path& destination, FileDescriptor& in, FileDescriptor& out,
                  const Undo& undo) {
    std::error_code error;
    bool copied = false;
    try {
        copied = copyContents(in.get(), out.get(), error);
    } catch (...) {
        undo();
        throw;
    }
    if (copied && !out.close()) {
        copied = false;
        error = lastError();
    }
    if (!copied) {
        undo();
        throwCopyError(source, destination, error);
    }
}

// Copies a regular file to a destination that this call creates; false when an object is there already. A copy
// that fails is removed and throws the file-system error of "copy_file" with its real reason.
bool copyNew(const fs::path& source, const fs::path& destination) {
    struct stat status {};
    FileDescriptor in = openSource(source, destination, status);
    FileDescriptor out(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & File::fileMode));
    if (!out.isOpen()) {
        if (errno == EEXIST) {
            return false;
        }
        throwCopyError(source, destination, lastError());
    }
    copyAndClose(source, destination, in, out, [&] {
        out.close();
        ::unlink(destination.c_str());
    });
    return true;
}

}  // namespace

void File::validateCreatingFilePath(const fs::path& path) {
    if (!path.has_filename()) {
        throw IOException("System::IO::File::validateCreatingFilePath", quoted(path) + " does not constain filename.");
    }
    const fs::path parent = path.parent_path();
    // A bare relative name lives in the working directory.
    if (!fs::is_directory(fs::status(parent.empty() ? fs::path(".") : parent))) {
        throw DirectoryNotFoundException("System::IO::File::validateCreatingFilePath",
                                         "Parent path of " + quoted(parent) + " is not a path to a directory.");
    }
}

FileIdentity File::createFile(const fs::path& path, int createOption) {
    constexpr const char* methodName = "System::IO::File::createFile";
    validateCreatingFilePath(path);
    FolderTrust::verifyPath(path);  // the way to it, and what stands at its name
    const fs::file_status status = fs::symlink_status(path);
    if (fs::exists(status)) {
        switch (createOption) {
            case CreateOption::failIfExists:
                throw IOException(methodName, "File path is the path to an existing object.");
            case CreateOption::keepExisting:
                if (const FileIdentity kept = FileIdentity::of(path); kept.isKnown()) {
                    return kept;
                }
                break;  // removed meanwhile
            case CreateOption::replaceExisting:
                if (fs::is_directory(status)) {
                    throw IOException(methodName,
                                      "File path of " + quoted(path) + " is the path to an existing directory.");
                }
                removeNonDirectory(path, methodName);
                break;
            default:
                throw ArgumentOutOfRangeException(methodName, "\"createOption\" is invalid.");
        }
    }
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode));
    const FileIdentity created = file.isOpen() ? FileIdentity::of(file.get()) : FileIdentity{};
    if (!created.isKnown()) {
        // Another thread or process made it a moment ago: kept, as when it was there before, where it may be used.
        if (createOption == CreateOption::keepExisting && errno == EEXIST) {
            FolderTrust::verifyPath(path);
            if (const FileIdentity kept = FileIdentity::of(path); kept.isKnown()) {
                return kept;
            }
        }
        throw FileNotFoundException(methodName, "Could not open the file of " + quoted(path) + ".");
    }
    return created;
}

void File::copy(const fs::path& sourcePath, const fs::path& destinationPath, int createOption) {
    validateCreatingFilePath(destinationPath);
    if (createOption != CreateOption::replaceExisting) {
        FolderTrust::verifyPath(destinationPath);  // a replacing copy is checked by its publication
    }
    switch (createOption) {
        case CreateOption::failIfExists:
            if (!copyNew(sourcePath, destinationPath)) {
                throwCopyError(sourcePath, destinationPath, std::make_error_code(std::errc::file_exists));
            }
            return;
        case CreateOption::keepExisting:
            copyNew(sourcePath, destinationPath);
            return;
        case CreateOption::replaceExisting:
            break;
        default:
            throw ArgumentOutOfRangeException("System::IO::File::copy", "\"createOption\" is invalid.");
    }
    // The old destination stays whole until the complete copy takes its place.
    StagedPublication::publishFile(
        destinationPath,
        [&](const FileStream& staging) { copyInto(sourcePath, staging.getPath(), staging.getIdentity()); },
        StagedPublication::Replacement::ownFile);
}

void File::copyInto(const fs::path& sourcePath, const fs::path& destinationPath, const FileIdentity& destination) {
    struct stat status {};
    FileDescriptor in = openSource(sourcePath, destinationPath, status);
    struct stat target {};
    int error = 0;
    FileDescriptor out = openToWrite(destinationPath, 0, destination, target, error);
    if (!out.isOpen()) {
        if (error == 0) {
            throw IOException("System::IO::File::copyInto", toReplacedFileMessage(destinationPath));
        }
        throwCopyError(sourcePath, destinationPath, std::error_code(error, std::generic_category()));
    }
    if (::ftruncate(out.get(), 0) != 0 || ::fchmod(out.get(), status.st_mode & target.st_mode & 07777) != 0) {
        throwCopyError(sourcePath, destinationPath, lastError());
    }
    copyAndClose(sourcePath, destinationPath, in, out, [&] {
        if (out.isOpen()) {
            (void)!::ftruncate(out.get(), 0);
        }
    });
}

FileDescriptor File::openToWrite(const fs::path& path, int flags, const FileIdentity& identity, struct stat& status,
                                 int& error) {
    // Without waiting: a named pipe that no one reads, or a socket, fails to open (ENXIO), one that someone reads
    // is opened and refused below.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags));
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0) {
        error = errno == ENXIO ? 0 : errno;
        file.close();
        return file;
    }
    if (!S_ISREG(status.st_mode) || (identity.isKnown() && !FileIdentity::of(file.get(), status).isSameFile(identity))) {
        error = 0;
        file.close();
    }
    return file;
}

FileDescriptor File::openToRead(const fs::path& path, struct stat& status, int& error) {
    if (::stat(path.c_str(), &status) != 0) {
        error = errno;
        return {};
    }
    if (!S_ISREG(status.st_mode)) {
        error = 0;
        return {};
    }
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A link is followed only once its owner is known to be trusted where it stands.
    FileDescriptor file(::open(path.c_str(), flags | O_NOFOLLOW));
    if (!file.isOpen() && errno == ELOOP) {
        if (!isTrustedLink(path)) {
            error = EACCES;
            return file;
        }
        file = FileDescriptor(::open(path.c_str(), flags));
    }
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0) {
        error = errno;
        file.close();
        return file;
    }
    if (!S_ISREG(status.st_mode)) {
        error = 0;
        file.close();
    }
    return file;
}

int File::readAll(int descriptor, std::string& text) {
    char buffer[1 << 14];
    for (;;) {
        const ssize_t read = ::read(descriptor, buffer, sizeof(buffer));
        if (read > 0) {
            text.append(buffer, static_cast<std::size_t>(read));
        } else if (read == 0) {
            return 0;
        } else if (errno != EINTR) {
            return errno;
        }
    }
}

bool File::lock(int descriptor, const fs::path& path, bool wait) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point start{};
    std::chrono::milliseconds pause{1};
    for (;;) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return true;  // a file system without locks: the write goes on
        }
        if (start == Clock::time_point{}) {
            start = Clock::now();  // only a lock held elsewhere is timed
        }
        const auto waited = Clock::now() - start;
        if (!wait || waited >= lockWaitLimit) {
            break;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, lockWaitLimit - waited));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    if (wait) {
        // One write of one line, so that the lines of several threads never mix.
        const std::string line = "Waited " + std::to_string(lockWaitLimit.count() / 1000) + " s for the lock on \"" +
                                 path.generic_string() + "\", which another process holds; writing without it.\n";
        (void)!::write(STDERR_FILENO, line.data(), line.size());
    }
    return false;
}

std::string File::toReplacedFileMessage(const fs::path& path) {
    std::string message = "Could not write the file of \"";
    message += path.generic_string();
    message += "\" (another object has taken its place).";
    return message;
}

const char* File::toObjectKind(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return "a regular file";
        case S_IFDIR:
            return "a folder";
        case S_IFIFO:
            return "a named pipe";
        case S_IFSOCK:
            return "a socket";
        case S_IFCHR:
            return "a character device";
        case S_IFBLK:
            return "a block device";
        case S_IFLNK:
            return "a symbolic link";
        default:
            return "an object of an unknown type";
    }
}

std::string File::toNotRegularFileReason(mode_t mode) {
    return std::string("it is ") + toObjectKind(mode) + ", not a regular file";
}

int File::toIntegerValue(std::string_view text) {
    int value = 0;
    if (!StreamReader::tryToIntegerValue(text, value)) {
        throw ArgumentOutOfRangeException("System::IO::File::toIntegerValue", "Input text is invalid.");
    }
    return value;
}

double File::toFractionalValue(std::string_view text) {
    double value = 0.0;
    if (!StreamReader::tryToFractionalValue(text, value)) {
        throw ArgumentOutOfRangeException("System::IO::File::toFractionalValue", "Input text is invalid.");
    }
    return value;
}

}  // namespace System::IO
