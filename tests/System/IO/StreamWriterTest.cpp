/*
 * Checks how text written piece by piece becomes a list of lines, and how that list is joined
 * again. A fresh writer has no lines at all; the first write creates the current line, later
 * writes extend it, and ending a line opens an empty one after it. The joined text is compared
 * beside the list because a last empty line shows up there only as a trailing line feed. The
 * remaining cases cover cutting at embedded line feeds, fixed-point numbers and copying.
 */
#include "System/IO/StreamWriter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using System::IO::StreamWriter;
using Lines = std::vector<std::string>;

namespace {

TEST(StreamWriter, AppendsToTheCurrentLine) {
    StreamWriter writer;
    EXPECT_TRUE(writer.getLines().empty());
    EXPECT_EQ(writer.toString(), "");

    writer.write("x");
    writer.write("y");
    EXPECT_EQ(writer.getLines(), Lines{"xy"});

    writer.write(-42);
    writer.write(std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(writer.getLines(), Lines{"xy-42-2147483648"});
}

TEST(StreamWriter, WriteLineStartsANewCurrentLine) {
    StreamWriter writer;
    writer.writeLine("title");
    EXPECT_EQ(writer.getLines(), (Lines{"title", ""}));
    writer.write("a");
    writer.writeLine(std::numeric_limits<std::uint64_t>::max());
    writer.writeLine();
    writer.write(7);
    EXPECT_EQ(writer.getLines(), (Lines{"title", "a18446744073709551615", "", "7"}));
    EXPECT_EQ(writer.toString(), "title\na18446744073709551615\n\n7");

    StreamWriter empty;
    // With no current line yet, the call first has to create the line that it ends, so two empty
    // lines result, not one.
    empty.writeLine();
    EXPECT_EQ(empty.getLines(), (Lines{"", ""}));
}

TEST(StreamWriter, ToStringPutsLineFeedsOnlyBetweenLines) {
    StreamWriter writer;
    writer.writeLine("a");
    writer.writeLine("b");
    EXPECT_EQ(writer.getLines(), (Lines{"a", "b", ""}));
    EXPECT_EQ(writer.toString(), "a\nb\n");
}

TEST(StreamWriter, TextWithLineFeedsIsCutIntoLines) {
    struct Case {
        std::string before;
        std::string text;
        Lines lines;
    };
    // A final line feed closes its line without opening another: "a\n" gives one line, whereas
    // writeLine("a") leaves an empty second one.
    const std::vector<Case> cases = {
        {"", "a\n", {"a"}},         {"", "a\n\n", {"a", ""}},
        {"x", "a\nb", {"xa", "b"}}, {"x", "\nb\n\nc", {"x", "b", "", "c"}},
        {"", "\n", {""}},
    };
    for (const Case& c : cases) {
        StreamWriter viaWrite;
        StreamWriter viaMultiline;
        // Skipping the empty prefix leaves the writer without lines, so the text under test is its
        // very first write.
        if (!c.before.empty()) {
            viaWrite.write(c.before);
            viaMultiline.write(c.before);
        }
        viaWrite.write(c.text);
        viaMultiline.writeMultiline(c.text);
        EXPECT_EQ(viaWrite.getLines(), c.lines) << c.text;
        EXPECT_EQ(viaMultiline.getLines(), c.lines) << c.text;
    }
}

TEST(StreamWriter, WriteFixedRoundsLikeClassicStreams) {
    struct Case {
        double value;
        int precision;
        std::string text;
    };
    // Precisions 0, 16 and -3 give the same fifteen decimals as 15 does, while 1, 2 and 3 are
    // taken as given.
    const std::vector<Case> cases = {
        {1.5, 15, "1.500000000000000"},
        {-0.25, 3, "-0.250"},
        {1.5, 0, "1.500000000000000"},
        {1.5, 16, "1.500000000000000"},
        {1.5, -3, "1.500000000000000"},
        {2.0 / 3.0, 1, "0.7"},
        {0.125, 2, "0.12"},  // exact tie, rounded to even
        {2.675, 2, "2.67"},  // stored just below 2.675
        {-0.0004, 3, "-0.000"},
        {5.43102, 15, "5.431020000000000"},
        {1e20, 2, "100000000000000000000.00"},
    };
    for (const Case& c : cases) {
        StreamWriter writer;
        writer.writeFixed(c.value, c.precision);
        EXPECT_EQ(writer.toString(), c.text) << c.value << " " << c.precision;
    }
}

TEST(StreamWriter, IsACopyableValue) {
    StreamWriter original;
    original.writeLine("a");
    StreamWriter copy = original;
    copy.write("b");
    EXPECT_EQ(original.getLines(), (Lines{"a", ""}));
    EXPECT_EQ(copy.getLines(), (Lines{"a", "b"}));
}

}  // namespace
