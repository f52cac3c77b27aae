// Lines of a parameter text: blocks, key lookups, typed value grammars and number conversions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace System::IO {

// A key is found on the first line whose first token (run of non-white-space characters)
// equals the key; only that line is parsed. Keys are non-empty and hold no white space.
// Every grammar is read by a linear scanner; no line can make a lookup slow.
class StreamReader {
public:
    StreamReader() = default;
    // The text cut at every "\n"; a final "\n" starts no further line.
    explicit StreamReader(std::string_view text);
    StreamReader(const StreamReader&) = default;
    StreamReader(StreamReader&&) noexcept = default;
    StreamReader& operator=(const StreamReader&) = default;
    StreamReader& operator=(StreamReader&&) noexcept = default;
    virtual ~StreamReader() = default;

    // A text without "\n" becomes one line; otherwise it is cut as in the constructor.
    void appendLine(std::string_view text);

    // Lines of the first block "&" + blockName, blank lines dropped. The prefix must be "&".
    StreamReader getListBlock(std::string_view prefix, std::string_view blockName) const;

    // Key lookups: true when the value was read; the destination is unchanged otherwise
    // (the list is emptied first in every case).
    bool tryReadTextValue(std::string_view key, std::string& value) const;
    bool tryReadPathValue(std::string_view key, std::filesystem::path& value) const;
    bool tryReadSizeValue(std::string_view key, std::uint64_t& value) const;
    bool tryReadUInt16Value(std::string_view key, std::uint16_t& value) const;
    bool tryReadRealValue(std::string_view key, double& value) const;
    bool tryReadUInt16PairValue(std::string_view key, std::pair<std::uint16_t, std::uint16_t>& value) const;
    bool tryReadTextListValue(std::string_view key, std::vector<std::string>& values) const;

    // Line parsers: the line must be optional white space, the key, white space and the value.
    static bool tryParseTextValue(std::string_view line, std::string_view key, std::string& value);
    static bool tryParsePathValue(std::string_view line, std::string_view key, std::filesystem::path& value);
    static bool tryParseSizeValue(std::string_view line, std::string_view key, std::uint64_t& value);
    static bool tryParseUInt16Value(std::string_view line, std::string_view key, std::uint16_t& value);
    static bool tryParseRealValue(std::string_view line, std::string_view key, double& value);
    static bool tryParseUInt16PairValue(std::string_view line, std::string_view key,
                                        std::pair<std::uint16_t, std::uint16_t>& value);
    static bool tryParseTextListValue(std::string_view line, std::string_view key, std::vector<std::string>& values);

    // Maximal runs of letters, digits and ":", "_", "-", "/", "+", "."; everything else separates.
    static std::vector<std::string> splitIntoTokens(std::string_view text);
    // Text of "-" and digits; an optional "-", digits, and the rest ignored ("12-3" gives 12).
    // False when there is no digit after the sign or the value is outside the int range.
    static bool tryToIntegerValue(std::string_view text, int& value);
    // An integer, a fraction n/d (d not zero) or a decimal with an optional "(uncertainty)".
    static bool tryToFractionalValue(std::string_view text, double& value);

    // True when a line of the reader has the key as its first word: the line the typed readers take.
    bool hasKeyLine(std::string_view key) const { return findKeyLine(key).data() != nullptr; }

    std::vector<std::string> lines;

private:
    // The text cut at every "\n"; a final "\n" starts no further line.
    void appendLines(std::string_view text);
    std::string_view findKeyLine(std::string_view key) const;
};

}  // namespace System::IO
