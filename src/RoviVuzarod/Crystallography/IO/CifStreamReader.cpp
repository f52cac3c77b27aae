/*
 * Reads a crystal structure from a CIF file: atom sites, symmetry operations, unit cell and space
 * group number. The file is loaded whole, stripped of carriage returns before line feeds and
 * parsed into a CifDocument, and the first block with fractional coordinates supplies all four
 * parts. Small parsers at the top accept or refuse a text by their return value, and the member
 * functions turn a refusal into an exception that names the file and mostly the line and value as
 * well. Lengths are converted from angstrom to bohr and angles from degrees to radians when the
 * cell is built.
 */
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <typeinfo>
#include <utility>

#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/IException.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/InvalidFileException.hpp"
#include "System/Units.hpp"

namespace fs = std::filesystem;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::IO::InvalidFileException;
using System::IO::IOException;
using System::Units::angstromToBohr;
using System::Units::degreesToRadians;

namespace RoviVuzarod::Crystallography::IO {

namespace {

// These tests take plain ASCII and ignore the locale, so the same file reads alike everywhere.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char toLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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
            // The minus sign is set aside and applied at the end: -1/3 gives start 1, n 1 and d 3,
            // so the value is -0.333.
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
        // Refuses empty parentheses. In 5.431(2) the bracket is at 5 and the size is 8, so 7 < 8
        // passes and 5.431 is left; in 5.431() the size is 7 and the text is refused.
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
    // std::from_chars does not accept a plus sign, so the sign is taken off here. A second sign
    // then fails the digit scan below.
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
    // This also keeps out words such as inf and nan, which std::from_chars would take as numbers.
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
        // An exponent mark needs at least one digit after it, so "1e" and "1e+" are refused.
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
    // A number too large for a double, such as 1e400, gives an error code here and is refused
    // instead of becoming infinite.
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

// The line is the one on which the value starts, which for a text field is the line of its opening
// ";".
std::string onLine(const CifValue& value) { return "line " + std::to_string(value.line); }

// Where a value of a loop stands, for messages: line 12, _atom_site_occupancy "-0.1".
std::string describeCell(const CifValue& value, std::string_view name) {
    return onLine(value) + ", " + std::string(name) + " " + quote(value.text);
}

// The number of leading letters of a text (the element symbol of Fe12 or Fe3+).
std::size_t countLeadingLetters(std::string_view text) {
    std::size_t letters = 0;
    while (letters < text.size() && isLetter(text[letters])) {
        ++letters;
    }
    return letters;
}

// The closing full stop is taken off by inFile, which puts the file name and the detail before its
// own.
constexpr std::string_view operationsMessage = "Could not read symmetry operations.";

constexpr std::array<std::string_view, 3> coordinateNames = {"_atom_site_fract_x", "_atom_site_fract_y",
                                                             "_atom_site_fract_z"};

}  // namespace

// The base class is constructed before the body runs, so the extension is checked only after the
// base constructor has succeeded. The comparison regards case: ".CIF" is refused.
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

// Joins message, file and detail into one sentence. "Could not read atom sites." with the detail
// "the loop has no rows" becomes: Could not read atom sites in the cif file of "a.cif": the loop
// has no rows. The full stop of the message is dropped first so that it does not end up in the
// middle.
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
    // This check spares reading an oversized file. When the size cannot be determined it is
    // skipped, and the check on the bytes actually read takes over.
    if (!error && size > maximumFileSize) {
        throw IOException(
            typeid(*this), "readCrystallographicInformation",
            inFile("The file is too large to be read", std::to_string(size) + " bytes, more than 64 MiB"));
    }
    // One read of the whole file; a carriage return before a line feed is dropped as when the file is read line
    // by line.
    std::string text = readBytes();
    if (text.size() > maximumFileSize) {
        throw IOException(
            typeid(*this), "readCrystallographicInformation",
            inFile("The file is too large to be read", std::to_string(text.size()) + " bytes, more than 64 MiB"));
    }
    // Compacts the text in place: kept does not pass i, so no character is overwritten before it
    // is read. "a\r\nb" shrinks from four characters to three. A carriage return without a line
    // feed stays and counts as a blank between tokens. Line numbers in messages are unaffected,
    // since lines are counted by line feeds.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            text[kept++] = text[i];
        }
    }
    text.resize(kept);
    return readCrystallographicInformation(CifDocument(std::move(text)));
}

// Copies the text into a document of its own, since the views of the parse need storage that lasts
// until the reading is done. Carriage returns are not removed on this path.
CrystallographicInformation CifStreamReader::readCrystallographicInformation(std::string_view text) const {
    return readCrystallographicInformation(CifDocument(std::string(text)));
}

// Takes all parts from one block, so that the cell of one structure is not combined with the atoms
// of another. The parts are read in the order atom sites, operations, cell and number, which
// decides the fault reported when several are present.
CrystallographicInformation CifStreamReader::readCrystallographicInformation(const CifDocument& document) const {
    const CifDataBlock* block = document.findBlockWithLoop("_atom_site_fract_");
    if (block == nullptr) {
        // The parse error matters only when no block with coordinates was completed. With a syntax
        // fault it is the more useful reason, because the block that held the fault was dropped. A
        // fault after a complete block does not stop the reading.
        if (!document.getError().empty()) {
            throw InvalidFileException(typeid(*this), "readCrystallographicInformation",
                                       inFile("The text is not valid CIF", document.getError()));
        }
        throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                          inFile("Could not read atom sites.", "no loop of _atom_site_fract_x"));
    }
    CrystallographicInformation information;
    information.getAtomSites() = readAtomSites(*block);
    information.getSymmetryOperations() = readSpaceGroupInformation(*block);
    information.setUnitCell(readUnitCell(*block));
    information.setSpaceGroupNumber(readSpaceGroupNumber(*block));
    return information;
}

// Checks each of the six items by itself, then whether the three angles can form a cell together,
// and only then builds the matrix. Indices 0 to 2 are lengths and 3 to 5 are angles, so the order
// of the keys matters.
UnitCell CifStreamReader::readUnitCell(const CifDataBlock& block) const {
    static constexpr std::array<std::string_view, 6> keys = {"_cell_length_a",   "_cell_length_b",
                                                             "_cell_length_c",   "_cell_angle_alpha",
                                                             "_cell_angle_beta", "_cell_angle_gamma"};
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
        // Applies to the angles alone; a quoted length is accepted.
        if (i >= 3 && value->quoted) {
            throw InvalidFileException(
                typeid(*this), "readUnitCell",
                inFile(message, onLine(*value) + ", the angle " + quote(value->text) + " is quoted"));
        }
        // The open range keeps sin(gamma) above zero, which the division for cy needs. Written as
        // a negated condition, it would refuse a value that is not a number too.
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
    const double volumeFactor =
        1.0 - cosAlpha * cosAlpha - cosBeta * cosBeta - cosGamma * cosGamma + 2.0 * cosAlpha * cosBeta * cosGamma;
    // The third edge follows from its angles to the other two: its x component from beta, its y
    // component from alpha once the x part is taken out, and its z component from what remains of
    // the squared length.
    const double cx = c * cosBeta;
    const double cy = c * (cosAlpha - cosBeta * cosGamma) / std::sin(gamma);
    const double radicand = c * c - cx * cx - cy * cy;
    // The small threshold refuses nearly flat cells whose factor is positive merely through
    // rounding. The radicand must be positive because its root becomes the height of the cell.
    if (!(volumeFactor > 1e-12) || !(radicand > 0.0) || !std::isfinite(radicand) || !std::isfinite(cy)) {
        throw InvalidFileException(typeid(*this), "readUnitCell",
                                   inFile("Could not read _cell_angle_alpha, _cell_angle_beta, _cell_angle_gamma",
                                          "the angles " + std::to_string(values[3]) + ", " + std::to_string(values[4]) +
                                              " and " + std::to_string(values[5]) + " degrees do not form a cell"));
    }
    // Each row is a cell edge: a along x, b in the xy plane and c with a positive z component. For
    // gamma of 120 degrees the second row is (-0.5 b, 0.866 b, 0).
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

// Tries the two data names in turn. A missing item or a text that is no plain number, such as "?",
// moves on to the next name, but a number outside 1 to 230 ends the search with an exception.
Symmetry::SpaceGroupNumber CifStreamReader::readSpaceGroupNumber(const CifDataBlock& block) const {
    for (std::string_view key :
         {std::string_view("_space_group_IT_number"), std::string_view("_symmetry_Int_Tables_number")}) {
        const CifValue* value = block.findItem(key);
        unsigned long number = 0;
        // The wide limit lets a number such as 231 through to the range check below, which reports
        // it, instead of passing it over as unreadable.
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
                      "Could not read the space group number in the cif file of \"" + path.generic_string() + "\".");
}

// The operations keep the order of the text. The pointers lead into the block, which outlives this
// call.
std::vector<Symmetry::CrystallographicSymmetryOperation> CifStreamReader::readSpaceGroupInformation(
    const CifDataBlock& block) const {
    const std::vector<const CifValue*> values = findOperationValues(block);
    std::vector<Symmetry::CrystallographicSymmetryOperation> operations;
    operations.reserve(values.size());
    for (const CifValue* value : values) {
        operations.push_back(toSymmetryOperation(*value));
    }
    return operations;
}

// Uses the first data name that is present, looking for a loop before a single item. A loop
// without rows still ends the search, so the second name is not tried and the empty list is
// refused below.
std::vector<const CifValue*> CifStreamReader::findOperationValues(const CifDataBlock& block) const {
    std::vector<const CifValue*> values;
    for (std::string_view key :
         {std::string_view("_space_group_symop_operation_xyz"), std::string_view("_symmetry_equiv_pos_as_xyz")}) {
        if (const CifLoop* loop = block.findLoop(key)) {
            // A loop of operations alone may hold several on one line (+x,+y,+z +z,+x,+y).
            std::string detail;
            if (loop->names.size() > 1 && !loop->hasWholeRows(detail)) {
                throw IOException(typeid(*this), "readSpaceGroupInformation", inFile(operationsMessage, detail));
            }
            // findLoop has just matched this name in the loop, so the column exists and needs no
            // test.
            const std::size_t column = loop->findName(key);
            values.reserve(loop->getRowCount());
            for (std::size_t row = 0; row < loop->getRowCount(); ++row) {
                values.push_back(&loop->getValue(row, column));
            }
            break;
        }
        if (const CifValue* item = block.findItem(key)) {
            values.push_back(item);
            break;
        }
    }
    if (values.empty()) {
        throw IOException(typeid(*this), "readSpaceGroupInformation",
                          inFile(operationsMessage, "no operation is given"));
    }
    return values;
}

// Checks the characters and the three-part form here and leaves the meaning of each part to the
// constructor of the operation. Both kinds of failure come out as an IOException with the line and
// the text.
Symmetry::CrystallographicSymmetryOperation CifStreamReader::toSymmetryOperation(const CifValue& value) const {
    // Components without blanks and in lower case: "X + 1/2, Y, Z" reads as x+1/2, y, z.
    std::array<std::string, 3> components;
    std::size_t index = 0;
    bool valid = true;
    for (char c : value.text) {
        if (isBlank(c)) {
            continue;
        }
        if (c == ',') {
            // index counts the commas seen. Stopping at the third keeps components[index] within
            // its three elements.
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
    // Exactly two commas and three parts with content are needed: "x,y" ends with index 1 and
    // "x,,z" has an empty second part, so both are refused.
    valid = valid && index == 2 && !components[0].empty() && !components[1].empty() && !components[2].empty();
    const std::string detail = onLine(value) + ", " + quote(value.text) + " is no symmetry operation";
    if (!valid) {
        throw IOException(typeid(*this), "readSpaceGroupInformation", inFile(operationsMessage, detail));
    }
    try {
        return Symmetry::CrystallographicSymmetryOperation(components[0], components[1], components[2]);
    } catch (const System::ExceptionServices::IException& exception) {
        throw IOException(typeid(*this), "readSpaceGroupInformation",
                          inFile(operationsMessage, detail + " (" + exception.getMessage() + ")"));
    }
}

// Checks the loop as a whole before reading any row, so readAtomSite can index every cell of a row
// and count on the three coordinate columns.
std::vector<AtomSite> CifStreamReader::readAtomSites(const CifDataBlock& block) const {
    const CifLoop& loop = findAtomSiteLoop(block);
    const std::vector<AtomSiteColumn> columns = toAtomSiteColumns(loop);
    const std::size_t rows = loop.getRowCount();
    // hasWholeRows accepts a loop that has names but no values, so the empty case must be caught
    // here.
    if (rows == 0) {
        throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                          inFile("Could not read atom sites.", "the loop has no rows"));
    }
    std::vector<AtomSite> sites;
    sites.reserve(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        sites.push_back(readAtomSite(loop, row, columns));
    }
    return sites;
}

// Searches by the same prefix that chose the block. The reference leads into the block and is
// valid as long as it is.
const CifLoop& CifStreamReader::findAtomSiteLoop(const CifDataBlock& block) const {
    const CifLoop* loop = block.findLoopByPrefix("_atom_site_fract_");
    if (loop == nullptr) {
        throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                          inFile("Could not read atom sites.", "no loop of _atom_site_fract_x"));
    }
    std::string detail;
    if (!loop->hasWholeRows(detail)) {
        throw InvalidFileException(typeid(*this), "readAtomSites",
                                   inFile("There is an invalid row of atom sites.", detail));
    }
    return *loop;
}

// The result runs parallel to the data names of the loop: entry i tells how to read column i.
// Names outside the table stay ignored, so extra columns do no harm. Comparison disregards case,
// so _atom_site_wyckoff_symbol is found as well.
std::vector<CifStreamReader::AtomSiteColumn> CifStreamReader::toAtomSiteColumns(const CifLoop& loop) const {
    static constexpr std::array<std::pair<std::string_view, AtomSiteColumn>, 8> handled = {{
        {"_atom_site_label", AtomSiteColumn::label},
        {"_atom_site_type_symbol", AtomSiteColumn::typeSymbol},
        {"_atom_site_fract_x", AtomSiteColumn::x},
        {"_atom_site_fract_y", AtomSiteColumn::y},
        {"_atom_site_fract_z", AtomSiteColumn::z},
        {"_atom_site_symmetry_multiplicity", AtomSiteColumn::multiplicity},
        {"_atom_site_Wyckoff_symbol", AtomSiteColumn::wyckoff},
        {"_atom_site_occupancy", AtomSiteColumn::occupancy},
    }};
    std::vector<AtomSiteColumn> columns(loop.names.size(), AtomSiteColumn::ignored);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        for (const auto& [name, column] : handled) {
            if (equalsDataName(loop.names[i], name)) {
                columns[i] = column;
                break;
            }
        }
    }
    const AtomSiteColumn coordinates[3] = {AtomSiteColumn::x, AtomSiteColumn::y, AtomSiteColumn::z};
    for (std::size_t k = 0; k < 3; ++k) {
        // The loop was chosen by a prefix, so one coordinate is enough to get here; all three are
        // needed for a position.
        if (std::find(columns.begin(), columns.end(), coordinates[k]) == columns.end()) {
            throw ArgumentOutOfRangeException(
                typeid(*this), "readAtomSites",
                inFile("Could not read atom sites.", "the loop has no column " + std::string(coordinateNames[k])));
        }
    }
    return columns;
}

AtomSite CifStreamReader::readAtomSite(const CifLoop& loop, std::size_t row,
                                       const std::vector<AtomSiteColumn>& columns) const {
    AtomSite site;
    // All three components are filled below, because toAtomSiteColumns refuses a loop that lacks a
    // coordinate column.
    AtomSite::Vector position;
    // Columns are read in their order, so of a label and a type symbol the later one decides the element.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const CifValue& cell = loop.getValue(row, i);
        const std::string_view name = loop.names[i];
        switch (columns[i]) {
            case AtomSiteColumn::ignored:
                break;
            case AtomSiteColumn::label:
                readSiteLabel(cell, name, site);
                break;
            case AtomSiteColumn::typeSymbol:
                readTypeSymbol(cell, name, site);
                break;
            case AtomSiteColumn::x:
            case AtomSiteColumn::y:
            case AtomSiteColumn::z: {
                const std::size_t k = columns[i] == AtomSiteColumn::x ? 0 : (columns[i] == AtomSiteColumn::y ? 1 : 2);
                // Fractions are allowed here, so 1/3 is read as exactly as a double can hold it,
                // where 0.333 would miss the special position.
                if (!tryParseNumber(cell.text, position[k], true)) {
                    throw ArgumentOutOfRangeException(
                        typeid(*this), "readAtomSites",
                        inFile("Could not read " + std::string(coordinateNames[k]), describeCell(cell, name)));
                }
                break;
            }
            case AtomSiteColumn::multiplicity:
                readSiteMultiplicity(cell, name, site);
                break;
            case AtomSiteColumn::wyckoff:
                // Exactly one letter is accepted, so a placeholder such as "?" or "." ends the
                // reading with an exception.
                if (cell.text.size() != 1 || !isLetter(cell.text[0])) {
                    throw ArgumentOutOfRangeException(
                        typeid(*this), "readAtomSites",
                        inFile("Site symmetry symbol is invalid.", describeCell(cell, name)));
                }
                site.setWyckoffSymbol(Symmetry::WyckoffSymbol(cell.text));
                break;
            case AtomSiteColumn::occupancy:
                readSiteOccupancy(cell, name, site);
                break;
        }
    }
    site.setPosition(position);
    return site;
}

// Fe12 splits into the two letters Fe and the number 12. The number is required and limited to
// 65535, so "Fe" and "Fe1A" are both refused.
void CifStreamReader::readSiteLabel(const CifValue& cell, std::string_view name, AtomSite& site) const {
    // Element symbol and label number: Fe12.
    const std::string_view text = cell.text;
    const std::size_t letters = countLeadingLetters(text);
    unsigned long index = 0;
    if (letters == 0 || !tryParseUnsigned(text.substr(letters), 65535, index)) {
        throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                          inFile("Could not read _atom_site_label.", describeCell(cell, name)));
    }
    // Called for its check alone: it throws when the letters are no element symbol, and the number
    // it returns is not used.
    toAtomicNumber(text.substr(0, letters), cell, name);
    // Stores a copy, since the view would end with the document.
    site.setSiteLabel(std::string(text));
}

// Fe3+ gives the letters Fe and the charge 3, O2- gives -2, and Fe alone gives charge 0. Fe3
// passes the character check but has no sign, so it is refused as a charge.
void CifStreamReader::readTypeSymbol(const CifValue& cell, std::string_view name, AtomSite& site) const {
    // Element symbol, optionally followed by a charge: Fe, Fe3+, O2-.
    const std::string_view text = cell.text;
    const std::size_t letters = countLeadingLetters(text);
    const std::string_view chargeText = text.substr(letters);
    if (letters == 0 || chargeText.find_first_not_of("0123456789+-") != std::string_view::npos) {
        throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                          inFile("Could not read _atom_site_label.", describeCell(cell, name)));
    }
    int charge = 0;
    if (!chargeText.empty() && !tryParseCharge(chargeText, charge)) {
        throw ArgumentOutOfRangeException(typeid(*this), "toFormalCharge",
                                          inFile("Charge text is invalid.", describeCell(cell, name)));
    }
    site.setAtomicNumber(toAtomicNumber(text.substr(0, letters), cell, name));
    // tryParseCharge keeps the magnitude at or below 32767, so the conversion loses nothing.
    site.setFormalCharge(static_cast<std::int16_t>(charge));
}

// The limit of 65535 matches the 16-bit field. Zero is a readable number but no possible
// multiplicity, so it gets a message of its own.
void CifStreamReader::readSiteMultiplicity(const CifValue& cell, std::string_view name, AtomSite& site) const {
    unsigned long multiplicity = 0;
    if (!tryParseUnsigned(cell.text, 65535, multiplicity)) {
        throw ArgumentOutOfRangeException(
            typeid(*this), "readAtomSites",
            inFile("Could not read _atom_site_symmetry_multiplicity", describeCell(cell, name)));
    }
    if (multiplicity == 0) {
        throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                          inFile("Site multiplicity is zero.", describeCell(cell, name)));
    }
    site.setSiteMultiplicity(static_cast<std::uint16_t>(multiplicity));
}

// Accepts an uncertainty and a fraction: 0.50(2) and 1/2 both give 0.5. Only negative values are
// refused here; one above 1 is passed on to the site.
void CifStreamReader::readSiteOccupancy(const CifValue& cell, std::string_view name, AtomSite& site) const {
    double occupancy = 0.0;
    if (!tryParseNumber(cell.text, occupancy, true)) {
        throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                          inFile("Could not read _atom_site_occupancy", describeCell(cell, name)));
    }
    if (occupancy < 0.0) {
        throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                          inFile("Site occupancy is negative.", describeCell(cell, name)));
    }
    site.setSiteOccupancy(occupancy);
}

// Looks up the symbol alone, without digits or charge. The cell and its data name serve the
// message of a failure.
Generic::AtomicNumber CifStreamReader::toAtomicNumber(std::string_view symbol, const CifValue& cell,
                                                      std::string_view name) const {
    Generic::AtomicNumber atomicNumber;
    if (!Generic::AtomicNumber::tryParse(symbol, atomicNumber)) {
        throw ArgumentOutOfRangeException(typeid(*this), "readAtomSites",
                                          inFile("Element symbol is out of definitions.", describeCell(cell, name)));
    }
    return atomicNumber;
}

// Applies the rules of tryParseCharge to a text that comes without a cell, so "2-" gives -2 and
// the message of a failure names neither file nor line.
int CifStreamReader::toFormalCharge(std::string_view text) const {
    int charge = 0;
    if (!tryParseCharge(text, charge)) {
        throw ArgumentOutOfRangeException(typeid(*this), "toFormalCharge", "Charge text is invalid.");
    }
    return charge;
}

}  // namespace RoviVuzarod::Crystallography::IO
