// A named file with its mode, read or appended to by whole-file operations.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "System/IO/FileIdentity.hpp"

namespace System::IO {

// How a stream uses its file; values are plain 32-bit integers.
struct FileMode final {
    FileMode() = delete;

    static constexpr std::int32_t append = 0;     // created empty when missing, kept otherwise
    static constexpr std::int32_t create = 1;     // any existing object replaced by an empty file
    static constexpr std::int32_t createNew = 2;  // the file must not exist yet
    static constexpr std::int32_t openRead = 3;   // the file must exist; read only
};

// Opens the file for each operation only, unless keepOpen asks it to append through one descriptor for as long as
// the stream lives. A stream that made its file writes only while its path still names that very file: no link is
// followed, and another object put in its place is refused. Member functions throw with the stream's run-time
// class.
class FileStream {
public:
    FileStream(const std::filesystem::path& path, std::int32_t mode);
    // The stream of a file made elsewhere (a staging file), in mode append.
    FileStream(const std::filesystem::path& path, const FileIdentity& identity);
    FileStream(const FileStream&) = default;
    FileStream(FileStream&&) noexcept = default;
    FileStream& operator=(const FileStream&) = default;
    FileStream& operator=(FileStream&&) noexcept = default;
    virtual ~FileStream() = default;

    // The mode is openRead and the path names an existing regular file.
    virtual bool canRead() const;
    // The mode is append, create or createNew and the path names an existing regular file.
    virtual bool canWrite() const;
    // Empties the path and sets the mode to openRead; a kept descriptor is closed once no copy shares it.
    virtual void close();

    // Applies the construction actions of the mode to this stream (one that keeps its file open goes on doing so,
    // with a descriptor of the new file).
    void initialize(const std::filesystem::path& path, std::int32_t mode);

    // For a file appended to for a whole run (a log, a trajectory): from its next append on, this stream and the
    // copies made of it afterwards append through one descriptor, which that append opens with the checks of any
    // append and which stays open until the last of them is closed or destroyed. Before every later append the
    // path must still name that very file: a file, a link or any other object put in its place is refused
    // (nothing is written, IOException "another object has taken its place"). A lock that another process holds
    // is waited for once for all of them together (File::lock). As with any stream, threads that write through
    // such copies take turns under a mutex of their own.
    void keepOpen();
    // Closes the descriptor that keepOpen keeps, for every copy that shares it; nothing for a stream that keeps
    // none. A write that the file system failed only at the close (a network file system) throws IOException
    // "Could not write the file of "<path>" (<reason>)." with the method "finish"; what was written stays. A later
    // append opens the file again, as the first one did.
    void finish() const;

    const std::filesystem::path& getPath() const { return path; }
    std::int32_t getMode() const { return mode; }
    // The file this stream made or found at construction; unknown for openRead.
    const FileIdentity& getIdentity() const { return identity; }

    void validateReadable() const;
    void validateWritable() const;

    // Every line without its line end; "\r" before "\n" is dropped.
    std::vector<std::string> readAllLines() const;
    // Every line followed by "\n".
    std::string readAllText() const;
    // Appends every text followed by "\n"; an empty list does nothing.
    void write(const std::vector<std::string>& lines) const;
    // Appends the text unchanged; an empty text does nothing. The append holds an advisory lock on the file,
    // and one that fails is cut back to where it began: never below, and never lengthening the file. A lock that
    // another process holds is waited for up to File::lockWaitLimit, once per stream, or once per kept descriptor
    // (File::lock); an append without it is one write all the same, but is not cut back when it fails.
    void write(const std::string& text) const;

protected:
    // Empty path in mode openRead, for derived streams that choose their file later.
    FileStream() = default;

    // The file's bytes as they stand, read through one descriptor that no FIFO or device can hold up; fails as
    // readAllLines does.
    std::string readBytes() const;

    // Checks a writer's target before any file is touched: a writable mode, no object other than a
    // regular file at the path, and the given extension. Failures name the writer's class.
    void validateWriterTarget(const std::filesystem::path& target, std::int32_t targetMode,
                              const std::string& extension) const;

    std::filesystem::path path;
    std::int32_t mode = FileMode::openRead;
    FileIdentity identity;
    // Set once a write of this stream waited for its file's lock in vain; later writes do not wait again.
    mutable bool lockWaitedOut = false;

private:
    // The descriptor of a stream that keeps its file open, shared by its copies.
    struct KeptFile;

    void open(const std::filesystem::path& newPath, std::int32_t newMode, const char* methodName);
    // write through the kept descriptor, opened by the first append.
    void appendKept(const std::string& text) const;
    // The failure of an append whose open failed with error (0: another object in the file's place).
    [[noreturn]] void throwOpenError(int error) const;
    // cutBack: whether a failed append was cut back (it was, under the lock).
    [[noreturn]] void throwWriteError(int error, bool cutBack) const;
    // After a close that failed: the write of size bytes at length is cut back, through a new descriptor of the
    // written file, while nothing has been appended after it.
    void cutBackClosed(const FileIdentity& written, off_t length, std::size_t size) const;
    bool isRegularFile() const;

    std::shared_ptr<KeptFile> kept;
};

}  // namespace System::IO
