#include "System/IO/LogStreamWriter.hpp"

#include <chrono>
#include <string>
#include <typeinfo>

#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/LocalTimeString.hpp"

namespace fs = std::filesystem;

namespace System::IO {

std::mutex logMutex;

LogStreamWriter::LogStreamWriter(const fs::path& directoryPath) {
    if (!fs::is_directory(fs::status(directoryPath))) {
        throw DirectoryNotFoundException(typeid(*this), "constructor",
                                         "Could not find the directory of \"" + directoryPath.generic_string() + "\".");
    }
    const fs::path logPath = directoryPath / "log.txt";
    const std::lock_guard<std::mutex> lock(logMutex);
    // A log is appended to for a whole run: through one descriptor, whose name is checked before every line.
    if (fs::is_regular_file(fs::status(logPath))) {
        initialize(logPath, FileMode::append);  // keeps the file, and takes its identity
        keepOpen();
        return;
    }
    initialize(logPath, FileMode::createNew);
    keepOpen();
    const std::string rule(100, '-');
    write(rule + "\n\n" + System::toLocalTimeString(std::chrono::system_clock::now()) + "\n\tLog file is created.\n\n" +
          rule + "\n\n");
}

}  // namespace System::IO
