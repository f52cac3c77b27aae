// The "log.txt" stream of a directory and the process-wide log mutex.
#pragma once

#include <filesystem>
#include <mutex>

#include "System/IO/FileStream.hpp"

namespace System::IO {

// Held while a "log.txt" is created with its header and around every write of log lines.
extern std::mutex logMutex;

class LogStreamWriter : public FileStream {
public:
    // Stream of directory/"log.txt": mode append when the file exists, otherwise the file
    // is created (mode createNew) with a dated header. It keeps its file open (FileStream::keepOpen): the stream
    // and its copies append through one descriptor.
    explicit LogStreamWriter(const std::filesystem::path& directoryPath);
    LogStreamWriter(const LogStreamWriter&) = default;
    LogStreamWriter(LogStreamWriter&&) noexcept = default;
    LogStreamWriter& operator=(const LogStreamWriter&) = default;
    LogStreamWriter& operator=(LogStreamWriter&&) noexcept = default;
    ~LogStreamWriter() override = default;
};

}  // namespace System::IO
