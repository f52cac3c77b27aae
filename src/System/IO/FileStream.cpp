#include "System/IO/FileStream.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <typeinfo>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/IO/CreateOption.hpp"
#include "System/IO/File.hpp"
#include "System/IO/FileDescriptor.hpp"
#include "System/IO/FileNotFoundException.hpp"
#include "System/IO/IOException.hpp"

namespace fs = std::filesystem;
using System::ExceptionServices::InvalidOperationException;

namespace System::IO {

namespace {

std::string quoted(const fs::path& path) { return "\"" + path.generic_string() + "\""; }

// "Could not find the file of <path>.", with the reason where the path names a FIFO, a socket or a device.
std::string toNotFoundMessage(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        return "Could not find the file of " + quoted(path) + " (" + File::toNotRegularFileReason(status.st_mode) +
               ").";
    }
    return "Could not find the file of " + quoted(path) + ".";
}

bool objectExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Splits text into lines without their line ends; "\r" before "\n" is dropped, and a last line without "\n" is
// a line as it stands.
std::vector<std::string> toLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.emplace_back(text, start);
            break;
        }
        const std::size_t length = end > start && text[end - 1] == '\r' ? end - 1 - start : end - start;
        lines.emplace_back(text, start, length);
        start = end + 1;
    }
    return lines;
}

// Appends all of text; 0, or the error that stopped it.
int appendAll(int descriptor, const std::string& text) {
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t step = ::write(descriptor, text.data() + written, text.size() - written);
        if (step >= 0) {
            written += static_cast<std::size_t>(step);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Cuts the file back to length; a file that is no longer than that is left as it is, never lengthened.
void cutBack(int descriptor, off_t length) {
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && status.st_size > length) {
        (void)!::ftruncate(descriptor, length);
    }
}

// Lets go of the lock of an append when it leaves, also by an exception.
class AppendLock {
public:
    AppendLock(int descriptor, bool locked) : descriptor(descriptor), locked(locked) {}
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;
    ~AppendLock() {
        if (locked) {
            (void)::flock(descriptor, LOCK_UN);
        }
    }

private:
    int descriptor;
    bool locked;
};

}  // namespace

struct FileStream::KeptFile {
    FileDescriptor file;
    // The file open at the descriptor. While it is open no other file can be given its inode, so a path that
    // names this device and inode names this very file.
    dev_t device = 0;
    ino_t inode = 0;
    // Set once an append waited for the file's lock in vain: no later append through this descriptor waits.
    bool lockWaitedOut = false;
};

FileStream::FileStream(const fs::path& path, std::int32_t mode) { open(path, mode, "constructor"); }

FileStream::FileStream(const fs::path& path, const FileIdentity& identity)
    : path(path), mode(FileMode::append), identity(identity) {}

void FileStream::initialize(const fs::path& newPath, std::int32_t newMode) { open(newPath, newMode, "initialize"); }

void FileStream::open(const fs::path& newPath, std::int32_t newMode, const char* methodName) {
    switch (newMode) {
        case FileMode::append:
            identity = File::createFile(newPath, CreateOption::keepExisting);
            break;
        case FileMode::create:
            identity = File::createFile(newPath, CreateOption::replaceExisting);
            break;
        case FileMode::createNew:
            identity = File::createFile(newPath, CreateOption::failIfExists);
            break;
        case FileMode::openRead:
            if (!fs::is_regular_file(fs::status(newPath))) {
                throw FileNotFoundException(typeid(*this), methodName, toNotFoundMessage(newPath));
            }
            identity = {};
            break;
        default:
            break;
    }
    path = newPath;
    mode = newMode;
    if (kept) {
        kept = std::make_shared<KeptFile>();  // copies that share the old descriptor keep it
    }
}

void FileStream::keepOpen() {
    if (!kept) {
        kept = std::make_shared<KeptFile>();
    }
}

void FileStream::finish() const {
    if (!kept) {
        return;
    }
    if (kept->file.isOpen() && !kept->file.close()) {
        const int error = errno;
        throw IOException(typeid(*this), "finish",
                          "Could not write the file of " + quoted(path) + " (" +
                              std::error_code(error, std::generic_category()).message() + ").");
    }
}

bool FileStream::isRegularFile() const { return fs::is_regular_file(fs::status(path)); }

bool FileStream::canRead() const { return mode == FileMode::openRead && isRegularFile(); }

bool FileStream::canWrite() const {
    return (mode == FileMode::append || mode == FileMode::create || mode == FileMode::createNew) && isRegularFile();
}

void FileStream::close() {
    path.clear();
    mode = FileMode::openRead;
    identity = {};
    kept.reset();
}

void FileStream::validateReadable() const {
    if (mode != FileMode::openRead) {
        throw InvalidOperationException(typeid(*this), "validateReadable", "File mode is not \"openRead\".");
    }
    if (!isRegularFile()) {
        throw FileNotFoundException(typeid(*this), "validateReadable", toNotFoundMessage(path));
    }
}

void FileStream::validateWritable() const {
    if (mode != FileMode::append && mode != FileMode::create && mode != FileMode::createNew) {
        throw InvalidOperationException(typeid(*this), "validateWritable",
                                        "File mode is not \"append\", \"create\", or \"createNew\".");
    }
    if (!isRegularFile()) {
        // Whatever took the place of the file this stream made is reported as such, not as a missing file.
        if (identity.isKnown() && objectExists(path)) {
            throw IOException(typeid(*this), "validateWritable", File::toReplacedFileMessage(path));
        }
        throw FileNotFoundException(typeid(*this), "validateWritable", toNotFoundMessage(path));
    }
}

std::vector<std::string> FileStream::readAllLines() const { return toLines(readBytes()); }

std::string FileStream::readBytes() const {
    validateReadable();
    struct stat status {};
    int error = 0;
    const FileDescriptor file = File::openToRead(path, status, error);
    if (!file.isOpen()) {
        throw FileNotFoundException(typeid(*this), "readAllLines",
                                    "Message : Could not open the file of " + quoted(path) +
                                        (error == 0 ? " (" + File::toNotRegularFileReason(status.st_mode) + ")" : "") +
                                        ".");
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(status.st_size));
    if (const int readError = File::readAll(file.get(), text); readError != 0) {
        throw IOException(typeid(*this), "readAllLines",
                          "Could not read the file of " + quoted(path) + " (" +
                              std::error_code(readError, std::generic_category()).message() + ").");
    }
    return text;
}

std::string FileStream::readAllText() const {
    std::string text;
    for (const std::string& line : readAllLines()) {
        text += line;
        text += '\n';
    }
    return text;
}

void FileStream::write(const std::vector<std::string>& lines) const {
    if (lines.empty()) {
        return;
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    write(text);
}

void FileStream::write(const std::string& text) const {
    if (text.empty()) {
        return;
    }
    validateWritable();
    if (kept) {
        appendKept(text);
        return;
    }
    // A full disk, a file-size limit or a lost device must not pass as a finished write, and must not leave
    // part of the text behind. Under the lock no other run that shares the file appends, so cutting back to
    // the length seen under it removes this write only.
    struct stat status {};
    int openError = 0;
    FileDescriptor file = File::openToWrite(path, O_APPEND, identity, status, openError);
    if (!file.isOpen()) {
        throwOpenError(openError);
    }
    const FileIdentity written = identity.isKnown() ? identity : FileIdentity::of(file.get(), status);
    // A lock that another process holds (one who may only read the file can take it) is waited for once per
    // stream; without it the text still goes in one append, but a failed one cannot be cut back safely.
    const bool locked = File::lock(file.get(), path, !lockWaitedOut);
    lockWaitedOut = lockWaitedOut || !locked;
    // The length to cut back to, read under the lock.
    const off_t length = ::lseek(file.get(), 0, SEEK_END);
    if (length < 0) {
        throwWriteError(errno, true);  // nothing written yet
    }
    if (const int error = appendAll(file.get(), text); error != 0) {
        if (locked) {
            cutBack(file.get(), length);
        }
        throwWriteError(error, locked);
    }
    if (!file.close()) {
        const int error = errno;
        if (locked) {
            cutBackClosed(written, length, text.size());
        }
        throwWriteError(error, locked);
    }
}

void FileStream::appendKept(const std::string& text) const {
    KeptFile& file = *kept;
    if (!file.file.isOpen()) {
        struct stat status {};
        int openError = 0;
        file.file = File::openToWrite(path, O_APPEND, identity, status, openError);
        if (!file.file.isOpen()) {
            throwOpenError(openError);
        }
        file.device = status.st_dev;
        file.inode = status.st_ino;
    } else {
        // The name must still hold the file: whatever took its place gets nothing, and the append fails.
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0) {
            const int error = errno;
            if (error == ENOENT) {
                throw FileNotFoundException(typeid(*this), "write", toNotFoundMessage(path));
            }
            throwWriteError(error, true);  // nothing written yet
        }
        if (named.st_dev != file.device || named.st_ino != file.inode) {
            throw IOException(typeid(*this), "write", File::toReplacedFileMessage(path));
        }
    }
    const int descriptor = file.file.get();
    // The lock is waited for once per file: a reader who holds it costs the run one wait, not one per line.
    const bool locked = File::lock(descriptor, path, !file.lockWaitedOut);
    file.lockWaitedOut = file.lockWaitedOut || !locked;
    const AppendLock unlock(descriptor, locked);
    // The length to cut back to, read under the lock: nothing another run appends meanwhile is removed.
    const off_t length = ::lseek(descriptor, 0, SEEK_END);
    if (length < 0) {
        throwWriteError(errno, true);  // nothing written yet
    }
    if (const int error = appendAll(descriptor, text); error != 0) {
        if (locked) {
            cutBack(descriptor, length);
        }
        throwWriteError(error, locked);
    }
}

void FileStream::throwOpenError(int error) const {
    if (error == 0) {
        throw IOException(typeid(*this), "write", File::toReplacedFileMessage(path));
    }
    throw FileNotFoundException(typeid(*this), "write",
                                "Could not open the file of " + quoted(path) + " (" +
                                    std::error_code(error, std::generic_category()).message() + ").");
}

void FileStream::throwWriteError(int error, bool cutBack) const {
    throw IOException(typeid(*this), "write",
                      "Could not write the file of " + quoted(path) + " (" +
                          std::error_code(error, std::generic_category()).message() + ")" +
                          (cutBack ? "." : "; what was written of this text stays, since another process held the "
                                           "file's lock."));
}

void FileStream::cutBackClosed(const FileIdentity& written, off_t length, std::size_t size) const {
    struct stat status {};
    int error = 0;
    const FileDescriptor file = File::openToWrite(path, 0, written, status, error);
    // Only under the lock, and only while nothing has been appended after this write.
    if (file.isOpen() && File::lock(file.get(), path, true) && ::fstat(file.get(), &status) == 0 &&
        status.st_size == length + static_cast<off_t>(size)) {
        (void)!::ftruncate(file.get(), length);
    }
}

void FileStream::validateWriterTarget(const fs::path& target, std::int32_t targetMode,
                                      const std::string& extension) const {
    using System::ExceptionServices::ArgumentOutOfRangeException;
    if (targetMode == FileMode::openRead) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor", "File mode is not writable.");
    }
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        throw fs::filesystem_error("status", target, error);
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor", "File mode is not writable.");
    }
    if (target.extension() != extension) {
        throw ArgumentOutOfRangeException(
            typeid(*this), "constructor",
            "The extension of \"" + target.generic_string() + "\" is not \"" + extension + "\".");
    }
}

}  // namespace System::IO
