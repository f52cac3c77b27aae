// Lines of a parameter text: blocks, key lookups, typed value grammars and number conversions.
#include "System/IO/StreamReader.hpp"

#include <charconv>
#include <limits>
#include <system_error>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace System::IO {

namespace {

// Every position scan in this code uses this value for "no position"; a position equal to the size
// of the text is a different result and means the end was reached.
constexpr std::size_t npos = std::string_view::npos;

// Comparing characters directly gives the same answer in every locale and stays defined for
// negative char values, which the <cctype> functions do not accept. The carriage return counts as
// white space, so a line that ends in "\r\n" still parses after it is split at the line feed.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Brackets, commas and quotes are not token characters, so they end a token here and make the
// strict parsers refuse a value.
bool isTokenChar(char c) { return isAlnum(c) || c == ':' || c == '_' || c == '-' || c == '/' || c == '+' || c == '.'; }

// The double quote must stay out of this set: the path parser finds the closing quote as the first
// character that is not a path character.
bool isPathChar(char c) { return isTokenChar(c) || isSpace(c) || c == '\\'; }

// Neither "+" nor "E" belongs to the set, so "1e-5" is a real run, while "1e+5" stops after "1e"
// and is then refused by the callers.
bool isRealChar(char c) { return isDigit(c) || c == 'e' || c == '-' || c == '.'; }

bool isUncertaintyChar(char c) { return isDigit(c) || c == '(' || c == ')'; }

bool isBlank(std::string_view text) {
    for (const char c : text) {
        if (!isSpace(c)) return false;
    }
    return true;
}

// Returns the first position at or after i whose character fails the predicate, or the size of the
// text. A result equal to i means that nothing matched, which is how the callers detect a missing
// value, digit run or gap.
template <typename Predicate>
std::size_t skipWhile(std::string_view text, std::size_t i, Predicate predicate) {
    while (i < text.size() && predicate(text[i])) ++i;
    return i;
}

// Position of the value in a line of the form: white space, key, white space, value;
// npos when the line does not start so.
std::size_t findValueStart(std::string_view line, std::string_view key) {
    if (key.empty()) return npos;
    std::size_t i = skipWhile(line, 0, isSpace);
    if (line.substr(i, key.size()) != key) return npos;
    i += key.size();
    const std::size_t valueStart = skipWhile(line, i, isSpace);
    // White space after the key is required, so the key "cell" does not match "cellular 5". The
    // result may equal the size of the line when only white space follows the key; callers have to
    // test for that before they read a character there.
    return valueStart == i ? npos : valueStart;
}

// Decimal digits to an unsigned value no larger than maximum; false when it is larger.
bool tryToUnsigned(std::string_view digits, std::uint64_t maximum, std::uint64_t& value) {
    std::uint64_t result = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the arithmetic cannot wrap even at the largest 64-bit
        // maximum. With maximum 65535 and result 6553, the digit 5 passes since (65535 - 5) / 10
        // is 6553, while the digit 6 gives 6552 and is refused. The maximum must be at least 9, or
        // the subtraction would wrap.
        if (result > (maximum - digit) / 10) return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

// The longest leading decimal floating-point number of the text ("1-2" gives 1);
// false when there is none or it lies outside the range of double.
bool tryReadLeadingReal(std::string_view text, double& value) {
    double result = 0.0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), result, std::chars_format::general);
    // An out-of-range number reports an error although characters were consumed, so both
    // conditions matter. The caller's value is written only after they pass.
    if (error != std::errc() || end == text.data()) return false;
    value = result;
    return true;
}

// Maximal run of real characters followed only by uncertainty characters; the run, or npos.
std::size_t realPartLength(std::string_view text) {
    // For "1.54(3)" the run is "1.54" and the result 4; for "1.54(3)x" the tail is not all
    // uncertainty characters and the result is npos.
    const std::size_t realEnd = skipWhile(text, 0, isRealChar);
    if (realEnd == 0) return npos;
    if (skipWhile(text, realEnd, isUncertaintyChar) != text.size()) return npos;
    return realEnd;
}

}  // namespace

StreamReader::StreamReader(std::string_view text) { appendLines(text); }

void StreamReader::appendLine(std::string_view text) {
    // Text holding line feeds is split, so no stored line contains one. An empty text is stored
    // here as one empty line, whereas appendLines adds nothing for it.
    if (text.find('\n') == npos) {
        lines.emplace_back(text);
    } else {
        appendLines(text);
    }
}

void StreamReader::appendLines(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == npos) end = text.size();
        lines.emplace_back(text.substr(begin, end - begin));
        // Steps over the line feed. A final line feed adds no extra line, but empty lines in
        // between are kept: "a\n\nb\n" gives "a", "" and "b".
        begin = end + 1;
    }
}

// Copies the lines between the header "&NAME" and the next line starting with "&", or the end of
// the text. Only the first block of that name is taken. An absent block, an empty block and a name
// with characters other than capitals and underscores all give an empty reader, so callers cannot
// tell them apart.
StreamReader StreamReader::getListBlock(std::string_view prefix, std::string_view blockName) const {
    if (prefix != "&") {
        throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "getListBlock",
                                                                     "Prefix symbol is out of definitions.");
    }
    StreamReader block;
    if (blockName.empty()) return block;
    for (const char c : blockName) {
        if (c != '_' && !(c >= 'A' && c <= 'Z')) return block;
    }
    bool inside = false;
    for (const std::string& line : lines) {
        if (!inside) {
            // The header must fill the whole line: white space before or after it, or a longer
            // name, prevents the match. The header itself is not copied.
            inside =
                line.size() == blockName.size() + 1 && line[0] == '&' && std::string_view(line).substr(1) == blockName;
            continue;
        }
        if (line.empty()) continue;
        // Only "&" in the first column ends the block; an indented one is copied as content.
        if (line[0] == '&') break;
        if (isBlank(line)) continue;
        block.lines.push_back(line);
    }
    return block;
}

// The first line with the key wins, even if its value later fails to parse and a second line would
// have succeeded. The result views a stored line, so it must not be used after the lines change.
// An empty view means the key was not found.
std::string_view StreamReader::findKeyLine(std::string_view key) const {
    if (key.empty()) return {};
    // Only the key's length of each line is looked at past its leading white space, however long the line.
    for (const std::string& line : lines) {
        const std::string_view view(line);
        const std::size_t begin = skipWhile(view, 0, isSpace);
        const std::size_t end = begin + key.size();
        // The end of the line is also accepted after the key, so a key without a value is found
        // here and then refused by the value parser. view[end] is read only after the key has
        // matched, which keeps end within the line.
        if (view.substr(begin, key.size()) == key && (end == view.size() || isSpace(view[end]))) return view;
    }
    return {};
}

// Like its siblings below, it needs no separate test for a missing key: the empty view from
// findKeyLine does not start with the key, so the parser returns false.
bool StreamReader::tryReadTextValue(std::string_view key, std::string& value) const {
    return tryParseTextValue(findKeyLine(key), key, value);
}

bool StreamReader::tryReadPathValue(std::string_view key, std::filesystem::path& value) const {
    return tryParsePathValue(findKeyLine(key), key, value);
}

bool StreamReader::tryReadSizeValue(std::string_view key, std::uint64_t& value) const {
    return tryParseSizeValue(findKeyLine(key), key, value);
}

bool StreamReader::tryReadUInt16Value(std::string_view key, std::uint16_t& value) const {
    return tryParseUInt16Value(findKeyLine(key), key, value);
}

bool StreamReader::tryReadRealValue(std::string_view key, double& value) const {
    return tryParseRealValue(findKeyLine(key), key, value);
}

bool StreamReader::tryReadUInt16PairValue(std::string_view key, std::pair<std::uint16_t, std::uint16_t>& value) const {
    return tryParseUInt16PairValue(findKeyLine(key), key, value);
}

bool StreamReader::tryReadTextListValue(std::string_view key, std::vector<std::string>& values) const {
    return tryParseTextListValue(findKeyLine(key), key, values);
}

bool StreamReader::tryParseTextValue(std::string_view line, std::string_view key, std::string& value) {
    const std::size_t begin = findValueStart(line, key);
    if (begin == npos) return false;
    const std::size_t end = skipWhile(line, begin, isTokenChar);
    // Exactly one token may follow the key; a second token or any other character refuses the line
    // and leaves value as it was.
    if (end == begin || skipWhile(line, end, isSpace) != line.size()) return false;
    value.assign(line.substr(begin, end - begin));
    return true;
}

bool StreamReader::tryParsePathValue(std::string_view line, std::string_view key, std::filesystem::path& value) {
    const std::size_t quote = findValueStart(line, key);
    if (quote == npos || quote == line.size() || line[quote] != '"') return false;
    const std::size_t begin = quote + 1;
    const std::size_t end = skipWhile(line, begin, isPathChar);
    // At least one character is needed between the quotes. A missing closing quote and a character
    // outside the path set both end here, since the scan then stops at something other than a
    // quote. White space inside the quotes is kept.
    if (end == begin || end == line.size() || line[end] != '"') return false;
    if (skipWhile(line, end + 1, isSpace) != line.size()) return false;
    value = std::filesystem::path(line.substr(begin, end - begin));
    return true;
}

bool StreamReader::tryParseSizeValue(std::string_view line, std::string_view key, std::uint64_t& value) {
    const std::size_t begin = findValueStart(line, key);
    if (begin == npos) return false;
    const std::size_t end = skipWhile(line, begin, isDigit);
    if (end == begin || skipWhile(line, end, isSpace) != line.size()) return false;
    // Only digits reach this point, so signs and decimal points are already refused; a number
    // above the 64-bit range makes it false.
    return tryToUnsigned(line.substr(begin, end - begin), std::numeric_limits<std::uint64_t>::max(), value);
}

bool StreamReader::tryParseUInt16Value(std::string_view line, std::string_view key, std::uint16_t& value) {
    std::uint64_t wide = 0;
    const std::size_t begin = findValueStart(line, key);
    if (begin == npos) return false;
    const std::size_t end = skipWhile(line, begin, isDigit);
    if (end == begin || skipWhile(line, end, isSpace) != line.size()) return false;
    // The limit is applied during conversion to the wide variable, so the cast below never
    // truncates: 65535 is accepted and 65536 refused.
    if (!tryToUnsigned(line.substr(begin, end - begin), std::numeric_limits<std::uint16_t>::max(), wide)) {
        return false;
    }
    value = static_cast<std::uint16_t>(wide);
    return true;
}

bool StreamReader::tryParseRealValue(std::string_view line, std::string_view key, double& value) {
    const std::size_t begin = findValueStart(line, key);
    if (begin == npos) return false;
    const std::size_t realEnd = skipWhile(line, begin, isRealChar);
    if (realEnd == begin) return false;
    // The uncertainty is skipped and dropped: "5.4310(2)" yields 5.431. The order of digits and
    // brackets in it is not checked.
    const std::size_t end = skipWhile(line, realEnd, isUncertaintyChar);
    if (skipWhile(line, end, isSpace) != line.size()) return false;
    return tryReadLeadingReal(line.substr(begin, realEnd - begin), value);
}

bool StreamReader::tryParseUInt16PairValue(std::string_view line, std::string_view key,
                                           std::pair<std::uint16_t, std::uint16_t>& value) {
    const std::size_t firstBegin = findValueStart(line, key);
    if (firstBegin == npos) return false;
    const std::size_t firstEnd = skipWhile(line, firstBegin, isDigit);
    const std::size_t secondBegin = skipWhile(line, firstEnd, isSpace);
    // The second test demands white space between the numbers, so "12,34" is refused.
    if (firstEnd == firstBegin || secondBegin == firstEnd) return false;
    const std::size_t secondEnd = skipWhile(line, secondBegin, isDigit);
    if (secondEnd == secondBegin || skipWhile(line, secondEnd, isSpace) != line.size()) return false;
    constexpr std::uint64_t maximum = std::numeric_limits<std::uint16_t>::max();
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    // Both numbers are converted before value is assigned, so a failure in the second never leaves
    // a half-changed pair.
    if (!tryToUnsigned(line.substr(firstBegin, firstEnd - firstBegin), maximum, first) ||
        !tryToUnsigned(line.substr(secondBegin, secondEnd - secondBegin), maximum, second)) {
        return false;
    }
    value = {static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(second)};
    return true;
}

bool StreamReader::tryParseTextListValue(std::string_view line, std::string_view key,
                                         std::vector<std::string>& values) {
    // Unlike the other parsers, this one changes its output on failure: the list is empty whenever
    // false is returned.
    values.clear();
    const std::size_t begin = findValueStart(line, key);
    if (begin == npos || begin == line.size()) return false;
    for (std::size_t i = begin; i < line.size(); ++i) {
        // The whole value is checked before splitting because splitIntoTokens treats every foreign
        // character as a separator and would turn "a,b" into two tokens. After this check, success
        // means at least one token.
        if (!isTokenChar(line[i]) && !isSpace(line[i])) return false;
    }
    values = splitIntoTokens(line.substr(begin));
    return true;
}

std::vector<std::string> StreamReader::splitIntoTokens(std::string_view text) {
    // Counted first, so a line of millions of tokens fills the list without moving it.
    std::size_t count = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        // A token is counted at its first character, one whose predecessor is absent or not a
        // token character. This must agree with the scan below for the reservation to fit.
        if (isTokenChar(text[k]) && (k == 0 || !isTokenChar(text[k - 1]))) ++count;
    }
    std::vector<std::string> tokens;
    tokens.reserve(count);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t begin = skipWhile(text, i, [](char c) { return !isTokenChar(c); });
        const std::size_t end = skipWhile(text, begin, isTokenChar);
        // Trailing separators bring begin and end to the end of the text, where no token is added
        // and the loop stops.
        if (end > begin) tokens.emplace_back(text.substr(begin, end - begin));
        i = end;
    }
    return tokens;
}

// Reads an optional minus and the digits after it. Later minus signs pass the character test but
// end the number, so "12-3" gives 12, while "-" and "--5" fail for want of digits.
bool StreamReader::tryToIntegerValue(std::string_view text, int& value) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c != '-' && !isDigit(c)) return false;
    }
    const bool negative = text[0] == '-';
    const std::size_t begin = negative ? 1 : 0;
    const std::size_t end = skipWhile(text, begin, isDigit);
    if (end == begin) return false;
    // The magnitude of the most negative int is one more than the largest int.
    const std::uint64_t maximum = static_cast<std::uint64_t>(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    if (!tryToUnsigned(text.substr(begin, end - begin), maximum, magnitude)) return false;
    // Negation is done in 64 bits because the magnitude 2147483648, allowed for a negative number,
    // does not fit in an int.
    value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

// Accepts an integer, a fraction of two integers or a real with an optional uncertainty: "-1/4"
// gives -0.25 and "0.25(3)" gives 0.25. White space is refused in all three forms, and value
// changes only on success.
bool StreamReader::tryToFractionalValue(std::string_view text, double& value) {
    if (text.empty()) return false;
    std::size_t slash = npos;
    bool integerText = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only the first slash is taken as a fraction bar; a second one falls to the next branch,
        // and the real-number reading then refuses the text.
        if (c == '/' && slash == npos) {
            slash = i;
        } else if (c != '-' && !isDigit(c)) {
            integerText = false;
            break;
        }
    }
    if (integerText && slash == npos) {
        int integer = 0;
        // An integer too large for int is not an error here: "3000000000" fails this conversion
        // and is read as a real below.
        if (tryToIntegerValue(text, integer)) {
            value = integer;
            return true;
        }
    } else if (integerText) {
        const std::string_view denominatorText = text.substr(slash + 1);
        // Without this test, tryToIntegerValue would accept a negative denominator and would read
        // "4-1" as 4.
        if (denominatorText.find('-') != npos) return false;
        int numerator = 0;
        int denominator = 0;
        if (!tryToIntegerValue(text.substr(0, slash), numerator) || !tryToIntegerValue(denominatorText, denominator) ||
            denominator == 0) {
            return false;
        }
        // Both sides are converted first, since integer division would turn 1/2 into 0.
        value = static_cast<double>(numerator) / static_cast<double>(denominator);
        return true;
    }
    const std::size_t realEnd = realPartLength(text);
    if (realEnd == npos) return false;
    return tryReadLeadingReal(text.substr(0, realEnd), value);
}

}  // namespace System::IO
