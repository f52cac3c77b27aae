/*
 * Checks how symmetry operations are read from text, printed, applied to points and composed. A
 * point is a row vector multiplied from the left, so output component j comes from column j of the
 * linear part plus entry j of the translation, and columnOf and expectColumn compare in that form.
 * Single lines go through parsed, which wraps tryParse; that call has three outcomes: an
 * operation, false with the target untouched, or an exception for a malformed quoted triplet. The
 * closing test reads whole symmetry loops from CIF files and composes each pair of operations in
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RoviVuzarod/Crystallography/Symmetry/CrystallographicSymmetryOperation.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace {

using RoviVuzarod::Crystallography::Symmetry::CrystallographicSymmetryOperation;
using System::ExceptionServices::ArgumentOutOfRangeException;
using Matrix = CrystallographicSymmetryOperation::Matrix;
using Vector = CrystallographicSymmetryOperation::Vector;

// One output component: coefficients of x, y, z and the constant.
struct Column {
    double x, y, z, t;
};

// Gathers column j, not row j: for '-y, x-y, z+1/3' component 1 is x-y, so m[0][1] = 1 and m[1][1]
// = -1. Swapping the indices would test the transposed matrix.
Column columnOf(const CrystallographicSymmetryOperation& op, std::size_t j) {
    const Matrix& m = op.getLinearPart();
    return {m[0][j], m[1][j], m[2][j], op.getTranslation()[j]};
}

void expectColumn(const CrystallographicSymmetryOperation& op, std::size_t j, const Column& expected,
                  const std::string& context) {
    const Column c = columnOf(op, j);
    // The bound is absolute and leaves room for a few rounding steps in fractions such as 1/6 or
    // -2/3.
    EXPECT_NEAR(c.x, expected.x, 1e-15) << context;
    EXPECT_NEAR(c.y, expected.y, 1e-15) << context;
    EXPECT_NEAR(c.z, expected.z, 1e-15) << context;
    EXPECT_NEAR(c.t, expected.t, 1e-15) << context;
}

bool sameOperation(const CrystallographicSymmetryOperation& a, const CrystallographicSymmetryOperation& b,
                   double tolerance) {
    for (std::size_t i = 0; i < 3; ++i) {
        // Differences fail only when greater than the tolerance, so a tolerance of 0.0 asks for
        // exact equality. Translations are compared as they stand, not modulo 1: z and z+1 count
        // as different here.
        if (std::fabs(a.getTranslation()[i] - b.getTranslation()[i]) > tolerance) return false;
        for (std::size_t j = 0; j < 3; ++j) {
            if (std::fabs(a.getLinearPart()(i, j) - b.getLinearPart()(i, j)) > tolerance) return false;
        }
    }
    return true;
}

// Uses EXPECT_TRUE because the fatal ASSERT macros need a function returning void. After a failed
// parse the caller still gets the default operation, which is the identity, and its own checks go
// on.
CrystallographicSymmetryOperation parsed(const std::string& line) {
    CrystallographicSymmetryOperation op;
    EXPECT_TRUE(CrystallographicSymmetryOperation::tryParse(line, op)) << line;
    return op;
}

TEST(CrystallographicSymmetryOperation, ComponentTerms) {
    const struct {
        const char* text;
        Column expected;
    } cases[] = {
        {"-x+1/2", {-1, 0, 0, 0.5}},
        {"x-y", {1, -1, 0, 0}},
        {"1/2+z", {0, 0, 1, 0.5}},
        {"2x", {2, 0, 0, 0}},
        {"2*x", {2, 0, 0, 0}},
        {"0.5+x", {1, 0, 0, 0.5}},
        {".25-Z", {0, 0, -1, 0.25}},
        {"+X", {1, 0, 0, 0}},
        {" - y + x ", {1, -1, 0, 0}},
        {"z + 1 / 6", {0, 0, 1, 1.0 / 6}},
        {"-x+y-2/3", {-1, 1, 0, -2.0 / 3}},
        {"x+x", {2, 0, 0, 0}},
        {"3", {0, 0, 0, 3}},
    };
    // The tested text stands in the first component beside a plain "y" and "z", so the checks of
    // columns 1 and 2 show that no term spills over. Repeated variables add up: "x+x" gives the
    // coefficient 2.
    for (const auto& c : cases) {
        const CrystallographicSymmetryOperation op(c.text, "y", "z");
        expectColumn(op, 0, c.expected, c.text);
        expectColumn(op, 1, {0, 1, 0, 0}, c.text);
        expectColumn(op, 2, {0, 0, 1, 0}, c.text);
        // Construction from text leaves both tolerances at their defaults, compared exactly.
        // Printing relies on the coefficient tolerance of 0.05 to round near-integers.
        EXPECT_EQ(op.getCoefficientTolerance(), 0.05);
        EXPECT_EQ(op.getDistanceTolerance(), 0.566917837387731);
    }
}

TEST(CrystallographicSymmetryOperation, MalformedComponentsAreRejected) {
    // Each text breaks one rule of the grammar: a variable cannot be divided, a sign needs a term
    // after it, two terms need exactly one sign between them, a denominator must be a nonzero
    // integer, and exponents are unknown.
    for (const char* text :
         {"x/2", "", "  ", "+", "x-", "x y", "x+-y", "1/0", "a", "1.2.3", "x*", "*x", "1/2.5", "2**x", "1e3"}) {
        try {
            // The neighbours "x" and "z" are valid, so the exception can only come from the middle
            // component. If the text is accepted, FAIL returns from the test at once and the
            // remaining texts are not tried.
            CrystallographicSymmetryOperation op("x", text, "z");
            FAIL() << "accepted \"" << text << "\"";
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.getMessage(), "Input text is invalid.") << text;
            EXPECT_EQ(e.getMethodName(), "System::IO::File::toFractionalValue");
        }
    }
}

TEST(CrystallographicSymmetryOperation, FindsQuotedAndBareOperations) {
    // Every line holds the operation (y - x, -y, z + 1/2) written in another way.
    const char* lines[] = {
        "3 '-y+x, -y, z+1/2'", "  3\t' -y + x ,-y,  1/2 + z  '",
        "\"X-Y,-Y,Z+1/2\"",    "-y+x,-y,1/2+z",
        "x - y, -y, z + 0.5",  "12 x-y,-y,1/2+z",
        "  4  +x-y,-y,+z+1/2", "_symmetry_equiv_pos_as_xyz 'x-y,-y,z+1/2'",
    };
    for (const char* line : lines) {
        const auto op = parsed(line);
        expectColumn(op, 0, {1, -1, 0, 0}, line);
        expectColumn(op, 1, {0, -1, 0, 0}, line);
        expectColumn(op, 2, {0, 0, 1, 0.5}, line);
    }
    // A leading integer followed by a blank is the id, not a constant.
    const auto op = parsed("2 -x,-y,z");
    // Taken as a constant, the 2 would turn the first component into 2-x with t = 2; the expected
    // t = 0 shows that it was dropped.
    expectColumn(op, 0, {-1, 0, 0, 0}, "id");
    expectColumn(op, 1, {0, -1, 0, 0}, "id");
}

TEST(CrystallographicSymmetryOperation, LinesWithoutAnOperationLeaveItUnchanged) {
    // Differs from the identity on purpose: a tryParse that reset its output before giving up
    // would go unnoticed if the starting value were the default operation.
    const CrystallographicSymmetryOperation original("-x", "y+1/4", "-z");
    for (const char* line :
         {"", "loop_", "_symmetry_equiv_pos_site_id", "_symmetry_equiv_pos_as_xyz",
          "_symmetry_space_group_name_Hall  'P 31 2\"'", "_publ_author_name 'Smith, J., Doe, A.'", "1,2,3", "x,y",
          "x,y,z,x", "'x, y'", "'x, y, z", "Fe1 Fe3+ 4 a 0 0 0 1", "#End", "+x,+y,+z +z,+x,+y +y,+z,+x"}) {
        CrystallographicSymmetryOperation op = original;
        // These lines must give false, not an exception, since a reader passes over them. Among
        // them are quoted lists with two or four parts, an unclosed quote, three constants without
        // a variable, and several operations on one line.
        EXPECT_FALSE(CrystallographicSymmetryOperation::tryParse(line, op)) << line;
        EXPECT_TRUE(sameOperation(op, original, 0.0)) << line;
    }
}

TEST(CrystallographicSymmetryOperation, MalformedQuotedOperationThrows) {
    CrystallographicSymmetryOperation op;
    // Here the quotes hold exactly three parts, so the line counts as an operation and a bad part
    // is an error. A quoted text with two parts, such as 'x, y', is merely no operation and gives
    // false.
    EXPECT_THROW(CrystallographicSymmetryOperation::tryParse("1 'x/2, y, z'", op), ArgumentOutOfRangeException);
    EXPECT_THROW(CrystallographicSymmetryOperation::tryParse("1 'x y, y, z'", op), ArgumentOutOfRangeException);
}

TEST(CrystallographicSymmetryOperation, ThreefoldScrewFromALine) {
    const auto op = parsed(" 3   '-y, x-y, z+1/3'");
    const Matrix& m = op.getLinearPart();
    EXPECT_EQ(m[1][0], -1.0);
    EXPECT_EQ(m[0][1], 1.0);
    EXPECT_EQ(m[1][1], -1.0);
    EXPECT_EQ(m[2][2], 1.0);
    // The five coefficients absent from the text are covered together by their sum.
    EXPECT_EQ(m[0][0] + m[2][0] + m[2][1] + m[0][2] + m[1][2], 0.0);
    EXPECT_EQ(op.getTranslation()[0], 0.0);
    EXPECT_EQ(op.getTranslation()[1], 0.0);
    EXPECT_DOUBLE_EQ(op.getTranslation()[2], 1.0 / 3);
    EXPECT_EQ(op.toString(), "'-y, x-y, z+0.33333333333333'");
    // Traced by hand: -y = -0.25, x-y = 0.1-0.25 = -0.15, and z+1/3 = 0.3+1/3. The result is not
    // wrapped into the cell, as the negative components show.
    const Vector image = op.apply(Vector{0.1, 0.25, 0.3});
    EXPECT_DOUBLE_EQ(image[0], -0.25);
    EXPECT_DOUBLE_EQ(image[1], -0.15);
    EXPECT_DOUBLE_EQ(image[2], 0.3 + 1.0 / 3);
}

TEST(CrystallographicSymmetryOperation, Printing) {
    Matrix identity = Matrix::identity();
    auto withTranslation = [&](double tx, double ty, double tz) {
        return CrystallographicSymmetryOperation(identity, Vector{tx, ty, tz});
    };
    Matrix nearOne = Matrix::identity();
    // With the tolerance of 0.05, 0.96 prints as a plain x and 0.04 is left out, each being 0.04
    // away from an integer. The -0.5 in row 2, column 1 is the z coefficient of the second
    // component and keeps its decimals.
    nearOne(0, 0) = 0.96;
    nearOne(1, 0) = 0.04;
    nearOne(2, 1) = -0.5;
    Matrix zeroColumn = Matrix::identity();
    // Leaves the third component without any term. It has to print as "0", because an empty
    // component is rejected when read.
    zeroColumn(2, 2) = 0.0;
    const struct {
        CrystallographicSymmetryOperation op;
        const char* text;
    } cases[] = {
        {CrystallographicSymmetryOperation(), "'x, y, z'"},
        {CrystallographicSymmetryOperation("-x+1/2", "y", "-z"), "'-x+0.50000000000000, y, -z'"},
        {withTranslation(3, 0, 0), "'x+3.00000000000000, y, z'"},
        {withTranslation(-0.25, 0, 0), "'x-0.25000000000000, y, z'"},
        {CrystallographicSymmetryOperation(nearOne, Vector{}), "'x, y-0.50000000000000z, z'"},
        // Translations near 1 keep their digit.
        {withTranslation(1, -1, 0.97), "'x+1, y-1, z+1'"},
        {CrystallographicSymmetryOperation("1", "-1", "2x-1/3"), "'1, -1, 2.00000000000000x-0.33333333333333'"},
        {CrystallographicSymmetryOperation(zeroColumn, Vector{}), "'x, y, 0'"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.op.toString(), c.text);
}

TEST(CrystallographicSymmetryOperation, PrintedTextReadsBack) {
    Matrix odd = Matrix::identity();
    // Row 0, column 1 puts -x into the second component, and row 2, column 0 puts 2z into the
    // first, giving x+2z and -x+y before the translation is added.
    odd(0, 1) = -1;
    odd(2, 0) = 2;
    const CrystallographicSymmetryOperation ops[] = {
        CrystallographicSymmetryOperation("x-y", "x", "z+1/6"),
        CrystallographicSymmetryOperation("-x+1", "-y-1", "-z+5/6"),
        CrystallographicSymmetryOperation(odd, Vector{0.125, -0.75, 1.0}),
        CrystallographicSymmetryOperation(Matrix::identity(), Vector{-1.0, 2.0, 0.0}),
    };
    for (const auto& op : ops) {
        const std::string text = op.toString();
        const auto back = parsed("7 " + text);
        // Fourteen decimals are printed, so rounding costs at most 5e-15: 1/6 becomes
        // 0.16666666666667, about 3.3e-15 off. The bound of 1e-14 covers that and little more.
        EXPECT_TRUE(sameOperation(back, op, 1e-14)) << text << " read as " << back.toString();
    }
}

// The operation lines of the symmetry loop of a CIF file.
std::vector<std::string> symmetryLoopLines(const std::string& fileName) {
    std::ifstream in(std::string(TAVRIN_TEST_DATA_DIR) + "/" + fileName, std::ios::binary);
    EXPECT_TRUE(in) << fileName;
    std::vector<std::string> lines;
    std::string line;
    bool inLoop = false;
    while (std::getline(in, line)) {
        // The stream is binary, so the CR of a CR LF file arrives with the line and has to be
        // removed here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        if (line.find("_symmetry_equiv_pos_as_xyz") != std::string::npos ||
            line.find("_space_group_symop_operation_xyz") != std::string::npos) {
            inLoop = true;
            continue;
        }
        if (!inLoop) continue;
        // The test for a blank line must come first, since line[npos] would be out of range. Such
        // lines are skipped while the loop header is still being read, but end the loop once an
        // operation has been collected.
        if (first == std::string::npos || line[first] == '_' || line[first] == '#' ||
            line.compare(first, 5, "loop_") == 0) {
            if (!lines.empty()) break;
            continue;
        }
        lines.push_back(line);
    }
    return lines;
}

// The operations read from real files form their space group: as many as its order, closed under
// composition modulo lattice translations, and each printed text reads back.
TEST(CrystallographicSymmetryOperation, RealFilesGiveClosedGroups) {
    const struct {
        const char* file;
        std::size_t order;
    } files[] = {
        {"libavogadro-data_B2O3.cif", 6},            // 152, bare
        {"cif2hkl_Al.cif", 192},                     // 225, id and bare with signs
        {"pymatgen-test-files_ICSD59959.cif", 48},   // 221, quoted with blanks, CR LF
        {"libavogadro-data_C-Lonsdaleite.cif", 24},  // 194, quoted without blanks
        {"libavogadro-data_CZP.cif", 12},            // 178, sixfold screw
    };
    for (const auto& f : files) {
        std::vector<CrystallographicSymmetryOperation> ops;
        for (const auto& line : symmetryLoopLines(f.file)) ops.push_back(parsed(line));
        ASSERT_EQ(ops.size(), f.order) << f.file;
        auto inGroup = [&](const Matrix& m, const Vector& t) {
            for (const auto& g : ops) {
                // Matrices are compared exactly, which works because the coefficients are small
                // integers. Translations may differ by whole cells: 4/3 against 1/3 gives d = 1,
                // and d minus its rounded value is 0.
                bool same = g.getLinearPart() == m;
                for (std::size_t i = 0; same && i < 3; ++i) {
                    const double d = t[i] - g.getTranslation()[i];
                    same = std::fabs(d - std::round(d)) < 1e-9;
                }
                if (same) return true;
            }
            return false;
        };
        // With the identity present and the finite set closed under composition, the inverses
        // follow and need no check of their own.
        EXPECT_TRUE(inGroup(Matrix::identity(), Vector())) << f.file;
        for (const auto& a : ops) {
            for (const auto& b : ops) {
                // x -> (x Ma + ta) Mb + tb
                const Matrix m = a.getLinearPart() * b.getLinearPart();
                const Vector t = a.getTranslation() * b.getLinearPart() + b.getTranslation();
                // Three steps of '-y, x-y, z+1/3' add up to z+1, which matches the identity only
                // modulo the lattice. The fatal assertion stops at the first bad pair; the largest
                // file has 192 x 192 of them.
                ASSERT_TRUE(inGroup(m, t)) << f.file << ": " << a.toString() << " then " << b.toString();
            }
            const auto back = parsed(a.toString());
            EXPECT_TRUE(sameOperation(back, a, 1e-14)) << f.file << ": " << a.toString();
        }
    }
}

}  // namespace
