/*
 * Pins down how StreamReader turns text into lines, blocks and typed values, and how the throwing
 * conversions in File agree with its non-throwing ones. Text is split into lines, a named block
 * can be cut out as a further reader, and lookups by key then parse the value on the key's line.
 * Most tests walk a table of inputs in which an empty optional means the input must be rejected. A
 * rejected read returns false and leaves the target as it was, except for lists, which end up
 * empty. The closing tests repeat these reads on very long lines, one of them under a time limit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/File.hpp"
#include "System/IO/StreamReader.hpp"

namespace {

using System::ExceptionServices::ArgumentOutOfRangeException;
using System::IO::File;
using System::IO::StreamReader;
using Lines = std::vector<std::string>;

TEST(StreamReader, SplitsTextIntoLines) {
    struct Case {
        std::string text;
        Lines lines;
    };
    // A newline ends a line rather than separating two, so "a" and "a\n" give the same single line
    // and "\n" gives one empty line. Carriage returns stay in the stored line; the value grammars
    // treat them as trailing white space later on.
    const std::vector<Case> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb\r\n", {"a\r", "b\r"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StreamReader(c.text).lines, c.lines) << "text: " << c.text;
    }

    // Appending differs from construction for empty text: appendLine("") adds one empty line,
    // while a reader built from "" holds none. Text with inner newlines is still split, so
    // "p\nq\n" adds two lines.
    StreamReader reader;
    reader.appendLine("");
    reader.appendLine("x y");
    reader.appendLine("p\nq\n");
    EXPECT_EQ(reader.lines, (Lines{"", "x y", "p", "q"}));
}

// Shared by the two block tests. It holds a key ahead of the first header, a block with no lines,
// a header followed by blanks, white-space lines inside a block and a repeated block name.
const char* const parameterText =
    "Work.Folder.Path \"/outside/any/block\"\n"
    "&EMPTY_BLOCK\n"
    "&LATE_HEADER  \n"
    "Ignored 1\n"
    "&SETTINGS\n"
    "\n"
    "  Indented.Key   12\n"
    " \t \n"
    "Second.Key value\n"
    "&SETTINGS\n"
    "Second.Key other\n"
    "&LATE_HEADER\n"
    "Late.Key 3\n";

TEST(StreamReader, CutsOutTheFirstBlockOfAName) {
    const StreamReader file(parameterText);
    struct Case {
        std::string name;
        Lines lines;
    };
    // SETTINGS returns its first block alone, with the indentation kept and the two blank lines
    // dropped. A header opens a block when the whole line matches: "&LATE_HEADER  " with its
    // trailing blanks does not, so "Ignored 1" is skipped and the later exact header supplies
    // "Late.Key 3". That padded line still closes EMPTY_BLOCK. Names are case-sensitive, and an
    // unknown or empty name gives an empty reader instead of an error.
    const std::vector<Case> cases = {
        {"SETTINGS", {"  Indented.Key   12", "Second.Key value"}},
        {"EMPTY_BLOCK", {}},
        {"LATE_HEADER", {"Late.Key 3"}},
        {"MISSING", {}},
        {"settings", {}},
        {"SETTINGS2", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file.getListBlock("&", c.name).lines, c.lines) << "block: " << c.name;
    }
    EXPECT_TRUE(StreamReader().getListBlock("&", "SETTINGS").lines.empty());
}

TEST(StreamReader, RejectsAnyPrefixButAmpersand) {
    const StreamReader file(parameterText);
    // SETTINGS exists in the text, so the prefix is the sole reason for the exception. A bad
    // prefix throws, whereas a missing block name merely yields no lines.
    for (const char* prefix : {"", "&&", "#", " &"}) {
        try {
            file.getListBlock(prefix, "SETTINGS");
            // Reached when nothing was thrown; without it a call that accepted the prefix would
            // let the test pass silently.
            ADD_FAILURE() << "prefix accepted: " << prefix;
        } catch (const ArgumentOutOfRangeException& e) {
            // The whole report is compared, so its line order, label padding and final newline are
            // part of the contract. An error raised from a reader object carries a "Class name"
            // line.
            EXPECT_EQ(e.toString(),
                      "class System::ExceptionServices::ArgumentOutOfRangeException\n"
                      "Class name : class System::IO::StreamReader\n"
                      "Method name: getListBlock\n"
                      "Message    : Prefix symbol is out of definitions.\n");
        }
    }
}

// Each grammar against lines that must and must not read.
TEST(StreamReader, TextAndPathGrammars) {
    // The value must be a single word, with white space allowed around both key and value,
    // including a final carriage return. A comma, a quote or a second word makes the line
    // unreadable, and the key must match as a whole: neither "KeyX" nor "XKey" will do.
    const std::vector<std::pair<std::string, std::optional<std::string>>> texts = {
        {"Key value", "value"},       {" \tKey\t a-b_c/d+e.f:g \r", "a-b_c/d+e.f:g"},
        {"Key", std::nullopt},        {"Key ", std::nullopt},
        {"Key a b", std::nullopt},    {"Key a,b", std::nullopt},
        {"Key \"a\"", std::nullopt},  {"KeyX value", std::nullopt},
        {"XKey value", std::nullopt},
    };
    for (const auto& [line, expected] : texts) {
        // The starting value doubles as a marker: after a rejected line it must still be there,
        // which shows that nothing was half written.
        std::string value = "unchanged";
        EXPECT_EQ(StreamReader::tryParseTextValue(line, "Key", value), expected.has_value()) << line;
        EXPECT_EQ(value, expected.value_or("unchanged")) << line;
    }

    // A path needs both quotes, at least one character between them and white space between key
    // and opening quote. Blanks inside the quotes belong to the path, even at its ends, so " /lead
    // and trail " comes back untrimmed. After the closing quote nothing but white space may
    // follow.
    const std::vector<std::pair<std::string, std::optional<std::string>>> paths = {
        {"Key \"/work/a folder/b\"", "/work/a folder/b"},
        {"Key\t\"C:\\data\\x-1_2+3.cif\"  ", "C:\\data\\x-1_2+3.cif"},
        {"Key \" /lead and trail \"", " /lead and trail "},
        {"Key \"/a,b\"", std::nullopt},
        {"Key /a/b", std::nullopt},
        {"Key \"\"", std::nullopt},
        {"Key \"/a\" x", std::nullopt},
        {"Key \"/a", std::nullopt},
        {"Key\"/a\"", std::nullopt},
        {"Key ", std::nullopt},
        {"Key \t ", std::nullopt},
    };
    for (const auto& [line, expected] : paths) {
        std::filesystem::path value = "unchanged";
        EXPECT_EQ(StreamReader::tryParsePathValue(line, "Key", value), expected.has_value()) << line;
        EXPECT_EQ(value.string(), expected.value_or("unchanged")) << line;
    }
}

TEST(StreamReader, IntegerGrammarsKeepTheRangeOfTheirType) {
    // 18446744073709551615 is the largest 64-bit value; one more must fail instead of wrapping
    // round to 0. 3000000000 lies above the signed 32-bit limit of 2147483647, so it would expose
    // a detour through int. Leading zeros stay decimal, and signs are rejected, even a plus.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> sizes = {
        {"Key 0", 0},
        {"Key 007  ", 7},
        {"Key 3000000000", 3000000000ULL},
        {"Key 18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"Key 18446744073709551616", std::nullopt},
        {"Key -1", std::nullopt},
        {"Key +1", std::nullopt},
        {"Key 1.0", std::nullopt},
        {"Key 1 2", std::nullopt},
    };
    for (const auto& [line, expected] : sizes) {
        std::uint64_t value = 99;
        EXPECT_EQ(StreamReader::tryParseSizeValue(line, "Key", value), expected.has_value()) << line;
        EXPECT_EQ(value, expected.value_or(99)) << line;
    }

    // Too large for 16 bits: unreadable, never cut to the low bits (70000 would give 4464).
    const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> shorts = {
        {"Key 65535", 65535},
        {"Key 230", 230},
        {"Key 65536", std::nullopt},
        {"Key 70000", std::nullopt},
        {"Key 3000000000", std::nullopt},
        {"Key 99999999999999999999999", std::nullopt},
        {"Key -5", std::nullopt},
    };
    for (const auto& [line, expected] : shorts) {
        std::uint16_t value = 99;
        EXPECT_EQ(StreamReader::tryParseUInt16Value(line, "Key", value), expected.has_value()) << line;
        EXPECT_EQ(value, expected.value_or(99)) << line;
    }

    using Pair = std::pair<std::uint16_t, std::uint16_t>;
    // White space is the separator between the two numbers, and both must fit 16 bits. In "Key 1
    // 70000" the first number is good, yet the pair must remain {9, 9}, so no half may be stored
    // before both are checked.
    const std::vector<std::pair<std::string, std::optional<Pair>>> pairs = {
        {"Key 1 230", Pair{1, 230}},   {"  Key\t2\t\t65535 \r", Pair{2, 65535}},
        {"Key 1", std::nullopt},       {"Key 1 70000", std::nullopt},
        {"Key 70000 1", std::nullopt}, {"Key 1,230", std::nullopt},
        {"Key 1 2 3", std::nullopt},   {"Key -1 2", std::nullopt},
    };
    for (const auto& [line, expected] : pairs) {
        Pair value{9, 9};
        EXPECT_EQ(StreamReader::tryParseUInt16PairValue(line, "Key", value), expected.has_value()) << line;
        EXPECT_EQ(value, expected.value_or(Pair{9, 9})) << line;
    }
}

TEST(StreamReader, RealGrammar) {
    // An uncertainty in parentheses directly after the number is dropped: "5.4307(12)" reads as
    // 5.4307, while "1.5 (2)" with a blank fails. "1-2" reads as 1.0 because conversion stops at
    // the second sign. The exponent letter must be lower case, a leading plus is refused, and
    // 1e999 fails because it exceeds the range of double.
    const std::vector<std::pair<std::string, std::optional<double>>> reals = {
        {"Key 1.5", 1.5},
        {"Key 1.5(2)", 1.5},
        {"Key 5.4307(12)  ", 5.4307},
        {"Key -2.5e-3", -0.0025},
        {"Key .5", 0.5},
        {"Key 7", 7.0},
        {"Key 1-2", 1.0},
        {"Key 1.5E3", std::nullopt},
        {"Key +1.5", std::nullopt},
        {"Key 1.5 (2)", std::nullopt},
        {"Key 1.5x", std::nullopt},
        {"Key -", std::nullopt},
        {"Key .", std::nullopt},
        {"Key e", std::nullopt},
        {"Key 1e999", std::nullopt},
    };
    for (const auto& [line, expected] : reals) {
        double value = -99.0;
        EXPECT_EQ(StreamReader::tryParseRealValue(line, "Key", value), expected.has_value()) << line;
        EXPECT_DOUBLE_EQ(value, expected.value_or(-99.0)) << line;
    }
}

TEST(StreamReader, TextListGrammarEmptiesTheListFirst) {
    // Items are parted by white space, and signs, slashes and colons may be part of an item, so
    // "Fe3+" and "1/2" stay whole. One comma rejects the entire line, and a key without items is a
    // failure, not an empty list.
    const std::vector<std::pair<std::string, std::optional<Lines>>> lists = {
        {"Key a", Lines{"a"}},      {" Key  Na+\tO2-  Fe3+ 1/2 x:y  ", Lines{"Na+", "O2-", "Fe3+", "1/2", "x:y"}},
        {"Key", std::nullopt},      {"Key   ", std::nullopt},
        {"Key a, b", std::nullopt},
    };
    for (const auto& [line, expected] : lists) {
        // The old entry must vanish in both outcomes: replaced on success, cleared on failure.
        // Callers cannot keep a default in the list across a failed read.
        Lines values{"old"};
        EXPECT_EQ(StreamReader::tryParseTextListValue(line, "Key", values), expected.has_value()) << line;
        EXPECT_EQ(values, expected.value_or(Lines{})) << line;
    }
}

TEST(StreamReader, SplitsTokens) {
    // Unlike the list grammar, which refuses commas, the splitter treats commas, semicolons and
    // double quotes as separators just like white space. Neighbouring separators yield no empty
    // tokens, so text made of separators alone gives an empty list.
    EXPECT_EQ(StreamReader::splitIntoTokens("  Na+ O2-\tFe3+,x;y\"z\" "), (Lines{"Na+", "O2-", "Fe3+", "x", "y", "z"}));
    EXPECT_EQ(StreamReader::splitIntoTokens("a:b_c-d/e+f.g"), (Lines{"a:b_c-d/e+f.g"}));
    EXPECT_TRUE(StreamReader::splitIntoTokens(" ,; ").empty());
}

// A key is on the first line whose first token is the key, whatever longer keys
// containing it stand above it.
TEST(StreamReader, FindsKeysByTheirFirstToken) {
    // The order of these lines matters: longer keys stand above the shorter keys they contain, so
    // a plain substring search would stop at the wrong line and return 4 instead of 7, or 0.1
    // instead of 0.01.
    const StreamReader block(
        "Maximum.Number.of.Atomic.Environments.Per.Element 4\n"
        "Maximum.Number.of.Atomic.Environments.Per.Super.Element 5\n"
        "Maximum.Number.of.Atomic.Environments 7\n"
        "Partial.Occupation.Atomic.Position.Precision 0.1\n"
        "Atomic.Position.Precision 0.01\n"
        "Alias Broken.Key\n"
        "Broken.Key not-a-number\n"
        "Broken.Key 5\n"
        "Counted\t8\r\n");
    std::uint64_t count = 0;
    EXPECT_TRUE(block.tryReadSizeValue("Maximum.Number.of.Atomic.Environments", count));
    EXPECT_EQ(count, 7U);
    EXPECT_TRUE(block.tryReadSizeValue("Maximum.Number.of.Atomic.Environments.Per.Element", count));
    EXPECT_EQ(count, 4U);
    double precision = 0.0;
    EXPECT_TRUE(block.tryReadRealValue("Atomic.Position.Precision", precision));
    EXPECT_DOUBLE_EQ(precision, 0.01);
    // A key line that does not read is still found as the key's line.
    EXPECT_TRUE(block.hasKeyLine("Broken.Key"));
    EXPECT_TRUE(block.hasKeyLine("Counted"));
    // "Maximum.Number" begins three of the first words but equals none of them, so it has no line.
    EXPECT_FALSE(block.hasKeyLine("Maximum.Number"));
    EXPECT_FALSE(block.hasKeyLine("Missing.Key"));
    // A key is a whole first word: a line whose first word only begins with the key is not its line.
    EXPECT_FALSE(StreamReader("Broken.Key.Longer 5\n").hasKeyLine("Broken.Key"));
    EXPECT_TRUE(StreamReader("  Broken.Key\n").hasKeyLine("Broken.Key"));
    EXPECT_FALSE(StreamReader("Broken\n").hasKeyLine("Broken.Key"));
    // Only the first line of a key is parsed; a later good line does not count.
    std::uint16_t broken = 1;
    // The first line whose first word is Broken.Key holds "not-a-number", so the read fails
    // despite the 5 below it. The Alias line above does not count, since there the key is the
    // second word.
    EXPECT_FALSE(block.tryReadUInt16Value("Broken.Key", broken));
    EXPECT_EQ(broken, 1);
    std::string alias;
    EXPECT_TRUE(block.tryReadTextValue("Alias", alias));
    EXPECT_EQ(alias, "Broken.Key");
    // A carriage return left at the end of a line is white space.
    std::uint16_t counted = 0;
    EXPECT_TRUE(block.tryReadUInt16Value("Counted", counted));
    EXPECT_EQ(counted, 8);
    // A point in a key is a point, not any character.
    EXPECT_FALSE(block.tryReadRealValue("Atomic-Position-Precision", precision));
    EXPECT_FALSE(block.tryReadRealValue("Position.Precision", precision));
    // An empty key finds no line, rather than matching the first one.
    EXPECT_FALSE(block.tryReadRealValue("", precision));
}

TEST(StreamReader, LookupsInAnEmptyReaderFail) {
    const StreamReader empty;
    std::string text = "t";
    std::filesystem::path path = "p";
    std::uint64_t size = 1;
    std::uint16_t uint16 = 2;
    double real = 3.0;
    std::pair<std::uint16_t, std::uint16_t> pair{4, 5};
    // Filled beforehand so that the final check can tell clearing from leaving alone: a list read
    // empties its target even when the key has no line, while the other targets keep their values.
    Lines list{"x"};
    EXPECT_FALSE(empty.tryReadTextValue("Key", text));
    EXPECT_FALSE(empty.tryReadPathValue("Key", path));
    EXPECT_FALSE(empty.tryReadSizeValue("Key", size));
    EXPECT_FALSE(empty.tryReadUInt16Value("Key", uint16));
    EXPECT_FALSE(empty.tryReadRealValue("Key", real));
    EXPECT_FALSE(empty.tryReadUInt16PairValue("Key", pair));
    EXPECT_FALSE(empty.tryReadTextListValue("Key", list));
    EXPECT_EQ(text, "t");
    EXPECT_EQ(path, "p");
    EXPECT_EQ(size, 1U);
    EXPECT_EQ(uint16, 2);
    EXPECT_EQ(real, 3.0);
    EXPECT_EQ(pair, (std::pair<std::uint16_t, std::uint16_t>{4, 5}));
    EXPECT_TRUE(list.empty());
}

TEST(StreamReader, ReadsASettingsBlockOfAParameterFile) {
    // Space.Group.Precision also appears under the next header with 9.9. The cut ends before that
    // header, so the block holds the 0.3 line alone.
    const StreamReader file(
        "&CRYSTAL_PREDICTION_COMPUTER_SETTINGS\n"
        "Maximum.Number.of.Total.Threading 16\n"
        "Work.Folder.Path \"/home/user/tavrin work\"\n"
        "Infeasible.Crystal.Data.Outputs ON\n"
        "Space.Group.Precision 0.3\n"
        "Feasible.Space.Group.Number.Range 75 230\n"
        "&COVALENT_RADIUS\n"
        "Space.Group.Precision 9.9\n");
    const StreamReader block = file.getListBlock("&", "CRYSTAL_PREDICTION_COMPUTER_SETTINGS");
    std::uint64_t threads = 0;
    std::filesystem::path work;
    std::string outputs;
    double precision = 0.0;
    std::pair<std::uint16_t, std::uint16_t> range{};
    // Fatal assertions are used here because the comparisons below make sense only once the reads
    // have succeeded.
    ASSERT_TRUE(block.tryReadSizeValue("Maximum.Number.of.Total.Threading", threads));
    ASSERT_TRUE(block.tryReadPathValue("Work.Folder.Path", work));
    ASSERT_TRUE(block.tryReadTextValue("Infeasible.Crystal.Data.Outputs", outputs));
    ASSERT_TRUE(block.tryReadRealValue("Space.Group.Precision", precision));
    ASSERT_TRUE(block.tryReadUInt16PairValue("Feasible.Space.Group.Number.Range", range));
    EXPECT_EQ(threads, 16U);
    EXPECT_EQ(work, "/home/user/tavrin work");
    EXPECT_EQ(outputs, "ON");
    EXPECT_DOUBLE_EQ(precision, 0.3);
    EXPECT_EQ(range, (std::pair<std::uint16_t, std::uint16_t>{75, 230}));
}

// The cell of monoclinic tenorite CuO (C2/c) as its CIF file gives it.
TEST(StreamReader, ReadsTheCellLinesOfARealCrystal) {
    // The directory macro must expand to a string literal, since it is joined to the file name by
    // literal concatenation. If the file cannot be opened the test stops at once, instead of
    // reporting a series of missing keys.
    std::ifstream stream(TAVRIN_TEST_DATA_DIR "/libavogadro-data_CuO-Tenorite.cif");
    ASSERT_TRUE(stream.is_open());
    std::stringstream text;
    text << stream.rdbuf();
    const StreamReader cif(text.str());
    // A CIF file has no ampersand blocks, so keys are looked up in the whole text. Their leading
    // underscore needs no special care: they are ordinary first words.
    const std::vector<std::pair<const char*, double>> cell = {
        {"_cell_length_a", 4.653},   {"_cell_length_b", 3.41},    {"_cell_length_c", 5.108},
        {"_cell_angle_alpha", 90.0}, {"_cell_angle_beta", 99.48}, {"_cell_angle_gamma", 90.0},
    };
    for (const auto& [key, expected] : cell) {
        double value = 0.0;
        EXPECT_TRUE(cif.tryReadRealValue(key, value)) << key;
        EXPECT_DOUBLE_EQ(value, expected) << key;
    }
    std::uint16_t spaceGroup = 0;
    EXPECT_TRUE(cif.tryReadUInt16Value("_symmetry_Int_Tables_number", spaceGroup));
    // 15 is the International Tables number of space group C2/c, the symmetry of this crystal.
    EXPECT_EQ(spaceGroup, 15);
    // A quoted formula with blanks is no single text value.
    std::string formula;
    EXPECT_FALSE(cif.tryReadTextValue("_chemical_formula_sum", formula));
}

TEST(StreamReader, IntegerConversion) {
    // These conversions take bare text, so " 5" fails where a key line would skip the blank. A
    // minus after the digits ends the number, giving 12 for "12-3", but the digits before it must
    // still fit: "99999999999-1" is rejected. Both limits of a 32-bit int are accepted, and one
    // step beyond either is not.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"0", 0},
        {"-17", -17},
        {"12-3", 12},
        {"5-", 5},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999-1", std::nullopt},
        {"-", std::nullopt},
        {"--5", std::nullopt},
        {"", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"1.0", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        int value = 42;
        EXPECT_EQ(StreamReader::tryToIntegerValue(text, value), expected.has_value()) << text;
        EXPECT_EQ(value, expected.value_or(42)) << text;
        // The File version throws on bad input, so it is called for readable texts here; its
        // failures have a test of their own further down.
        if (expected) {
            EXPECT_EQ(File::toIntegerValue(text), *expected) << text;
        }
    }
}

TEST(StreamReader, FractionalConversion) {
    // One slash is allowed, with a number before it and an unsigned non-zero one after it: "-3/4"
    // gives -0.75, while "1/-2" and "1/2/3" fail. "1/0" is a failure, not infinity. Text without a
    // slash is read as a real number, so 3000000000 is fine although it would overflow int.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"-3", -3.0},
        {"1/2", 0.5},
        {"-3/4", -0.75},
        {"2/3", 2.0 / 3.0},
        {"0.2500(3)", 0.25},
        {"0.25", 0.25},
        {"-.5", -0.5},
        {"1e-3", 0.001},
        {"3000000000", 3e9},
        {"12-3", 12.0},
        {"1/0", std::nullopt},
        {"1/-2", std::nullopt},
        {"/2", std::nullopt},
        {"1/2/3", std::nullopt},
        {"x/2", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"1.5E3", std::nullopt},
        {"0.25(3)x", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        double value = -99.0;
        EXPECT_EQ(StreamReader::tryToFractionalValue(text, value), expected.has_value()) << text;
        EXPECT_DOUBLE_EQ(value, expected.value_or(-99.0)) << text;
        if (expected) {
            EXPECT_DOUBLE_EQ(File::toFractionalValue(text), *expected) << text;
        }
    }
}

TEST(StreamReader, ConversionFailuresReportTheStaticFunction) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x", "System::IO::File::toIntegerValue"},
        {"2147483648", "System::IO::File::toIntegerValue"},
        {"x/2", "System::IO::File::toFractionalValue"},
        {"1/0", "System::IO::File::toFractionalValue"},
    };
    for (const auto& [text, method] : cases) {
        try {
            // The expected name in the table also selects the function to call, so both
            // conversions share one check of the report.
            if (method == "System::IO::File::toIntegerValue") {
                File::toIntegerValue(text);
            } else {
                File::toFractionalValue(text);
            }
            ADD_FAILURE() << "accepted: " << text;
        } catch (const ArgumentOutOfRangeException& e) {
            // These functions are static, so the report has no "Class name" line; the qualified
            // method name carries the class instead.
            EXPECT_EQ(e.toString(),
                      "class System::ExceptionServices::ArgumentOutOfRangeException\n"
                      "Method name: " +
                          method +
                          "\n"
                          "Message    : Input text is invalid.\n");
        }
    }
}

// Lines far longer than any real entry are read or rejected in one pass.
TEST(StreamReader, LongLinesAreReadInLinearTime) {
    // At 100000 characters, work that grows with the square of the length would take about
    // 10000000000 steps and overrun the limit checked at the end, while a single pass is hardly
    // noticeable.
    constexpr std::size_t length = 100000;
    const auto start = std::chrono::steady_clock::now();

    std::string tokens;
    for (std::size_t i = 0; i < length / 2; ++i) tokens += "a ";
    Lines list;
    EXPECT_TRUE(StreamReader("Key " + tokens).tryReadTextListValue("Key", list));
    EXPECT_EQ(list.size(), length / 2);
    // The comma comes after 50000 good items, so the line is refused at its very end and the list
    // filled by the previous read must be emptied again.
    EXPECT_FALSE(StreamReader("Key " + tokens + ",").tryReadTextListValue("Key", list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(StreamReader::splitIntoTokens(tokens).size(), length / 2);

    const std::string digits(length, '7');
    const std::string zeros(length, '0');
    std::uint64_t size = 0;
    // Overflow is judged by value, not by digit count: 100000 sevens do not fit 64 bits, but
    // 100000 zeros followed by 42 are simply 42.
    EXPECT_FALSE(StreamReader("Key " + digits).tryReadSizeValue("Key", size));
    EXPECT_TRUE(StreamReader("Key " + zeros + "42").tryReadSizeValue("Key", size));
    EXPECT_EQ(size, 42U);

    double real = 0.0;
    // The digits in parentheses are an uncertainty and do not enter the value, so their huge
    // number cannot cause an overflow.
    EXPECT_TRUE(StreamReader("Key 0." + zeros + "(" + digits + ")").tryReadRealValue("Key", real));
    EXPECT_EQ(real, 0.0);
    // Long runs of one character that end in a mismatch are the costly case for a matcher that
    // backtracks, as it may retry the run from many positions before giving up.
    EXPECT_FALSE(StreamReader("Key " + std::string(length, '-') + "x").tryReadRealValue("Key", real));
    EXPECT_FALSE(StreamReader("Key 1" + std::string(length, '(') + "x").tryReadRealValue("Key", real));
    EXPECT_FALSE(StreamReader::tryToFractionalValue(std::string(length, 'e') + "/", real));
    // The 5 stands 100001 places after the point, far below the precision of a double, so the
    // result is -1.0.
    EXPECT_TRUE(StreamReader::tryToFractionalValue("-1." + zeros + "5(" + digits + ")", real));
    EXPECT_DOUBLE_EQ(real, -1.0);

    std::filesystem::path path;
    // Blanks alone form a valid path when quoted; the same run without a closing quote is
    // rejected.
    EXPECT_TRUE(StreamReader("Key \"" + std::string(length, ' ') + "\"").tryReadPathValue("Key", path));
    EXPECT_FALSE(StreamReader("Key \"" + std::string(length, ' ')).tryReadPathValue("Key", path));

    std::string text;
    EXPECT_FALSE(StreamReader(std::string(length, ' ') + "Key " + digits + " x").tryReadTextValue("Key", text));
    EXPECT_TRUE(StreamReader(std::string(length, '&')).getListBlock("&", "BLOCK").lines.empty());

    // The line of blanks is dropped from the block, but the line of tabs ending in x has content
    // and is kept, hence a count of 1.
    const StreamReader blanks("&BLOCK\n" + std::string(length, ' ') + "\n" + std::string(length, '\t') + "x\n");
    EXPECT_EQ(blanks.getListBlock("&", "BLOCK").lines.size(), 1U);

    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

// A line of 10 MB, before the key line or as its value, takes part in lookups like a short one (once it was
// scanned whole for every key looked up).
TEST(StreamReaderLongLine, TenMegabyteLinesReadLikeShortOnes) {
    const std::string word(10'000'000, 'x');
    // The first line starts with "Threading." and a huge tail, so looking up "Threading" has to
    // pass over it and reach the line with 3. "Other" stands behind ten million blanks and must
    // still count as the first word of its line.
    const StreamReader block("Threading." + word + " 4\n" + std::string(10'000'000, ' ') + "Other 2\n" +
                             "Threading 3\nPath \"/" + word + "\"\nList a " + word + " b\n");
    std::uint16_t threads = 0;
    EXPECT_TRUE(block.tryReadUInt16Value("Threading", threads));
    EXPECT_EQ(threads, 3);
    EXPECT_TRUE(block.tryReadUInt16Value("Other", threads));
    EXPECT_EQ(threads, 2);
    std::filesystem::path path;
    EXPECT_TRUE(block.tryReadPathValue("Path", path));
    // The extra character is the slash in front of the word.
    EXPECT_EQ(path.string().size(), word.size() + 1);
    std::vector<std::string> list;
    EXPECT_TRUE(block.tryReadTextListValue("List", list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].size(), word.size());
    // This key is one x shorter than the first word of the block, so it is a prefix of that word
    // and must not match, even when the difference lies ten million characters in.
    EXPECT_FALSE(block.hasKeyLine("Threading." + word.substr(1)));
}

}  // namespace
