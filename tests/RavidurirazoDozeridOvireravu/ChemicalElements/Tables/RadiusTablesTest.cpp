// Covalent and ionic radius tables with their coordination numbers; radii from Shannon (1976), see
// tests/data/README.md.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/CovalentRadiusTable.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/IonicRadiusTable.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/RadiusTablesTestSupport.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace {

using RavidurirazoDozeridOvireravu::ChemicalElements::Tables::CovalentRadiusTable;
using RavidurirazoDozeridOvireravu::ChemicalElements::Tables::IonicRadiusTable;
using RoviVuzarod::Generic::IonicAtomicNumber;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::IO::InvalidFileException;
using System::IO::StreamReader;

using Numbers = std::vector<std::uint16_t>;

// Exercises two process-wide radius tables, covalent and ionic, by loading parameter text and
// reading the static maps back. Radii are given in angstrom and stored in bohr; coordination
// numbers are kept per ion in the order written. Loading adds to what is already there and the
// first line for an ion wins, so a test that loads twice has to reset in between to see the second
// text take effect. Lines are taken in order and checked one by one, so after a failure the
// entries of earlier lines remain and those of later lines are missing. Failures are compared by
// exception type, method name and message.
const std::string tablesNamespace = "RavidurirazoDozeridOvireravu::ChemicalElements::Tables::";

// CODATA 2018 Bohr radius in angstrom.
constexpr double bohrRadius = 0.529177210903;

// Keys are ions, not their spelling: "Na+" in a text is found again under "Na1+".
IonicAtomicNumber ion(const char* text) { return IonicAtomicNumber(text); }

// The exception type is a template argument because a refusal raises one of two types, depending
// on what was wrong. An exception of another type is not caught here and fails the test by itself.
// The static table methods leave the class name empty and carry their full qualified name in the
// method name, hence the namespace prefix.
template <typename Exception>
void expectFailure(const std::function<void()>& call, const std::string& method, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const Exception& e) {
        EXPECT_EQ(e.getClassName(), "");
        EXPECT_EQ(e.getMethodName(), tablesNamespace + method);
        EXPECT_EQ(e.getMessage(), message);
    }
}

// The tables are process-wide: every test starts and ends with them empty.
class RadiusTables : public TavrinTest::EmptyRadiusTables<> {
protected:
    // Looks at all seven maps, three covalent and four ionic, so a reset or a refused line that
    // left something in just one of them is noticed.
    static bool empty() {
        return CovalentRadiusTable::getMinimumCovalentRadii().empty() &&
               CovalentRadiusTable::getMaximumCovalentRadii().empty() &&
               CovalentRadiusTable::getFeasibleCovalentCoordinationNumbers().empty() &&
               IonicRadiusTable::getMinimumIonicRadii().empty() && IonicRadiusTable::getMaximumIonicRadii().empty() &&
               IonicRadiusTable::getIonicRepulsionRadii().empty() &&
               IonicRadiusTable::getFeasibleIonicCoordinationNumbers().empty();
    }
};

// An ionic line holds minimum, maximum and repulsion radius, a covalent line minimum and maximum.
// The text mixes the permitted spellings: tabs, leading and trailing blanks, ".5" and "5." as
// numbers, an ion with or without the 1 in its charge. No block has an end marker; the next header
// or the end of the text closes it.
TEST_F(RadiusTables, LoadsRadiiInBohrAndCoordinationNumbersInOrder) {
    // Shannon's ionic radii: Na+ IV and VI, Cl- VI, O2- IV and VI; covalent values of the test's own.
    load(
        "&IONIC_RADIUS\n"
        "Na1+   0.99   1.02   1.16\n"
        " \tCl1-\t1.81\t1.81\t1.67\n"
        "O2-    1.38   1.40   .5   \n"
        "&COVALENT_RADIUS\n"
        "Si0+ 1.0 1.2\n"
        "Na+ 5. 6\n"
        "&FEASIBLE_IONIC_COORDINATION_NUMBERS\n"
        "O2- 2 4 6\n"
        "Na1+\n"
        "Cl- 6 6 012\n"
        "O2- 8\n"
        "&FEASIBLE_COVALENT_COORDINATION_NUMBERS\n"
        "Na1+ 0\n");

    const auto& minimum = IonicRadiusTable::getMinimumIonicRadii();
    const auto& maximum = IonicRadiusTable::getMaximumIonicRadii();
    const auto& repulsion = IonicRadiusTable::getIonicRepulsionRadii();
    // ASSERT leaves the test on a wrong count, before the lookups with at(), which throw for a
    // missing ion.
    ASSERT_EQ(minimum.size(), 3u);
    // The quotient is about 1.871 bohr. EXPECT_DOUBLE_EQ allows a few units in the last place, so
    // dividing by the constant or multiplying by its inverse both pass.
    EXPECT_DOUBLE_EQ(minimum.at(ion("Na1+")), 0.99 / bohrRadius);
    EXPECT_DOUBLE_EQ(maximum.at(ion("Na1+")), 1.02 / bohrRadius);
    EXPECT_DOUBLE_EQ(repulsion.at(ion("Na1+")), 1.16 / bohrRadius);
    // Equal minimum and maximum are allowed. With Na+ at 1.02 and Cl- at 1.81, the sum checked
    // below is 2.83 against 2.82028 angstrom, a ratio of about 1.0034.
    EXPECT_DOUBLE_EQ(minimum.at(ion("Cl1-")), maximum.at(ion("Cl1-")));
    EXPECT_DOUBLE_EQ(repulsion.at(ion("O2-")), 0.5 / bohrRadius);
    // Octahedral Na+ and Cl- radii add up to half the halite cell edge (5.64056 angstrom,
    // tests/data/cif/libavogadro-data_NaCl-Halite.cif) within half a percent.
    EXPECT_NEAR((maximum.at(ion("Na1+")) + maximum.at(ion("Cl1-"))) * bohrRadius / (5.64056 / 2), 1.0, 0.005);

    EXPECT_DOUBLE_EQ(CovalentRadiusTable::getMinimumCovalentRadii().at(ion("Si0+")), 1.0 / bohrRadius);
    EXPECT_DOUBLE_EQ(CovalentRadiusTable::getMaximumCovalentRadii().at(ion("Si0+")), 1.2 / bohrRadius);
    EXPECT_DOUBLE_EQ(CovalentRadiusTable::getMaximumCovalentRadii().at(ion("Na1+")), 6.0 / bohrRadius);

    const auto& ionic = IonicRadiusTable::getFeasibleIonicCoordinationNumbers();
    ASSERT_EQ(ionic.size(), 3u);
    EXPECT_EQ(ionic.at(ion("O2-")), (Numbers{2, 4, 6}));  // the later O2- line is ignored
    EXPECT_EQ(ionic.at(ion("Na1+")), Numbers{});          // the ion alone is still an entry
    // Repeated numbers are kept as written, and 012 is read as decimal 12, not as octal 10.
    EXPECT_EQ(ionic.at(ion("Cl1-")), (Numbers{6, 6, 12}));
    // Zero is an ordinary coordination number: the braces give a vector with the single element 0,
    // which differs from the empty list of an ion written without numbers.
    EXPECT_EQ(CovalentRadiusTable::getFeasibleCovalentCoordinationNumbers().at(ion("Na1+")), Numbers{0});
    // An ion in no block has no entry anywhere.
    EXPECT_FALSE(minimum.contains(ion("Mg2+")));
    EXPECT_FALSE(CovalentRadiusTable::getFeasibleCovalentCoordinationNumbers().contains(ion("O2-")));

    reset();
    EXPECT_TRUE(empty());
}

TEST_F(RadiusTables, TheFirstLineOfAnIonWinsAndLaterLinesAreStillChecked) {
    // Both lines name the same ion in different spellings, so the maximum has to stay at 1.02 and
    // not become 1.20.
    const std::string ionicBlock = "&IONIC_RADIUS\nNa1+ 0.99 1.02 1.16\nNa+ 1.10 1.20 1.30\n";
    load(ionicBlock);
    EXPECT_DOUBLE_EQ(IonicRadiusTable::getMaximumIonicRadii().at(ion("Na1+")), 1.02 / bohrRadius);

    // Without this reset Na1+ would already be present from the first load, and the values found
    // after the failure would say nothing about the second.
    reset();
    // The last line repeats an ion that is already stored, with 1.1 below 1.2. It would have been
    // ignored as a duplicate, yet it fails, so the check runs before the duplicate is skipped.
    expectFailure<InvalidFileException>([&] { load(ionicBlock + "K1+ 1.37 1.64 1.5\nNa1+ 1.2 1.1 1.0\n"); },
                                        "IonicRadiusTable::validateIonicRadii",
                                        "Maximum ionic radius is less than minimum ionic radius.");
    // Earlier lines stay; nothing of the failing line is kept.
    EXPECT_DOUBLE_EQ(IonicRadiusTable::getMaximumIonicRadii().at(ion("Na1+")), 1.02 / bohrRadius);
    // The K1+ line stands before the failing one and was stored on its own; the load is not undone
    // as a whole.
    EXPECT_TRUE(IonicRadiusTable::getMinimumIonicRadii().contains(ion("K1+")));

    reset();
    // Three lines, three outcomes: C is stored, Si fails because 1.1 is below 1.2, and Ge, though
    // valid, is not reached.
    expectFailure<InvalidFileException>([] { load("&COVALENT_RADIUS\nC0+ 0.7 0.8\nSi0+ 1.2 1.1\nGe0+ 1.2 1.3\n"); },
                                        "CovalentRadiusTable::validateCovalentRadii",
                                        "Maximum covalent radius is less than minimum covalent radius.");
    EXPECT_TRUE(CovalentRadiusTable::getMinimumCovalentRadii().contains(ion("C0+")));
    EXPECT_FALSE(CovalentRadiusTable::getMinimumCovalentRadii().contains(ion("Si0+")));
    EXPECT_FALSE(CovalentRadiusTable::getMinimumCovalentRadii().contains(ion("Ge0+")));
}

TEST_F(RadiusTables, LinesThatAreNotAnIonAndDecimalNumbersAreRefused) {
    // Each case gives the fields after the ion for a covalent line; the ionic line has one more number.
    const std::vector<std::string> refused = {
        "-1.0 1.2",         // a sign
        "1e0 1.2",          // an exponent
        "1.2.3 1.5",        // two points
        ". 1.2",            // no digit
        "1,0 1.2",          // another character
        "1.0",              // too few numbers
        "1.0 1.2 x",        // a word after the numbers
        "1.0 1.2 1.3 1.4",  // too many numbers
    };
    for (const std::string& fields : refused) {
        // The checks sit inside expectFailure and report the same line for each case; the trace
        // adds the text that was being read.
        SCOPED_TRACE(fields);
        expectFailure<InvalidFileException>(
            [&] { CovalentRadiusTable::initialize(StreamReader("&COVALENT_RADIUS\nNa1+ " + fields + "\n")); },
            "CovalentRadiusTable::initialize", "Could not read atomic radii.");
        // The extra 1.0 in front keeps the count off by the same amount: "1.0" becomes two numbers
        // where three are needed, and four become five. The malformed fields stay malformed in
        // their new place.
        expectFailure<InvalidFileException>(
            [&] { IonicRadiusTable::initialize(StreamReader("&IONIC_RADIUS\nNa1+ 1.0 " + fields + "\n")); },
            "IonicRadiusTable::initialize", "Could not read atomic radii.");
    }
    // Here the ion field is at fault: a foreign character, a comma or nothing at all between ion
    // and number, or no ion.
    for (const std::string line : {"Na_1+ 1.0 1.2", "Na1+,1.0 1.2", "Na1+1.0 1.2", "1.0 1.2"}) {
        SCOPED_TRACE(line);
        expectFailure<InvalidFileException>(
            [&] { CovalentRadiusTable::initialize(StreamReader(std::string("&COVALENT_RADIUS\n") + line + "\n")); },
            "CovalentRadiusTable::initialize", "Could not read atomic radii.");
    }
    // A text of ion characters that names no ion fails where ions are read.
    for (const std::string line : {"Na 1.0 1.2", "Xx1+ 1.0 1.2", "+Na 1.0 1.2"}) {
        // These lines have the right shape, so they get past the pattern and fail one step later,
        // with the ion reader's exception type in place of InvalidFileException. The three faults
        // are a missing charge, an unknown element and a sign in front.
        SCOPED_TRACE(line);
        EXPECT_THROW(CovalentRadiusTable::initialize(StreamReader(std::string("&COVALENT_RADIUS\n") + line + "\n")),
                     ArgumentOutOfRangeException);
    }
    // None of the refused lines above left an entry, although there was no reset between them.
    EXPECT_TRUE(empty());
}

TEST_F(RadiusTables, RadiusChecksAndTheirMessages) {
    struct Case {
        std::function<void()> call;
        std::string method;
        std::string message;
    };
    // The order of the checks shows in the message: for (0.0, -1.0) the maximum is both negative
    // and below the minimum, and the negative value is what gets reported. Swapping the two checks
    // would change the message.
    const Case cases[] = {
        {[] { CovalentRadiusTable::validateCovalentRadii(-0.1, 1.0); }, "CovalentRadiusTable::validateCovalentRadii",
         "Minimum covalent radius is less than zero."},
        {[] { CovalentRadiusTable::validateCovalentRadii(0.0, -1.0); }, "CovalentRadiusTable::validateCovalentRadii",
         "Maximum covalent radius is less than zero."},
        {[] { CovalentRadiusTable::validateCovalentRadii(1.0, 0.5); }, "CovalentRadiusTable::validateCovalentRadii",
         "Maximum covalent radius is less than minimum covalent radius."},
        {[] { IonicRadiusTable::validateIonicRadii(-0.1, 1.0); }, "IonicRadiusTable::validateIonicRadii",
         "Minimum ionic radius is less than zero."},
        {[] { IonicRadiusTable::validateIonicRadii(0.0, -1.0); }, "IonicRadiusTable::validateIonicRadii",
         "Maximum ionic radius is less than zero."},
        {[] { IonicRadiusTable::validateIonicRadii(1.0, 0.5); }, "IonicRadiusTable::validateIonicRadii",
         "Maximum ionic radius is less than minimum ionic radius."},
        {[] { IonicRadiusTable::validateIonicRepulsionRadii(-0.1); }, "IonicRadiusTable::validateIonicRepulsionRadii",
         "Minimum ionic repulsion radius is less than zero."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        expectFailure<InvalidFileException>(c.call, c.method, c.message);
    }
    // Equal radii pass, and the repulsion radius is not compared with the other two.
    load("&COVALENT_RADIUS\nC0+ 0 0\n&IONIC_RADIUS\nO2- 1.4 1.4 9.0\nF1- 1.33 1.33 0\n");
    // Exact comparison is fine here, as zero divided by the bohr radius is still exactly zero.
    EXPECT_EQ(CovalentRadiusTable::getMaximumCovalentRadii().at(ion("C0+")), 0.0);
    EXPECT_EQ(IonicRadiusTable::getIonicRepulsionRadii().at(ion("F1-")), 0.0);
    // The repulsion radius of 9.0 lies far above the maximum of 1.4, and the zero of F1- lies
    // below its minimum of 1.33; both load.
    EXPECT_GT(IonicRadiusTable::getIonicRepulsionRadii().at(ion("O2-")),
              IonicRadiusTable::getMaximumIonicRadii().at(ion("O2-")));
}

TEST_F(RadiusTables, CoordinationNumbersAreDigitsUpToTheSignedSixteenBitLimit) {
    struct Accepted {
        const char* token;
        std::uint16_t value;
    };
    // The accepted values run from 0 up to 32767, the largest signed sixteen-bit number, although
    // the result type is unsigned.
    for (const Accepted& a : {Accepted{"0", 0}, Accepted{"6", 6}, Accepted{"012", 12}, Accepted{"32767", 32767}}) {
        SCOPED_TRACE(a.token);
        EXPECT_EQ(CovalentRadiusTable::toCoordinationNumber(a.token), a.value);
        EXPECT_EQ(IonicRadiusTable::toCoordinationNumber(a.token), a.value);
    }
    // 65542 would wrap to 6 in sixteen bits; 32768 would turn negative as a constraint.
    for (const std::string token : {"32768", "65542", "99999999999999999999", "6.0", "-1", "+6", "", "six", "6a"}) {
        // The twenty-digit number exceeds even 64 bits, so an overflow during conversion has to
        // end in the same exception as a letter or a sign. The empty text is refused as well, not
        // read as zero.
        SCOPED_TRACE(token);
        expectFailure<ArgumentOutOfRangeException>([&] { CovalentRadiusTable::toCoordinationNumber(token); },
                                                   "CovalentRadiusTable::toCoordinationNumber",
                                                   "Could not read coordination number.");
        // Both tables have a conversion of their own; they differ just in the method name they
        // report, so a change to one limit has to be made in the other too.
        expectFailure<ArgumentOutOfRangeException>([&] { IonicRadiusTable::toCoordinationNumber(token); },
                                                   "IonicRadiusTable::toCoordinationNumber",
                                                   "Could not read coordination number.");
    }
}

TEST_F(RadiusTables, ABadCoordinationLineEndsTheLoadAfterTheRadii) {
    // The radii are read before the coordination numbers, so they are in place when the second
    // block fails at "6.0".
    expectFailure<ArgumentOutOfRangeException>(
        [] { load("&IONIC_RADIUS\nO2- 1.35 1.42 1.3\n&FEASIBLE_IONIC_COORDINATION_NUMBERS\nNa1+ 6\nO2- 4 6.0\n"); },
        "IonicRadiusTable::toCoordinationNumber", "Could not read coordination number.");
    EXPECT_TRUE(IonicRadiusTable::getMinimumIonicRadii().contains(ion("O2-")));
    EXPECT_TRUE(IonicRadiusTable::getFeasibleIonicCoordinationNumbers().contains(ion("Na1+")));
    // The 4 in front of the bad number was readable, but a line is stored as a whole or not at
    // all, so O2- has no shortened list.
    EXPECT_FALSE(IonicRadiusTable::getFeasibleIonicCoordinationNumbers().contains(ion("O2-")));

    reset();
    // With no ion at the start the line fails in load itself, before a number is converted, which
    // is why the method name differs from the case above.
    expectFailure<ArgumentOutOfRangeException>(
        [] { CovalentRadiusTable::load(StreamReader("&FEASIBLE_COVALENT_COORDINATION_NUMBERS\n,,,\n")); },
        "CovalentRadiusTable::load", "Could not read the ion of a coordination number line.");
    EXPECT_TRUE(empty());
}

TEST_F(RadiusTables, TheNaClExampleFileLoads) {
    // The two string literals are joined at compile time, which makes the path relative to the
    // test data directory and independent of where the test is started.
    const System::IO::FileStream file(TAVRIN_TEST_DATA_DIR "/../../examples/prediction-NaCl.txt",
                                      System::IO::FileMode::openRead);
    StreamReader parameters;
    for (const std::string& line : file.readAllLines()) parameters.appendLine(line);
    // One reader with the whole file serves both tables; each load picks out its own blocks.
    CovalentRadiusTable::load(parameters);
    IonicRadiusTable::load(parameters);
    // The stored value was divided by the bohr radius and is multiplied back here, so it is
    // compared with a tolerance instead of exactly.
    EXPECT_NEAR(IonicRadiusTable::getMinimumIonicRadii().at(ion("Na1+")) * bohrRadius, 0.97, 1e-12);
    EXPECT_NEAR(IonicRadiusTable::getIonicRepulsionRadii().at(ion("Cl1-")) * bohrRadius, 1.95, 1e-12);
    // The braces list elements: this is one entry of value 6, not six entries.
    EXPECT_EQ(IonicRadiusTable::getFeasibleIonicCoordinationNumbers().at(ion("Na1+")), Numbers{6});
    EXPECT_EQ(CovalentRadiusTable::getFeasibleCovalentCoordinationNumbers().at(ion("Cl1-")), Numbers{0});
}

}  // namespace
