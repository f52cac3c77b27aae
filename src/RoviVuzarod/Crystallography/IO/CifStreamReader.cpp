#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <system_error>
#include <typeinfo>

#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/IException.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace fs = std::filesystem;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::IO::InvalidFileException;
using System::IO::IOException;

namespace RoviVuzarod::Crystallography::IO {

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char toLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoreCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (toLower(left[i]) != toLower(right[i])) {
            return false;
        }
    }
    return true;
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// A CIF number: optional sign, digits with an optional point (a lone point reads as 0),
// an optional exponent and an optional standard uncertainty in parentheses. With
// allowFraction, n/d is read too (symmetry-style coordinates such as 1/3).
bool tryParseNumber(std::string_view text, double& value, bool allowFraction) {
    if (allowFraction) {
        const std::size_t slash = text.find('/');
        if (slash != std::string_view::npos) {
            const std::string_view numerator = text.substr(0, slash);
            const std::string_view denominator = text.substr(slash + 1);
            long long n = 0;
            long long d = 0;
            const std::size_t start = (!numerator.empty() && numerator[0] == '-') ? 1 : 0;
            if (numerator.size() == start || denominator.empty()) {
                return false;
            }
            auto r1 = std::from_chars(numerator.data() + start, numerator.data() + numerator.size(), n);
            auto r2 = std::from_chars(denominator.data(), denominator.data() + denominator.size(), d);
            if (r1.ec != std::errc() || r1.ptr != numerator.data() + numerator.size() || r2.ec != std::errc() ||
                r2.ptr != denominator.data() + denominator.size() || d == 0) {
                return false;
            }
            value = (start == 1 ? -1.0 : 1.0) * static_cast<double>(n) / static_cast<double>(d);
            return true;
        }
    }
    // Drop a standard uncertainty: digits between parentheses at the end.
    if (!text.empty() && text.back() == ')') {
        const std::size_t open = text.rfind('(');
        if (open == std::string_view::npos || open + 2 >= text.size()) {
            return false;
        }
        for (std::size_t i = open + 1; i + 1 < text.size(); ++i) {
            if (!isDigit(text[i])) {
                return false;
            }
        }
        text = text.substr(0, open);
    }
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text == ".") {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    // Digits and at most one point, then an optional exponent.
    std::size_t i = 0;
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            ++digits;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E') {
            return false;
        }
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        if (j == text.size()) {
            return false;
        }
        for (; j < text.size(); ++j) {
            if (!isDigit(text[j])) {
                return false;
            }
        }
    }
    double parsed = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(parsed)) {
        return false;
    }
    value = negative ? -parsed : parsed;
    return true;
}

// Digits only, as an unsigned value of at most maximum.
bool tryParseUnsigned(std::string_view text, unsigned long maximum, unsigned long& value) {
    if (text.empty() || text.size() > 9) {
        return false;
    }
    unsigned long parsed = 0;
    for (char c : text) {
        if (!isDigit(c)) {
            return false;
        }
        parsed = parsed * 10 + static_cast<unsigned long>(c - '0');
    }
    if (parsed > maximum) {
        return false;
    }
    value = parsed;
    return true;
}

// Formal charge text: "+", "-", or digits followed by "+" or "-".
bool tryParseCharge(std::string_view text, int& charge) {
    if (text == "+") {
        charge = 1;
        return true;
    }
    if (text == "-") {
        charge = -1;
        return true;
    }
    if (text.size() < 2 || (text.back() != '+' && text.back() != '-')) {
        return false;
    }
    unsigned long magnitude = 0;
    if (!tryParseUnsigned(text.substr(0, text.size() - 1), 32767, magnitude)) {
        return false;
    }
    charge = text.back() == '-' ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
    return true;
}

std::string quote(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

std::string onLine(const CifValue& value) { return "line " + std::to_string(value.line); }

// Bohr per angstrom and radians per degree as the file conversion uses them.
constexpr double angstromToBohr(double length) { return length * 1e-10 / 5.29177210903e-11; }
constexpr double degreesToRadians(double angle) { return angle * 0.017453292519943295; }

const CifValue missingValue{"?", 0, false, false};

}  // namespace

// ---------------------------------------------------------------------------------------
// Data blocks

std::size_t CifLoop::findName(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (equalsIgnoreCase(names[i], name)) {
            return i;
        }
    }
    return npos;
}

const CifValue* CifDataBlock::findItem(std::string_view name) const {
    for (const auto& [itemName, value] : items) {
        if (equalsIgnoreCase(itemName, name)) {
            return &value;
        }
    }
    return nullptr;
}

const CifLoop* CifDataBlock::findLoop(std::string_view name) const {
    for (const CifLoop& loop : loops) {
        if (loop.findName(name) != npos) {
            return &loop;
        }
    }
    return nullptr;
}

const CifLoop* CifDataBlock::findLoopByPrefix(std::string_view prefix) const {
    for (const CifLoop& loop : loops) {
        for (std::string_view name : loop.names) {
            if (startsWithIgnoreCase(name, prefix)) {
                return &loop;
            }
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Scanner

bool CifTextScanner::nextToken(Token& token, std::string& error) {
    if (hasPeeked) {
        hasPeeked = false;
        token = peeked;
        return true;
    }
    const std::size_t size = text.size();
    // White space and comments.
    while (position < size) {
        const char c = text[position];
        if (c == '\n') {
            ++line;
            atLineStart = true;
            ++position;
        } else if (isBlank(c)) {
            ++position;
        } else if (c == '#') {
            while (position < size && text[position] != '\n') {
                ++position;
            }
        } else {
            break;
        }
    }
    if (position >= size) {
        token.kind = TokenKind::end;
        token.value = CifValue{std::string_view(), line, atLineStart, false};
        return true;
    }
    const bool startsLine = atLineStart;
    atLineStart = false;
    const std::uint32_t tokenLine = line;
    const char first = text[position];

    // Text field: from a line beginning with ";" to the next such line.
    if (first == ';' && startsLine) {
        const std::size_t contentStart = position + 1;
        std::size_t scan = contentStart;
        while (true) {
            const std::size_t lineEnd = text.find('\n', scan);
            if (lineEnd == std::string_view::npos) {
                error = "the text field that begins on line " + std::to_string(tokenLine) + " is not closed";
                return false;
            }
            ++line;
            if (lineEnd + 1 < size && text[lineEnd + 1] == ';') {
                token.kind = TokenKind::value;
                token.value = CifValue{text.substr(contentStart, lineEnd - contentStart), tokenLine, true, true};
                position = lineEnd + 2;
                return true;
            }
            scan = lineEnd + 1;
        }
    }

    // Quoted value: closed by the same quote followed by white space or the end.
    if (first == '\'' || first == '"') {
        std::size_t scan = position + 1;
        while (scan < size && text[scan] != '\n') {
            if (text[scan] == first && (scan + 1 == size || isBlank(text[scan + 1]))) {
                token.kind = TokenKind::value;
                token.value = CifValue{text.substr(position + 1, scan - position - 1), tokenLine, startsLine, true};
                position = scan + 1;
                return true;
            }
            ++scan;
        }
        error = "the quoted value on line " + std::to_string(tokenLine) + " is not closed";
        return false;
    }

    // Bare value, data name or reserved word.
    const std::size_t start = position;
    while (position < size && !isBlank(text[position])) {
        ++position;
    }
    const std::string_view word = text.substr(start, position - start);
    token.value = CifValue{word, tokenLine, startsLine, false};
    if (word[0] == '_') {
        token.kind = TokenKind::tag;
    } else if (equalsIgnoreCase(word, "loop_")) {
        token.kind = TokenKind::loop;
    } else if (startsWithIgnoreCase(word, "data_")) {
        token.kind = TokenKind::dataHeader;
        token.value.text = word.substr(5);
    } else if (startsWithIgnoreCase(word, "save_") || equalsIgnoreCase(word, "global_") ||
               equalsIgnoreCase(word, "stop_")) {
        token.kind = TokenKind::reserved;
    } else {
        token.kind = TokenKind::value;
    }
    return true;
}

bool CifTextScanner::peekToken(Token& token, std::string& error) {
    if (!hasPeeked) {
        if (!nextToken(peeked, error)) {
            return false;
        }
        hasPeeked = true;
    }
    token = peeked;
    return true;
}

bool CifTextScanner::readBlock(CifDataBlock& block, std::string& error) {
    block.name = std::string_view();
    block.items.clear();
    block.loops.clear();
    error.clear();

    Token token;
    if (!nextToken(token, error) || token.kind == TokenKind::end) {
        return false;
    }
    // Text before the first header forms a block of its own.
    if (token.kind == TokenKind::dataHeader) {
        block.name = token.value.text;
    } else {
        hasPeeked = true;
        peeked = token;
    }
    while (true) {
        if (!peekToken(token, error)) {
            return false;
        }
        if (token.kind == TokenKind::end || token.kind == TokenKind::dataHeader) {
            return true;
        }
        nextToken(token, error);
        switch (token.kind) {
        case TokenKind::tag: {
            Token value;
            if (!peekToken(value, error)) {
                return false;
            }
            if (value.kind == TokenKind::value) {
                nextToken(value, error);
                block.items.emplace_back(token.value.text, value.value);
            } else {
                // A data name without a value reads as unknown.
                block.items.emplace_back(token.value.text, missingValue);
            }
            break;
        }
        case TokenKind::loop: {
            CifLoop& loop = block.loops.emplace_back();
            Token next;
            while (peekToken(next, error) && next.kind == TokenKind::tag) {
                nextToken(next, error);
                loop.names.push_back(next.value.text);
            }
            if (!error.empty()) {
                return false;
            }
            while (peekToken(next, error) && next.kind == TokenKind::value) {
                nextToken(next, error);
                loop.values.push_back(next.value);
            }
            if (!error.empty()) {
                return false;
            }
            break;
        }
        default:
            // Stray values and reserved words carry nothing the reader needs.
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Reader

CifStreamReader::CifStreamReader(const fs::path& path) : FileStream(path, System::IO::FileMode::openRead) {
    if (path.extension() != ".cif") {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor",
                                          "The extension of \"" + path.generic_string() + "\", is not \".cif\".");
    }
}

CrystallographicInformation CifStreamReader::loadCifFile(const fs::path& path) {
    const CifStreamReader reader(path);
    return reader.readCrystallographicInformation();
}

std::string CifStreamReader::inFile(std::string_view message, const std::string& detail) const {
    std::string text(message);
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    text += " in the cif file of \"" + path.generic_string() + "\"";
    if (!detail.empty()) {
        text += ": " + detail;
    }
    text += '.';
    return text;
}

CrystallographicInformation CifStreamReader::readCrystallographicInformation() const {
    validateReadable();
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error && size > maximumFileSize) {
        throw IOException(typeid(*this), "readCrystallographicInformation",
                          inFile("The file is too large to be read",
                                 std::to_string(size) + " bytes, more than 64 MiB"));
    }
    // One read of the whole file; a carriage return before a line feed is dropped as when
    // the file is read line by line. Any trouble falls back to the line-wise read.
    std::string text;
    if (!error) {
        std::ifstream stream(path, std::ios::binary);
        text.resize(static_cast<std::size_t>(size));
        if (!stream.is_open() || !stream.read(text.data(), static_cast<std::streamsize>(size)) ||
            stream.peek() != std::char_traits<char>::eof()) {
            text = readAllText();
        } else {
            std::size_t kept = 0;
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
                    text[kept++] = text[i];
                }
            }
            text.resize(kept);
        }
    } else {
        text = readAllText();
    }
    return readCrystallographicInformation(text);
}

CrystallographicInformation CifStreamReader::readCrystallographicInformation(std::string_view text) const {
    CifTextScanner scanner(text);
    CifDataBlock block;
    std::string error;
    bool found = false;
    while (scanner.readBlock(block, error)) {
        if (block.findLoopByPrefix("_atom_site_fract_") != nullptr) {
            found = true;
            break;
        }
    }
    if (!error.empty()) {
        throw InvalidFileException(typeid(*this), "readCrystallographicInformation",
                                   inFile("The text is not valid CIF", error));
    }
    if (!found) {
        throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                          inFile("Could not read atom sites.", "no loop of _atom_site_fract_x"));
    }
    CrystallographicInformation information;
    information.getAtomSites() = readAtomSites(block);
    information.getSymmetryOperations() = readSpaceGroupInformation(block);
    information.setUnitCell(readUnitCell(block));
    information.setSpaceGroupNumber(readSpaceGroupNumber(block));
    return information;
}

UnitCell CifStreamReader::readUnitCell(const CifDataBlock& block) const {
    static constexpr std::array<std::string_view, 6> keys = {"_cell_length_a",    "_cell_length_b",
                                                             "_cell_length_c",    "_cell_angle_alpha",
                                                             "_cell_angle_beta",  "_cell_angle_gamma"};
    std::array<double, 6> values{};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const CifValue* value = block.findItem(keys[i]);
        const std::string message = "Could not read " + std::string(keys[i]);
        if (value == nullptr) {
            throw InvalidFileException(typeid(*this), "readUnitCell", inFile(message, "the item is missing"));
        }
        if (!tryParseNumber(value->text, values[i], false)) {
            throw InvalidFileException(typeid(*this), "readUnitCell",
                                       inFile(message, onLine(*value) + ", " + quote(value->text) + " is no number"));
        }
        // A length whose square overflows cannot make a cell.
        if (i < 3 && !(values[i] > 0.0 && std::isfinite(angstromToBohr(values[i]) * angstromToBohr(values[i])))) {
            throw InvalidFileException(typeid(*this), "readUnitCell",
                                       inFile(message, onLine(*value) + ", the length " + quote(value->text) +
                                                           " is not a positive finite length"));
        }
        if (i >= 3 && value->quoted) {
            throw InvalidFileException(typeid(*this), "readUnitCell",
                                       inFile(message, onLine(*value) + ", the angle " + quote(value->text) +
                                                           " is quoted"));
        }
        if (i >= 3 && !(values[i] > 0.0 && values[i] < 180.0)) {
            throw InvalidFileException(typeid(*this), "readUnitCell",
                                       inFile(message, onLine(*value) + ", the angle " + quote(value->text) +
                                                           " is not between 0 and 180 degrees"));
        }
    }
    const double a = angstromToBohr(values[0]);
    const double b = angstromToBohr(values[1]);
    const double c = angstromToBohr(values[2]);
    const double alpha = degreesToRadians(values[3]);
    const double beta = degreesToRadians(values[4]);
    const double gamma = degreesToRadians(values[5]);
    const double cosAlpha = std::cos(alpha);
    const double cosBeta = std::cos(beta);
    const double cosGamma = std::cos(gamma);
    // Squared volume of the cell of unit edges; not positive when the angles cannot meet.
    const double volumeFactor = 1.0 - cosAlpha * cosAlpha - cosBeta * cosBeta - cosGamma * cosGamma +
                                2.0 * cosAlpha * cosBeta * cosGamma;
    const double cx = c * cosBeta;
    const double cy = c * (cosAlpha - cosBeta * cosGamma) / std::sin(gamma);
    const double radicand = c * c - cx * cx - cy * cy;
    if (!(volumeFactor > 1e-12) || !(radicand > 0.0) || !std::isfinite(radicand) || !std::isfinite(cy)) {
        throw InvalidFileException(
            typeid(*this), "readUnitCell",
            inFile("Could not read _cell_angle_alpha, _cell_angle_beta, _cell_angle_gamma",
                   "the angles " + std::to_string(values[3]) + ", " + std::to_string(values[4]) + " and " +
                       std::to_string(values[5]) + " degrees do not form a cell"));
    }
    UnitCell::Matrix matrix;
    matrix(0, 0) = a;
    matrix(0, 1) = 0.0;
    matrix(0, 2) = 0.0;
    matrix(1, 0) = b * cosGamma;
    matrix(1, 1) = b * std::sin(gamma);
    matrix(1, 2) = 0.0;
    matrix(2, 0) = cx;
    matrix(2, 1) = cy;
    matrix(2, 2) = std::sqrt(radicand);
    return UnitCell(matrix);
}

Symmetry::SpaceGroupNumber CifStreamReader::readSpaceGroupNumber(const CifDataBlock& block) const {
    for (std::string_view key : {std::string_view("_space_group_IT_number"),
                                 std::string_view("_symmetry_Int_Tables_number")}) {
        const CifValue* value = block.findItem(key);
        unsigned long number = 0;
        if (value == nullptr || !tryParseUnsigned(value->text, 999999999ul, number)) {
            continue;
        }
        if (number < 1 || number > 230) {
            throw ArgumentOutOfRangeException(
                typeid(*this), "readSpaceGroupNumber",
                inFile("Argument value is out of definitions.", std::string(key) + " " + quote(value->text)));
        }
        return Symmetry::SpaceGroupNumber(static_cast<std::uint16_t>(number));
    }
    throw IOException(typeid(*this), "readSpaceGroupNumber",
                      "Could not read the space group number in the cif file of \"" + path.generic_string() +
                          "\".");
}

bool CifStreamReader::hasWholeRows(const CifLoop& loop, std::string& detail) const {
    const std::size_t columns = loop.names.size();
    if (columns == 0) {
        detail = "the loop has no data names";
        return false;
    }
    // Each row starts with the value at a multiple of the column count; that value must begin a line.
    for (std::size_t row = 0; row < loop.values.size(); row += columns) {
        const CifValue& first = loop.values[row];
        if (!first.startsLine) {
            if (row == 0) {
                detail = "the first row on line " + std::to_string(first.line) +
                         " begins on the line of the data name " + std::string(loop.names.back());
            } else {
                detail = "the row on line " + std::to_string(loop.values[row - 1].line) +
                         " holds more values than the " + std::to_string(columns) +
                         " data names, or a row before it fewer";
            }
            return false;
        }
        if (row + columns > loop.values.size()) {
            detail = "the row on line " + std::to_string(first.line) + " holds fewer values than the " +
                     std::to_string(columns) + " data names";
            return false;
        }
    }
    return true;
}

std::vector<Symmetry::CrystallographicSymmetryOperation> CifStreamReader::readSpaceGroupInformation(
    const CifDataBlock& block) const {
    static constexpr std::string_view message = "Could not read symmetry operations.";
    // The operations of one loop column (value i at first + i * stride), or of one item outside loops.
    const std::vector<CifValue>* values = nullptr;
    const CifValue* item = nullptr;
    std::size_t count = 0;
    std::size_t first = 0;
    std::size_t stride = 1;
    for (std::string_view key : {std::string_view("_space_group_symop_operation_xyz"),
                                 std::string_view("_symmetry_equiv_pos_as_xyz")}) {
        if (const CifLoop* loop = block.findLoop(key)) {
            // A loop of operations alone may hold several on one line (+x,+y,+z +z,+x,+y).
            std::string detail;
            if (loop->names.size() > 1 && !hasWholeRows(*loop, detail)) {
                throw IOException(typeid(*this), "readSpaceGroupInformation", inFile(message, detail));
            }
            values = &loop->values;
            stride = loop->names.size();
            first = loop->findName(key);
            count = loop->values.size() / stride;
            break;
        }
        if ((item = block.findItem(key)) != nullptr) {
            count = 1;
            break;
        }
    }
    if (count == 0) {
        throw IOException(typeid(*this), "readSpaceGroupInformation", inFile(message, "no operation is given"));
    }
    std::vector<Symmetry::CrystallographicSymmetryOperation> operations;
    operations.reserve(count);
    std::array<std::string, 3> components;
    for (std::size_t i = 0; i < count; ++i) {
        const CifValue& value = values != nullptr ? (*values)[first + i * stride] : *item;
        // Components without blanks and in lower case: "X + 1/2, Y, Z" reads as x+1/2, y, z.
        for (std::string& component : components) {
            component.clear();
        }
        std::size_t index = 0;
        bool valid = true;
        for (char c : value.text) {
            if (isBlank(c)) {
                continue;
            }
            if (c == ',') {
                if (++index == 3) {
                    valid = false;
                    break;
                }
                continue;
            }
            c = toLower(c);
            if (!(c == 'x' || c == 'y' || c == 'z' || c == '+' || c == '-' || c == '/' || c == '.' || isDigit(c))) {
                valid = false;
                break;
            }
            components[index] += c;
        }
        valid = valid && index == 2 && !components[0].empty() && !components[1].empty() && !components[2].empty();
        const std::string detail = onLine(value) + ", " + quote(value.text) + " is no symmetry operation";
        if (!valid) {
            throw IOException(typeid(*this), "readSpaceGroupInformation", inFile(message, detail));
        }
        try {
            operations.emplace_back(components[0], components[1], components[2]);
        } catch (const System::ExceptionServices::IException& exception) {
            throw IOException(typeid(*this), "readSpaceGroupInformation",
                              inFile(message, detail + " (" + exception.getMessage() + ")"));
        }
    }
    return operations;
}

std::vector<AtomSite> CifStreamReader::readAtomSites(const CifDataBlock& block) const {
    const CifLoop* loop = block.findLoopByPrefix("_atom_site_fract_");
    if (loop == nullptr) {
        throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                          inFile("Could not read atom sites.", "no loop of _atom_site_fract_x"));
    }
    std::string detail;
    if (!hasWholeRows(*loop, detail)) {
        throw InvalidFileException(typeid(*this), "readAtomSites",
                                   inFile("There is an invalid row of atom sites.", detail));
    }
    enum class Column { ignored, label, typeSymbol, x, y, z, multiplicity, wyckoff, occupancy };
    const std::size_t columns = loop->names.size();
    std::vector<Column> handling(columns, Column::ignored);
    bool hasCoordinate[3] = {false, false, false};
    for (std::size_t i = 0; i < columns; ++i) {
        const std::string_view name = loop->names[i];
        if (equalsIgnoreCase(name, "_atom_site_label")) {
            handling[i] = Column::label;
        } else if (equalsIgnoreCase(name, "_atom_site_type_symbol")) {
            handling[i] = Column::typeSymbol;
        } else if (equalsIgnoreCase(name, "_atom_site_fract_x")) {
            handling[i] = Column::x;
            hasCoordinate[0] = true;
        } else if (equalsIgnoreCase(name, "_atom_site_fract_y")) {
            handling[i] = Column::y;
            hasCoordinate[1] = true;
        } else if (equalsIgnoreCase(name, "_atom_site_fract_z")) {
            handling[i] = Column::z;
            hasCoordinate[2] = true;
        } else if (equalsIgnoreCase(name, "_atom_site_symmetry_multiplicity")) {
            handling[i] = Column::multiplicity;
        } else if (equalsIgnoreCase(name, "_atom_site_Wyckoff_symbol")) {
            handling[i] = Column::wyckoff;
        } else if (equalsIgnoreCase(name, "_atom_site_occupancy")) {
            handling[i] = Column::occupancy;
        }
    }
    static constexpr std::array<std::string_view, 3> coordinateNames = {"_atom_site_fract_x", "_atom_site_fract_y",
                                                                        "_atom_site_fract_z"};
    for (std::size_t k = 0; k < 3; ++k) {
        if (!hasCoordinate[k]) {
            throw ArgumentOutOfRangeException(
                typeid(*this), "readAtomSites",
                inFile("Could not read atom sites.", "the loop has no column " + std::string(coordinateNames[k])));
        }
    }

    const std::size_t rows = loop->values.size() / columns;
    if (rows == 0) {
        throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                          inFile("Could not read atom sites.", "the loop has no rows"));
    }
    const auto requireElement = [this](std::string_view symbol, const auto& cellDetail) {
        Generic::AtomicNumber atomicNumber;
        if (!Generic::AtomicNumber::tryParse(symbol, atomicNumber)) {
            throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                              inFile("Element symbol is out of definitions.", cellDetail()));
        }
        return atomicNumber;
    };
    std::vector<AtomSite> sites;
    sites.reserve(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        const CifValue* cells = loop->values.data() + row * columns;
        AtomSite& site = sites.emplace_back();
        AtomSite::Vector position;
        for (std::size_t i = 0; i < columns; ++i) {
            const CifValue& cell = cells[i];
            const std::string_view text = cell.text;
            const auto cellDetail = [&]() {
                return onLine(cell) + ", " + std::string(loop->names[i]) + " " + quote(text);
            };
            switch (handling[i]) {
            case Column::ignored:
                break;
            case Column::label: {
                // Element symbol and label number: Fe12.
                std::size_t letters = 0;
                while (letters < text.size() && isLetter(text[letters])) {
                    ++letters;
                }
                unsigned long index = 0;
                if (letters == 0 || !tryParseUnsigned(text.substr(letters), 65535, index)) {
                    throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                                      inFile("Could not read _atom_site_label.", cellDetail()));
                }
                requireElement(text.substr(0, letters), cellDetail);
                site.setSiteLabel(std::string(text));
                break;
            }
            case Column::typeSymbol: {
                // Element symbol, optionally followed by a charge: Fe, Fe3+, O2-.
                std::size_t letters = 0;
                while (letters < text.size() && isLetter(text[letters])) {
                    ++letters;
                }
                const std::string_view chargeText = text.substr(letters);
                if (letters == 0 || chargeText.find_first_not_of("0123456789+-") != std::string_view::npos) {
                    throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                                      inFile("Could not read _atom_site_label.", cellDetail()));
                }
                int charge = 0;
                if (!chargeText.empty() && !tryParseCharge(chargeText, charge)) {
                    throw ArgumentOutOfRangeException(typeid(*this), "toFormalCharge",
                                                      inFile("Charge text is invalid.", cellDetail()));
                }
                site.setAtomicNumber(requireElement(text.substr(0, letters), cellDetail));
                site.setFormalCharge(static_cast<std::int16_t>(charge));
                break;
            }
            case Column::x:
            case Column::y:
            case Column::z: {
                const std::size_t k = handling[i] == Column::x ? 0 : (handling[i] == Column::y ? 1 : 2);
                if (!tryParseNumber(text, position[k], true)) {
                    throw ArgumentOutOfRangeException(
                        typeid(*this), "readAtomSites",
                        inFile("Could not read " + std::string(coordinateNames[k]), cellDetail()));
                }
                break;
            }
            case Column::multiplicity: {
                unsigned long multiplicity = 0;
                if (!tryParseUnsigned(text, 65535, multiplicity)) {
                    throw ArgumentOutOfRangeException(
                        typeid(*this), "readAtomSites",
                        inFile("Could not read _atom_site_symmetry_multiplicity", cellDetail()));
                }
                if (multiplicity == 0) {
                    throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                                      inFile("Site multiplicity is zero.", cellDetail()));
                }
                site.setSiteMultiplicity(static_cast<std::uint16_t>(multiplicity));
                break;
            }
            case Column::wyckoff: {
                if (text.size() != 1 || !isLetter(text[0])) {
                    throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                                      inFile("Site symmetry symbol is invalid.", cellDetail()));
                }
                site.setWyckoffSymbol(Symmetry::WyckoffSymbol(text));
                break;
            }
            case Column::occupancy: {
                double occupancy = 0.0;
                if (!tryParseNumber(text, occupancy, true)) {
                    throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                                      inFile("Could not read _atom_site_occupancy", cellDetail()));
                }
                if (occupancy < 0.0) {
                    throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                                      inFile("Site occupancy is negative.", cellDetail()));
                }
                site.setSiteOccupancy(occupancy);
                break;
            }
            }
        }
        site.setPosition(position);
    }
    return sites;
}

int CifStreamReader::toFormalCharge(std::string_view text) const {
    int charge = 0;
    if (!tryParseCharge(text, charge)) {
        throw ArgumentOutOfRangeException(typeid(*this), "toFormalCharge", "Charge text is invalid.");
    }
    return charge;
}

}  // namespace RoviVuzarod::Crystallography::IO
