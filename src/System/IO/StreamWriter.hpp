// In-memory line buffer in which text files are composed before they are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace System::IO {

class StreamWriter {
public:
    StreamWriter() = default;
    StreamWriter(const StreamWriter&) = default;
    StreamWriter(StreamWriter&&) noexcept = default;
    StreamWriter& operator=(const StreamWriter&) = default;
    StreamWriter& operator=(StreamWriter&&) noexcept = default;
    virtual ~StreamWriter() = default;

    // Appends to the current line; a text holding "\n" goes through writeMultiline.
    void write(const std::string& text);
    void write(std::int32_t value);
    // Cuts the text at every "\n": the first piece extends the current line, the others
    // become new lines; a final "\n" starts no new line.
    void writeMultiline(const std::string& text);
    void writeLine(const std::string& text);
    void writeLine(std::uint64_t value);
    void writeLine();
    // Fixed-point text with precision decimals; a precision outside 1..15 means 15.
    void writeFixed(double value, int precision);

    // The lines joined with "\n", without a final "\n".
    std::string toString() const;
    const std::vector<std::string>& getLines() const { return lines; }

private:
    std::string& currentLine();

    std::vector<std::string> lines;
};

}  // namespace System::IO
