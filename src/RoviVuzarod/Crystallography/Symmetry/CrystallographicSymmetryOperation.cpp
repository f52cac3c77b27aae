/*
 * Turns the text form of a symmetry operation, such as -x+1/2, y, z, into a matrix and a
 * translation and back. tryParse looks for a candidate in a line, isOperationShaped screens it by
 * characters and commas, and fromText cuts it at the commas and calls the three-text constructor.
 * There parseComponent reads one component at a time and adds its terms to the matrix column and
 * translation entry of that output coordinate. toString walks the same columns in the other
 * direction and lets appendTerm decide on signs and rounding. Screening failures return false,
 * while malformed terms throw.
 */
#include "RoviVuzarod/Crystallography/Symmetry/CrystallographicSymmetryOperation.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RoviVuzarod::Crystallography::Symmetry {

namespace {

[[noreturn]] void throwInvalidText() {
    throw System::ExceptionServices::ArgumentOutOfRangeException("System::IO::File::toFractionalValue",
                                                                 "Input text is invalid.");
}

// A carriage return counts as blank, so a line that still carries one at its end parses; a newline
// does not.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Row of the variable x, y or z (either case), or -1.
int variableRow(char c) {
    switch (c) {
        case 'x':
        case 'X':
            return 0;
        case 'y':
        case 'Y':
            return 1;
        case 'z':
        case 'Z':
            return 2;
        default:
            return -1;
    }
}

// Letters other than x, y and z are excluded, so ordinary words fail the screening, and exponent
// notation such as 1e3 fails with them.
bool isOperationChar(char c) {
    return isBlank(c) || isDigit(c) || variableRow(c) >= 0 || c == '+' || c == '-' || c == '/' || c == '.' ||
           c == '*' || c == ',';
}

// A text of exactly three comma-separated parts, each naming a variable, made of operation characters only.
bool isOperationShaped(std::string_view text) {
    int commas = 0;
    bool partHasVariable = false;
    for (const char c : text) {
        if (!isOperationChar(c)) return false;
        if (c == ',') {
            // Rejects a part without a variable and a third comma. "1/2, y, z" therefore fails
            // here, although the three-text constructor accepts a constant component.
            if (!partHasVariable || ++commas > 2) return false;
            partHasVariable = false;
        } else if (variableRow(c) >= 0) {
            partHasVariable = true;
        }
    }
    return commas == 2 && partHasVariable;
}

// Builds the operation from an operation-shaped text.
CrystallographicSymmetryOperation fromText(std::string_view text) {
    // Relies on the two commas that isOperationShaped has counted. For "x,y,-z" they stand at 1
    // and 3, which gives "x", "y" and "-z".
    const std::size_t first = text.find(',');
    const std::size_t second = text.find(',', first + 1);
    return CrystallographicSymmetryOperation(text.substr(0, first), text.substr(first + 1, second - first - 1),
                                             text.substr(second + 1));
}

// Appends v in fixed-point notation with 15 decimals, less its last character.
void appendFixed14(std::string& out, double v) {
    // Large enough for every finite double: at most a sign, 309 integer digits, a point and 15
    // decimals, 326 characters.
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::fixed, 15);
    const std::size_t length = static_cast<std::size_t>(result.ptr - buffer);
    // Dropping the last character cuts the 14 decimals from a value rounded to 15: 0.5 gives
    // 0.50000000000000 and 2/3 gives 0.66666666666666.
    out.append(buffer, length > 0 ? length - 1 : 0);
}

// Appends one term of a component; letter 0 marks the constant.
void appendTerm(std::string& out, std::size_t componentStart, double v, char letter, double tolerance) {
    // Nothing written yet in this component means that a positive term needs no plus sign.
    const bool first = out.size() == componentStart;
    if (std::fabs(v) < tolerance) return;
    // Values near 1 lose their number, so with a tolerance of 0.05 a coefficient of 0.97 is
    // written as plain x. The constant has no letter and needs the digit 1 instead.
    if (std::fabs(v - 1.0) < tolerance) {
        if (!first) out += '+';
        if (letter != 0)
            out += letter;
        else
            out += '1';
        return;
    }
    if (std::fabs(v + 1.0) < tolerance) {
        out += '-';
        if (letter != 0)
            out += letter;
        else
            out += '1';
        return;
    }
    // A negative number brings its own minus sign from to_chars; only a positive one after another
    // term needs a separator.
    if (v > 0.0 && !first) out += '+';
    appendFixed14(out, v);
    if (letter != 0) out += letter;
}

}  // namespace

CrystallographicSymmetryOperation::CrystallographicSymmetryOperation() noexcept
    : AffineMapping(Matrix::identity(), Vector()) {}

// parseComponent adds to the entries it meets and never clears them, so the default-constructed
// base has to start from a zero matrix and a zero translation.
CrystallographicSymmetryOperation::CrystallographicSymmetryOperation(std::string_view xComponent,
                                                                     std::string_view yComponent,
                                                                     std::string_view zComponent) {
    parseComponent(xComponent, 0);
    parseComponent(yComponent, 1);
    parseComponent(zComponent, 2);
}

CrystallographicSymmetryOperation::CrystallographicSymmetryOperation(const Matrix& linearPart,
                                                                     const Vector& translation) noexcept
    : AffineMapping(linearPart, translation) {}

// A component is a sum of signed terms: a number, a variable, or a number times a variable
// ("2x", "2*x"); a number is an integer, a decimal or a fraction of integers. Blanks may
// stand between any two tokens; equal kinds of terms add up.
void CrystallographicSymmetryOperation::parseComponent(std::string_view text, std::size_t column) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    bool hasTerm = false;
    bool pendingSign = false;
    double sign = 1.0;
    auto skipBlanks = [&] {
        while (i < n && isBlank(text[i])) ++i;
    };
    // Each pass consumes either one sign or one whole term. For "-x+1/2" in column 0 the passes
    // are minus, x (entry (0,0) becomes -1), plus, and 1/2 (translation[0] becomes 0.5).
    for (;;) {
        skipBlanks();
        if (i == n) break;
        const char c = text[i];
        if (c == '+' || c == '-') {
            // Two signs in a row, as in "--x" or "+-x", are malformed.
            if (pendingSign) throwInvalidText();
            pendingSign = true;
            sign = c == '-' ? -1.0 : 1.0;
            ++i;
            continue;
        }
        // Only the first term may go without a sign. This also catches what is left after a
        // finished term, such as "x y", "x*2" or the second point of "1.2.3".
        if (hasTerm && !pendingSign) throwInvalidText();

        double value = 1.0;
        bool hasNumber = false;
        if (isDigit(c) || c == '.') {
            const std::size_t start = i;
            bool hasDigit = false;
            bool hasPoint = false;
            while (i < n && (isDigit(text[i]) || (text[i] == '.' && !hasPoint))) {
                if (text[i] == '.')
                    hasPoint = true;
                else
                    hasDigit = true;
                ++i;
            }
            // A lone point passes the scan above but holds no number.
            if (!hasDigit) throwInvalidText();
            // The view need not end in a null character, so the number is parsed within explicit
            // bounds, and it must use up exactly the scanned characters.
            const auto parsed = std::from_chars(text.data() + start, text.data() + i, value);
            if (parsed.ec != std::errc() || parsed.ptr != text.data() + i) throwInvalidText();
            hasNumber = true;
            skipBlanks();
            if (i < n && text[i] == '/') {
                // Fractions take integers only: "1/2" is read, "0.5/2" is refused.
                if (hasPoint) throwInvalidText();
                ++i;
                skipBlanks();
                const std::size_t denominatorStart = i;
                while (i < n && isDigit(text[i])) ++i;
                double denominator = 0.0;
                const auto d = std::from_chars(text.data() + denominatorStart, text.data() + i, denominator);
                // Refuses a missing denominator, one out of range, and zero, before the division.
                if (i == denominatorStart || d.ec != std::errc() || denominator == 0.0) throwInvalidText();
                value /= denominator;
                skipBlanks();
            }
            if (i < n && text[i] == '*') {
                ++i;
                skipBlanks();
                // A star must lead to a variable; "2*3" and a trailing "2*" are refused.
                if (i == n || variableRow(text[i]) < 0) throwInvalidText();
            }
        }
        // Blanks after a number are already skipped, so "2 x" and "1/2x" are each one term, with
        // coefficients 2 and 0.5.
        const int row = i < n ? variableRow(text[i]) : -1;
        if (row >= 0) {
            ++i;
            linearPart(static_cast<std::size_t>(row), column) += sign * value;
        } else if (hasNumber) {
            translation[column] += sign * value;
        } else {
            throwInvalidText();
        }
        hasTerm = true;
        pendingSign = false;
        sign = 1.0;
    }
    // An empty or blank component, and one ending in a sign such as "x+", are refused.
    if (!hasTerm || pendingSign) throwInvalidText();
}

bool CrystallographicSymmetryOperation::tryParse(std::string_view line, CrystallographicSymmetryOperation& operation) {
    // A quoted operation, in single or double quotes.
    std::size_t i = 0;
    bool quoted = false;
    while (i < line.size()) {
        const char quote = line[i];
        if (quote != '\'' && quote != '"') {
            ++i;
            continue;
        }
        quoted = true;
        // Only the same kind of quote closes the text, so the other kind may stand inside it.
        const std::size_t close = line.find(quote, i + 1);
        if (close == std::string_view::npos) break;
        const std::string_view inside = line.substr(i + 1, close - i - 1);
        if (isOperationShaped(inside)) {
            // The text is parsed completely before the assignment, so a throw leaves the caller's
            // operation as it was.
            operation = fromText(inside);
            return true;
        }
        i = close + 1;
    }
    // A quote is not an operation character, so a line containing one could not pass as a bare
    // operation either.
    if (quoted) return false;

    // A bare operation, after an optional integer id and blanks.
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    std::size_t end = start;
    while (end < line.size() && isDigit(line[end])) ++end;
    // Digits count as an id only when a blank follows: "12 x,y,z" loses the 12, "2x,y,z" keeps its
    // coefficient, and "2 x,y,z" is read as id 2 and x,y,z.
    if (end > start && end < line.size() && isBlank(line[end])) start = end;
    const std::string_view rest = line.substr(start);
    if (!isOperationShaped(rest)) return false;
    operation = fromText(rest);
    return true;
}

std::string CrystallographicSymmetryOperation::toString() const {
    // The order matches the rows returned by variableRow, so written and parsed letters agree.
    static constexpr char letters[3] = {'x', 'y', 'z'};
    std::string out;
    out.reserve(64);
    out += '\'';
    for (std::size_t j = 0; j < 3; ++j) {
        if (j > 0) out += ", ";
        const std::size_t componentStart = out.size();
        for (std::size_t k = 0; k < 3; ++k) {
            // Column j belongs to output component j and row k to input coordinate k, the layout
            // that parseComponent fills.
            appendTerm(out, componentStart, linearPart(k, j), letters[k], coefficientTolerance);
        }
        appendTerm(out, componentStart, translation[j], 0, coefficientTolerance);
        // A component whose terms all vanish is written as 0, so that it reads back.
        if (out.size() == componentStart) out += '0';
    }
    out += '\'';
    return out;
}

}  // namespace RoviVuzarod::Crystallography::Symmetry
