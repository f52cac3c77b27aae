/*
 * Builds text as a vector of lines whose last element is the line still being written. The write
 * functions extend that line, the writeLine functions then open an empty one after it, and
 * toString joins the lines with "\n". After a writeLine the empty last line is what gives the
 * joined text its final "\n".
 */
#include "System/IO/StreamWriter.hpp"

#include <charconv>
#include <system_error>

namespace System::IO {

std::string& StreamWriter::currentLine() {
    // back() of an empty vector is undefined, so the first line is made on demand.
    if (lines.empty()) {
        lines.emplace_back();
    }
    return lines.back();
}

void StreamWriter::write(const std::string& text) {
    if (text.find('\n') != std::string::npos) {
        writeMultiline(text);
        return;
    }
    currentLine() += text;
}

void StreamWriter::write(std::int32_t value) {
    // An int32_t takes at most 11 characters with its sign, so the conversion cannot run out of
    // room.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    currentLine().append(buffer, result.ptr);
}

void StreamWriter::writeMultiline(const std::string& text) {
    std::string::size_type start = 0;
    std::string::size_type end = text.find('\n');
    // Without a "\n" end is npos, which appends the whole text and skips the loop.
    currentLine().append(text, 0, end);
    while (end != std::string::npos) {
        start = end + 1;
        // "a\nb\n" on an empty buffer gives the lines "a" and "b", and the next write extends "b".
        if (start == text.size()) {
            break;
        }
        end = text.find('\n', start);
        lines.emplace_back(text, start, end == std::string::npos ? std::string::npos : end - start);
    }
}

void StreamWriter::writeLine(const std::string& text) {
    write(text);
    lines.emplace_back();
}

void StreamWriter::writeLine(std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    currentLine().append(buffer, result.ptr);
    lines.emplace_back();
}

void StreamWriter::writeLine() {
    // On an empty buffer this makes the line to be ended, so one call gives two empty lines,
    // joined as "\n".
    currentLine();
    lines.emplace_back();
}

void StreamWriter::writeFixed(double value, int precision) {
    if (precision < 1 || precision > 15) {
        precision = 15;
    }
    // Large enough for any double with 15 decimals (309 integer digits).
    char buffer[360];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, precision);
    currentLine().append(buffer, result.ptr);
}

std::string StreamWriter::toString() const {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) {
            text += '\n';
        }
        text += lines[i];
    }
    return text;
}

}  // namespace System::IO
