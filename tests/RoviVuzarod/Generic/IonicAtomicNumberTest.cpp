/*
 * Checks how charges and ions are read, written, ordered and hashed. The charge tests come first
 * because an ion text is an element symbol followed by a charge text, and errors raised by either
 * part surface through the ion. Reading accepts several spellings of one value while writing
 * produces one, and the written form of an ion differs from that of a bare charge. The last test
 * applies the same rules to ion texts read from a data file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "System/Fnv1aHash.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "RoviVuzarod/Generic/OxidationState.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace {

using RoviVuzarod::Generic::AtomicNumber;
using RoviVuzarod::Generic::IonicAtomicNumber;
using RoviVuzarod::Generic::IonicAtomicNumberHash;
using RoviVuzarod::Generic::OxidationState;
using System::Fnv1aHash;
using System::ExceptionServices::ArgumentOutOfRangeException;

constexpr const char* oxidationStateClass = "class RoviVuzarod::Generic::OxidationState";

// Takes the method name as well as the class, because refusals here come from constructors and
// from a static conversion that reports no class.
template <typename F>
void expectRangeError(F&& action, const std::string& className, const std::string& method, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.getClassName(), className);
        EXPECT_EQ(e.getMethodName(), method);
        EXPECT_EQ(e.getMessage(), message);
    }
}

// A magnitude of 1 is written as the bare sign and zero takes a plus. The text for -32768 needs
// the magnitude 32768, which does not fit a signed 16-bit value, so it has to be formed in a wider
// type.
TEST(OxidationState, Texts) {
    const struct {
        int charge;
        const char* text;
    } cases[] = {{0, "0+"},  {1, "+"},   {-1, "-"},   {2, "2+"},         {3, "3+"},
                 {-2, "2-"}, {-4, "4-"}, {12, "12+"}, {32767, "32767+"}, {-32768, "32768-"}};
    for (const auto& c : cases) {
        EXPECT_EQ(OxidationState(c.charge).toString(), c.text);
    }
}

// The sign may lead or trail, a bare sign means 1, and leading zeros are accepted. Either sign on
// zero gives the same charge, 0.
TEST(OxidationState, ParsesEverySignForm) {
    const struct {
        const char* text;
        int charge;
    } cases[] = {{"2-", -2}, {"-2", -2}, {"-", -1}, {"3+", 3},  {"+3", 3},   {"+", 1},          {"0+", 0},
                 {"0-", 0},  {"+0", 0},  {"-0", 0}, {"1-", -1}, {"007+", 7}, {"32767+", 32767}, {"32768-", -32768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // 99 is not among the expected charges, so a parse that reported success without writing
        // its result would be noticed, even for zero.
        OxidationState parsed(99);
        ASSERT_TRUE(OxidationState::tryParse(c.text, parsed));
        EXPECT_EQ(parsed.getValue(), c.charge);
    }
}

// Exactly one sign is required, at one end: "3" has none, while "-2+" and "3++" have two. Spaces,
// fractions and exponents are refused as well, and the destination keeps its value.
TEST(OxidationState, RefusesOtherTexts) {
    for (const char* text : {"", "3", "++", "--", "+-", "2+-", "-2+", "+3-", "a+", " 2+", "2 +", "3+ ", "1.5+", "2e1+",
                             "--2", "+-3", "3++"}) {
        SCOPED_TRACE(std::string("'") + text + "'");
        OxidationState parsed(5);
        EXPECT_FALSE(OxidationState::tryParse(text, parsed));
        EXPECT_EQ(parsed.getValue(), 5);
    }
}

// Covers the whole 16-bit range, both ends included. The assertions stop at the first bad charge
// so that one mistake does not print thousands of failures.
TEST(OxidationState, EveryChargeRoundTripsThroughItsText) {
    for (int charge = -32768; charge <= 32767; ++charge) {
        OxidationState parsed;
        ASSERT_TRUE(OxidationState::tryParse(OxidationState(charge).toString(), parsed)) << charge;
        ASSERT_EQ(parsed.getValue(), charge);
    }
}

// tryParse returns false for a malformed text, but a well-formed number outside the range throws
// from the constructor. Callers that read foreign text must expect both outcomes.
TEST(OxidationState, ChargesOutside16BitsAreRefusedNotWrapped) {
    const auto parse = [](const char* text) {
        OxidationState parsed;
        OxidationState::tryParse(text, parsed);
    };
    expectRangeError([] { OxidationState s(40000); }, oxidationStateClass, "constructor",
                     "Argument value is too large.");
    // 32768 is the first value past the upper end, just as -32769 further down is the first past
    // the lower end.
    expectRangeError([] { OxidationState s(32768); }, oxidationStateClass, "constructor",
                     "Argument value is too large.");
    expectRangeError([&] { parse("40000+"); }, oxidationStateClass, "constructor", "Argument value is too large.");
    // This number exceeds even 64 bits, so the digits cannot simply be accumulated in an integer:
    // a wrapped result might land inside the accepted range.
    expectRangeError([&] { parse("+99999999999999999999999"); }, oxidationStateClass, "constructor",
                     "Argument value is too large.");
    expectRangeError([] { OxidationState s(-32769); }, oxidationStateClass, "constructor",
                     "Argument value is too small.");
    expectRangeError([&] { parse("40000-"); }, oxidationStateClass, "constructor", "Argument value is too small.");
    expectRangeError([&] { parse("-99999999999999999999999"); }, oxidationStateClass, "constructor",
                     "Argument value is too small.");
}

// The charge may leave out the digit 1, so "Na+" and "Na1+" are the same ion. D and T resolve to
// atomic number 1, and both "Fe0+" and "Fe0-" give a neutral iron.
TEST(IonicAtomicNumber, ParsesIonTexts) {
    const struct {
        const char* text;
        int number;
        int charge;
    } cases[] = {{"Na+", 11, 1},  {"Na1+", 11, 1},  {"O2-", 8, -2},  {"O-", 8, -1},  {"Cl1-", 17, -1},
                 {"Fe3+", 26, 3}, {"Fe0+", 26, 0},  {"Fe0-", 26, 0}, {"D+", 1, 1},   {"T1+", 1, 1},
                 {"E0+", 0, 0},   {"Fm3+", 100, 3}, {"U6+", 92, 6},  {"N3-", 7, -3}, {"Mo12+", 42, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const IonicAtomicNumber ion(c.text);
        EXPECT_EQ(ion.getAtomicNumber().getValue(), c.number);
        EXPECT_EQ(ion.getOxidationState().getValue(), c.charge);
        IonicAtomicNumber parsed;
        ASSERT_TRUE(IonicAtomicNumber::tryParse(c.text, parsed));
        EXPECT_EQ(parsed, ion);
    }
}

// Unlike a bare charge, an ion writes the digit 1, as in "Na1+", and leaves out a zero charge
// altogether, so neutral iron is just "Fe".
TEST(IonicAtomicNumber, Texts) {
    const struct {
        IonicAtomicNumber ion;
        const char* text;
    } cases[] = {{{11, 1}, "Na1+"}, {{8, -2}, "O2-"}, {{26, 3}, "Fe3+"}, {{17, -1}, "Cl1-"},
                 {{26, 0}, "Fe"},   {{0, 0}, "E"},    {{1, 1}, "H1+"},   {{42, 12}, "Mo12+"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.ion.toString(), c.text);
        // appendTo must feed the hash the same characters that toString returns; the two have to
        // change together.
        Fnv1aHash hash;
        c.ion.appendTo(hash);
        EXPECT_EQ(hash.getValue(), Fnv1aHash::compute(c.text)) << c.text;
    }
    EXPECT_EQ(IonicAtomicNumber().toString(), "E");
}

// The sign has to come last, so "Fe+2" is refused although "+2" alone is a valid charge. "Fe" is
// refused too, even though toString writes it for a neutral ion, so texts of neutral ions cannot
// be read back.
TEST(IonicAtomicNumber, RefusesTextsOfNoIon) {
    // This error carries an empty class name, and the method text holds the full path instead. It
    // is compared character for character.
    const std::string method =
        "RavidurirazoDozeridOvireravu::CrystalModel::Generic::IonicAtomicNumber::toIonicAtomicNumber";
    for (const char* text :
         {"Fe", "", "+", "2+", "Fe+2", "Fe 3+", " Fe3+", "Fe3+ ", "Fe3", "Na++", "3Fe+", "Fe-3+", "Fe3.0+"}) {
        SCOPED_TRACE(std::string("'") + text + "'");
        IonicAtomicNumber parsed(26, 2);
        EXPECT_FALSE(IonicAtomicNumber::tryParse(text, parsed));
        EXPECT_EQ(parsed, IonicAtomicNumber(26, 2));
        expectRangeError([&] { IonicAtomicNumber ion{std::string_view(text)}; }, "", method,
                         "Invalid ionized atomic number texts.");
    }
}

// These texts have the shape of an ion but name no element in the table. The constructor lets the
// symbol's own error through, while tryParse turns it into false and keeps the destination.
TEST(IonicAtomicNumber, RefusesSymbolsOutsideTheTable) {
    for (const char* text : {"na+", "NA+", "Md3+", "Xx2-"}) {
        SCOPED_TRACE(text);
        IonicAtomicNumber parsed(26, 2);
        EXPECT_FALSE(IonicAtomicNumber::tryParse(text, parsed));
        EXPECT_EQ(parsed, IonicAtomicNumber(26, 2));
        expectRangeError([&] { IonicAtomicNumber ion{std::string_view(text)}; },
                         "class RoviVuzarod::Generic::ElementSymbol", "constructor",
                         "Element symbol is out of definitions.");
    }
}

TEST(IonicAtomicNumber, ChargeOutOfRangeIsRefused) {
    expectRangeError([] { IonicAtomicNumber ion("Na40000+"); }, oxidationStateClass, "constructor",
                     "Argument value is too large.");
    IonicAtomicNumber parsed;
    // An out-of-range charge throws even from tryParse, unlike an unknown symbol, which only makes
    // it return false.
    expectRangeError([&] { IonicAtomicNumber::tryParse("O40000-", parsed); }, oxidationStateClass, "constructor",
                     "Argument value is too small.");
}

TEST(IonicAtomicNumber, OrderedByAtomicNumberThenCharge) {
    std::vector<IonicAtomicNumber> ions;
    for (const char* text : {"Na+", "O-", "Fe3+", "O2-", "Fe2+", "Cl1-", "H+"}) ions.emplace_back(text);
    // Neutral oxygen is built from numbers because the text "O" is not accepted as an ion.
    ions.emplace_back(8, 0);
    std::sort(ions.begin(), ions.end());
    std::vector<std::string> texts;
    for (const auto& ion : ions) texts.push_back(ion.toString());
    // The charge is compared as a signed number, so oxygen runs -2, -1, 0.
    EXPECT_EQ(texts, (std::vector<std::string>{"H1+", "O2-", "O1-", "O", "Na1+", "Cl1-", "Fe2+", "Fe3+"}));
    EXPECT_EQ(IonicAtomicNumber("Na+"), IonicAtomicNumber("Na1+"));
    EXPECT_NE(IonicAtomicNumber("Fe2+"), IonicAtomicNumber("Fe3+"));
}

TEST(Fnv1aHash, MatchesPublishedTestVectors) {
    EXPECT_EQ(Fnv1aHash::compute(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(Fnv1aHash::compute("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(Fnv1aHash::compute("foobar"), 0x85944171f73967e8ULL);
    // Appending in pieces must equal hashing the joined text, which lets a caller hash a longer
    // key without building it as a string first.
    Fnv1aHash pieces;
    pieces.append("foo");
    pieces.append("bar");
    EXPECT_EQ(pieces.getValue(), 0x85944171f73967e8ULL);
}

// The key is the atomic number, an underscore and the charge in its bare form, so Na+ hashes
// "11_+" and not "11_1+", and a neutral ion hashes "26_0+". It differs from both toString and
// appendTo.
TEST(IonicAtomicNumber, HashIsFnv1aOfItsKeyText) {
    const IonicAtomicNumberHash hash;
    EXPECT_EQ(hash(IonicAtomicNumber("Na+")), Fnv1aHash::compute("11_+"));
    EXPECT_EQ(hash(IonicAtomicNumber("O2-")), Fnv1aHash::compute("8_2-"));
    EXPECT_EQ(hash(IonicAtomicNumber(26, 0)), Fnv1aHash::compute("26_0+"));
    EXPECT_EQ(hash(IonicAtomicNumber("Cl-")), Fnv1aHash::compute("17_-"));
    EXPECT_EQ(hash(IonicAtomicNumber("Fe3+")), Fnv1aHash::compute("26_3+"));
    EXPECT_NE(hash(IonicAtomicNumber("Fe2+")), hash(IonicAtomicNumber("Fe3+")));
}

// Ion texts and oxidation numbers of the atom-type loops of real CIF files.
TEST(IonicAtomicNumber, AtomTypesOfRealCrystals) {
    std::ifstream file(TAVRIN_TEST_DATA_DIR "/generic/ionic-crystal-compositions.tsv");
    ASSERT_TRUE(file.is_open());
    std::string line;
    int checked = 0;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string name, types;
        std::getline(fields, name, '\t');
        // Only the first two fields of the line matter here: the name and the list of ion and
        // charge pairs, such as "Fe3+:3".
        std::getline(fields, types, '\t');
        std::istringstream items(types);
        std::string item;
        while (items >> item) {
            SCOPED_TRACE(name + " " + item);
            const auto colon = item.find(':');
            const std::string text = item.substr(0, colon);
            const int charge = std::stoi(item.substr(colon + 1));
            const IonicAtomicNumber ion(text);
            EXPECT_EQ(ion.getOxidationState().getValue(), charge);
            // Holds only for texts already in written form, so the file has to say "Na1+" and not
            // "Na+", and neutral ions cannot appear.
            EXPECT_EQ(ion.toString(), text);
            OxidationState parsed;
            // Cuts off the symbol to test the charge on its own: "Fe3+" leaves "3+". A text
            // without any digit would make substr throw.
            ASSERT_TRUE(OxidationState::tryParse(text.substr(text.find_first_of("0123456789")), parsed));
            EXPECT_EQ(parsed.getValue(), charge);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
