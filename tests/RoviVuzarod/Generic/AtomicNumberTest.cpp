/*
 * Checks the mapping between the numbers 0 to 100 and element symbols in both directions, together
 * with its refusals and ordering. Several tests walk a local table and send a value from number to
 * symbol and back, so a wrong entry shows in more than one expectation. Refusals go through a
 * shared helper that compares the class, method and message carried by the exception, which makes
 * those texts part of the contract. Number 0 is a real entry, written E, and is also the default
 * value.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "RoviVuzarod/Generic/ElementSymbol.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace {

using RoviVuzarod::Generic::AtomicNumber;
using RoviVuzarod::Generic::ElementSymbol;
using System::ExceptionServices::ArgumentOutOfRangeException;

constexpr const char* atomicNumberClass = "class RoviVuzarod::Generic::AtomicNumber";
constexpr const char* elementSymbolClass = "class RoviVuzarod::Generic::ElementSymbol";

// Runs the action and compares the three texts the exception carries. An exception of an unrelated
// type is not caught here; it leaves the helper and fails the test through GoogleTest's own
// handling.
template <typename F>
void expectRangeError(F&& action, const std::string& className, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.getClassName(), className);
        EXPECT_EQ(e.getMethodName(), "constructor");
        EXPECT_EQ(e.getMessage(), message);
    }
}

TEST(AtomicNumber, KnownElementsBothWays) {
    const struct {
        int number;
        const char* symbol;
    } cases[] = {{0, "E"},   {1, "H"},   {2, "He"}, {5, "B"},   {6, "C"},   {10, "Ne"}, {19, "K"},  {26, "Fe"},
                 {39, "Y"},  {43, "Tc"}, {53, "I"}, {54, "Xe"}, {57, "La"}, {61, "Pm"}, {71, "Lu"}, {74, "W"},
                 {79, "Au"}, {82, "Pb"}, {92, "U"}, {94, "Pu"}, {99, "Es"}, {100, "Fm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(AtomicNumber(c.number).toElementSymbol().toString(), c.symbol);
        EXPECT_EQ(AtomicNumber(c.symbol).getValue(), c.number);
        EXPECT_EQ(ElementSymbol(c.symbol).toAtomicNumber(), AtomicNumber(c.number));
    }
}

TEST(AtomicNumber, TableIsOneToOneAndWellFormed) {
    std::set<std::string> seen;
    for (int n = 0; n <= 100; ++n) {
        const std::string symbol = AtomicNumber(n).toElementSymbol().toString();
        ASSERT_TRUE(symbol.size() == 1 || symbol.size() == 2) << n;
        EXPECT_TRUE(symbol[0] >= 'A' && symbol[0] <= 'Z') << symbol;
        if (symbol.size() == 2) {
            EXPECT_TRUE(symbol[1] >= 'a' && symbol[1] <= 'z') << symbol;
        }
        // insert reports false for a symbol already met at a smaller number; such a repeat would
        // make the way back from symbol to number ambiguous.
        EXPECT_TRUE(seen.insert(symbol).second) << "duplicate " << symbol;
        EXPECT_EQ(AtomicNumber(ElementSymbol(symbol)).getValue(), n);
    }
}

// D and T keep their own text as symbols but share number 1 with H, so going through the number
// loses the distinction: D becomes 1, and 1 becomes H.
TEST(AtomicNumber, DeuteriumAndTritiumReadAsHydrogen) {
    for (const char* text : {"D", "T"}) {
        EXPECT_EQ(AtomicNumber(text).getValue(), 1) << text;
        const ElementSymbol symbol(text);
        EXPECT_EQ(symbol.toString(), text);
        EXPECT_EQ(symbol.toAtomicNumber().getValue(), 1);
        AtomicNumber parsed;
        EXPECT_TRUE(AtomicNumber::tryParse(text, parsed));
        EXPECT_EQ(parsed.getValue(), 1);
    }
    EXPECT_EQ(AtomicNumber(1).toElementSymbol().toString(), "H");
    EXPECT_EQ(AtomicNumber().getValue(), 0);
}

// 70000 breaks both the 16-bit limit and the table limit of 100, yet reports "too large", so the
// width check has to come first. Values from 101 to 65535 pass it and fail at the table.
TEST(AtomicNumber, ConstructorRefusesNumbersInOrderOfChecks) {
    const struct {
        long long value;
        const char* message;
    } cases[] = {{101, "Atomic number is out of definitions."},
                 {65535, "Atomic number is out of definitions."},
                 {65536, "Argument value is too large."},
                 {70000, "Argument value is too large."},
                 {-1, "Argument value is less than zero."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        expectRangeError([&] { AtomicNumber n(c.value); }, atomicNumberClass, c.message);
    }
}

TEST(AtomicNumber, UnknownSymbolsAreRefused) {
    for (const char* text : {"Md", "fe", "FE", "he", "", "Fe ", " Fe", "DT", "Uuo", "X", "e"}) {
        SCOPED_TRACE(std::string("'") + text + "'");
        // Starting from 26 shows that a failed parse leaves the destination untouched.
        AtomicNumber destination(26);
        EXPECT_FALSE(AtomicNumber::tryParse(text, destination));
        EXPECT_EQ(destination.getValue(), 26);
        // The braces matter: with parentheses this would declare a function named n and nothing
        // would throw. The expected class is ElementSymbol because the text is refused there,
        // before any number exists.
        expectRangeError([&] { AtomicNumber n{std::string_view(text)}; }, elementSymbolClass,
                         "Element symbol is out of definitions.");
        expectRangeError([&] { ElementSymbol s(text); }, elementSymbolClass, "Element symbol is out of definitions.");
    }
}

TEST(AtomicNumber, OrderedByValue) {
    EXPECT_LT(AtomicNumber("Fe"), AtomicNumber("Co"));
    EXPECT_LT(AtomicNumber("E"), AtomicNumber("H"));
    EXPECT_EQ(AtomicNumber("D"), AtomicNumber("H"));
    EXPECT_NE(AtomicNumber("He"), AtomicNumber("H"));
}

}  // namespace
