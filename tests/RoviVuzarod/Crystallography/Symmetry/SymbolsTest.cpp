/*
 * Checks which integers and texts are accepted as space group numbers, Wyckoff letters and site
 * symmetry symbols, and what a refusal reports. Refused constructions go through one helper that
 * compares class name, method name and message exactly, so rewording an exception breaks these
 * tests. Default-constructed symbols are empty, while a default space group number is 1.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "RoviVuzarod/Crystallography/Symmetry/SiteSymmetrySymbol.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupNumber.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/WyckoffSymbol.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/MemberAccessException.hpp"

namespace {

using namespace RoviVuzarod::Crystallography::Symmetry;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::MemberAccessException;

// The object has to be built inside the callable, so that its constructor throws within the try
// block.
template <typename F>
void expectOutOfRange(F make, const std::string& className, const std::string& methodName, const std::string& message) {
    try {
        make();
        FAIL() << "no exception, expected: " << message;
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.getClassName(), className);
        EXPECT_EQ(e.getMethodName(), methodName);
        EXPECT_EQ(e.getMessage(), message);
    }
}

const std::string spaceGroupClass = "class RoviVuzarod::Crystallography::Symmetry::SpaceGroupNumber";
const std::string wyckoffClass = "class RoviVuzarod::Crystallography::Symmetry::WyckoffSymbol";

TEST(SpaceGroupNumber, RangeOfBothConstructors) {
    EXPECT_EQ(SpaceGroupNumber().getValue(), 1);
    EXPECT_EQ(SpaceGroupNumber(230).getValue(), 230);
    // Picks the constructor for 16-bit values; a plain literal such as 230 goes to the one for
    // int.
    EXPECT_EQ(SpaceGroupNumber(std::uint16_t{1}).getValue(), 1);
    // The int constructor has to check the size before narrowing to 16 bits, where 65536 would
    // wrap to 0. 65535 still fits and is refused only for lying above 230.
    const struct {
        int value;
        const char* message;
    } intCases[] = {{0, "Argument value is less than one."},
                    {-7, "Argument value is less than one."},
                    {231, "Argument value is out of definitions."},
                    {65535, "Argument value is out of definitions."},
                    {65536, "Argument value is too large."}};
    for (const auto& c : intCases) {
        expectOutOfRange([&] { SpaceGroupNumber n(c.value); }, spaceGroupClass, "constructor", c.message);
    }
    // An unsigned value cannot be negative, and here 0 gets the same message as 231, unlike in the
    // int constructor.
    for (const std::uint16_t value : {std::uint16_t{0}, std::uint16_t{231}}) {
        expectOutOfRange([&] { SpaceGroupNumber n(value); }, spaceGroupClass, "constructor",
                         "Argument value is out of definitions.");
    }
}

TEST(SpaceGroupNumber, ComparedByValue) {
    EXPECT_EQ(SpaceGroupNumber(62), SpaceGroupNumber(std::uint16_t{62}));
    EXPECT_LT(SpaceGroupNumber(14), SpaceGroupNumber(62));
    EXPECT_NE(SpaceGroupNumber(14), SpaceGroupNumber(15));
}

TEST(WyckoffSymbol, FromIndex) {
    EXPECT_EQ(WyckoffSymbol(0).toString(), "a");
    EXPECT_EQ(WyckoffSymbol(25).toString(), "z");
    // Space group 47 has a 27th position, named A.
    EXPECT_EQ(WyckoffSymbol(26).toString(), "A");
    // 27 passes the checks of the constructor and is refused by the lookup of the letter, so the
    // class name is empty and the method name carries the full path. -1 and 65536 are refused by
    // the constructor itself.
    expectOutOfRange([] { WyckoffSymbol w(27); }, "",
                     "RoviVuzarod::Crystallography::Symmetry::WyckoffSymbol::toSpaceGroupSymbol",
                     "Argument number does not correspond to any wyckoff symbol.");
    expectOutOfRange([] { WyckoffSymbol w(-1); }, wyckoffClass, "constructor",
                     "Argument number is not more than zero.");
    expectOutOfRange([] { WyckoffSymbol w(65536); }, wyckoffClass, "constructor", "Argument value is too large.");
}

TEST(WyckoffSymbol, FromTextIsOneLetter) {
    EXPECT_EQ(std::string(WyckoffSymbol("b")), "b");
    EXPECT_EQ(WyckoffSymbol(std::string("Q")).toString(), "Q");
    // The last text is one character in UTF-8 but two bytes long, and must be refused like any
    // other text that is not a single ASCII letter.
    for (const char* text : {"ab", "", "1", " a", "?", "\xc3\xa9"}) {
        expectOutOfRange([&] { WyckoffSymbol w(text); }, wyckoffClass, "constructor",
                         "Site symmetry symbol is invalid.");
    }
}

TEST(WyckoffSymbol, EmptySymbolHasNoText) {
    const WyckoffSymbol empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(WyckoffSymbol("c").isEmpty());
    // A default-constructed symbol is legal, but reading its text throws, so callers have to ask
    // isEmpty first.
    try {
        (void)empty.toString();
        FAIL();
    } catch (const MemberAccessException& e) {
        EXPECT_EQ(e.getClassName(), wyckoffClass);
        EXPECT_EQ(e.getMethodName(), "operator");
        EXPECT_EQ(e.getMessage(), "Symbol is empty.");
    }
}

TEST(SiteSymmetrySymbol, KeepsTheTextUnchanged) {
    EXPECT_TRUE(SiteSymmetrySymbol().isEmpty());
    EXPECT_EQ(SiteSymmetrySymbol("-3m").toString(), "-3m");
    EXPECT_EQ(std::string(SiteSymmetrySymbol("m..")), "m..");
}

}  // namespace
