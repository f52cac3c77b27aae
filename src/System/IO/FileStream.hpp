// A named file with its mode, read or appended to by whole-file operations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace System::IO {

// How a stream uses its file; values are plain 32-bit integers.
struct FileMode final {
    FileMode() = delete;

    static constexpr std::int32_t append = 0;     // created empty when missing, kept otherwise
    static constexpr std::int32_t create = 1;     // any existing object replaced by an empty file
    static constexpr std::int32_t createNew = 2;  // the file must not exist yet
    static constexpr std::int32_t openRead = 3;   // the file must exist; read only
};

// Opens the file for each operation only; no handle is kept between operations.
// Member functions throw with the stream's run-time class.
class FileStream {
public:
    FileStream(const std::filesystem::path& path, std::int32_t mode);
    FileStream(const FileStream&) = default;
    FileStream(FileStream&&) noexcept = default;
    FileStream& operator=(const FileStream&) = default;
    FileStream& operator=(FileStream&&) noexcept = default;
    virtual ~FileStream() = default;

    // The mode is openRead and the path names an existing regular file.
    virtual bool canRead() const;
    // The mode is append, create or createNew and the path names an existing regular file.
    virtual bool canWrite() const;
    // Empties the path and sets the mode to openRead.
    virtual void close();

    // Applies the construction actions of the mode to this stream.
    void initialize(const std::filesystem::path& path, std::int32_t mode);

    const std::filesystem::path& getPath() const { return path; }
    std::int32_t getMode() const { return mode; }

    void validateReadable() const;
    void validateWritable() const;

    // Every line without its line end; "\r" before "\n" is dropped.
    std::vector<std::string> readAllLines() const;
    // Every line followed by "\n".
    std::string readAllText() const;
    // Appends every text followed by "\n"; an empty list does nothing.
    void write(const std::vector<std::string>& lines) const;
    // Appends the text unchanged; an empty text does nothing.
    void write(const std::string& text) const;

protected:
    // Empty path in mode openRead, for derived streams that choose their file later.
    FileStream() = default;

    // Checks a writer's target before any file is touched: a writable mode, no object other than a
    // regular file at the path, and the given extension. Failures name the writer's class.
    void validateWriterTarget(const std::filesystem::path& target, std::int32_t targetMode,
                              const std::string& extension) const;

    std::filesystem::path path;
    std::int32_t mode = FileMode::openRead;

private:
    void open(const std::filesystem::path& newPath, std::int32_t newMode, const char* methodName);
    bool isRegularFile() const;
};

}  // namespace System::IO
