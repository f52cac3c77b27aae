// Expansion of requested ionic compositions into species combinations from the radius tables.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/Prediction/AtomicEnvironmentConstraintAssigner.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/RadiusTablesTestSupport.hpp"
#include "System/ExceptionServices/TypeName.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace {

using RavidurirazoDozeridOvireravu::ApplicationServices::Prediction::AtomicEnvironmentConstraintAssigner;
using RoviVuzarod::Generic::IonicAtomicNumber;
using IonicComposition = AtomicEnvironmentConstraintAssigner::IonicComposition;
using SpeciesComposition = AtomicEnvironmentConstraintAssigner::SpeciesComposition;
using Pair = std::pair<int, int>;

constexpr double bohrPerAngstrom = 1.0 / 0.529177210903;

// The order of the items does not set the order of the ions in the result: the odometer test
// passes Mg2+, Al3+, O2- and finds O2- first in its combinations.
IonicComposition composition(std::initializer_list<std::pair<const char*, int>> items) {
    IonicComposition result;
    for (const auto& [text, count] : items) {
        result.add(IonicAtomicNumber(text), count);
    }
    return result;
}

// Coordination numbers (covalent, ionic) of one ion in every combination, in order.
std::vector<Pair> numbersOf(const std::vector<SpeciesComposition>& combinations, const char* ionText) {
    const IonicAtomicNumber ion(ionText);
    std::vector<Pair> numbers;
    for (const SpeciesComposition& combination : combinations) {
        for (const auto& [species, count] : combination) {
            // Only the ion is compared, not the whole species, because the combinations hold the
            // same ion with different coordination numbers. An ion that occurs in no combination
            // gives an empty list.
            if (species.ion == ion) {
                numbers.emplace_back(species.coordinationNumberConstraint.getCovalentCoordinationNumber(),
                                     species.coordinationNumberConstraint.getIonicCoordinationNumber());
            }
        }
    }
    return numbers;
}

// Tests depend on starting without radius lines or coordination lists, since the assigner looks
// these up in shared tables and not in its arguments. Each test fills in what it needs with load
// before it calls the assigner.
class AtomicEnvironmentConstraintAssignerTest : public TavrinTest::EmptyRadiusTables<> {
protected:
    AtomicEnvironmentConstraintAssigner assigner;
};

TEST_F(AtomicEnvironmentConstraintAssignerTest, NeutralIonWithoutTablesIsRefusedNamingTheCovalentBlock) {
    try {
        assigner.assign(composition({{"Si0+", 1}}));
        // Reached only when assign returns. Without it the test would pass on an accepted request,
        // because every expectation stands in the handler.
        ADD_FAILURE() << "no exception";
    } catch (const System::IO::InvalidFileException& e) {
        EXPECT_EQ(e.getClassName(), System::ExceptionServices::getTypeName<AtomicEnvironmentConstraintAssigner>());
        // The error carries the name of initialize although the test calls assign, so assign must
        // go through initialize before it builds combinations.
        EXPECT_EQ(e.getMethodName(), "initialize");
        EXPECT_EQ(e.getMessage(), "The requested ion Si has no line in COVALENT_RADIUS.");
    }
}

TEST_F(AtomicEnvironmentConstraintAssignerTest, MissingRadiusLinesAreRefusedWhereTheConstraintsUseThem) {
    // Na+ may bond covalently (no covalent list), Cl- may not (covalent number 0).
    load(
        "&COVALENT_RADIUS\nK+ 1.0 1.1\n&IONIC_RADIUS\nNa+ 1.0 1.1 1.0\nCl- 1.8 1.9 1.8\nK+ 1.3 1.4 1.3\n"
        "&FEASIBLE_COVALENT_COORDINATION_NUMBERS\nCl- 0\nMg2+ 0\n");
    // Turns the outcome into text so that refused and accepted requests compare alike. An
    // exception of another type is not caught here and fails the test.
    const auto messageOf = [this](const IonicComposition& requested) -> std::string {
        try {
            assigner.assign(requested);
        } catch (const System::IO::InvalidFileException& e) {
            return e.getMessage();
        }
        return "accepted";
    };
    EXPECT_EQ(messageOf(composition({{"Na+", 1}, {"Cl-", 1}})),
              "The requested ion Na1+ has no line in COVALENT_RADIUS.");
    // The covalent number 0 frees Mg2+ from needing a covalent radius, so the missing ionic line
    // is what stops the request.
    EXPECT_EQ(messageOf(composition({{"Mg2+", 1}, {"Cl-", 2}})), "The requested ion Mg2+ has no line in IONIC_RADIUS.");
    // K+ has no coordination list and so needs both radius lines, which it has; Cl- with covalent
    // number 0 needs only its ionic line.
    EXPECT_EQ(messageOf(composition({{"K+", 1}, {"Cl-", 1}})), "accepted");
}

TEST_F(AtomicEnvironmentConstraintAssignerTest, IonWithoutCoordinationListsIsUnconstrainedWithItsRadii) {
    load("&COVALENT_RADIUS\nNa+ 1.6 1.7\n&IONIC_RADIUS\nNa+ 0.97 1.07 1.0\n");
    const auto combinations = assigner.assign(composition({{"Na+", 3}}));
    ASSERT_EQ(combinations.size(), 1u);
    // Both names refer into the combinations vector, so it has to stay alive as a variable until
    // the last expectation below.
    const auto& [species, count] = *combinations.front().begin();
    EXPECT_EQ(count, 3);
    // With neither list there is a single option, and -1 in both places marks the numbers as
    // unconstrained. This differs from 0, which rules the bond type out.
    EXPECT_EQ(numbersOf(combinations, "Na+"), (std::vector<Pair>{{-1, -1}}));
    EXPECT_NEAR(species.covalentRadius.getMinimum(), 1.6 * bohrPerAngstrom, 1e-12);
    EXPECT_NEAR(species.covalentRadius.getMaximum(), 1.7 * bohrPerAngstrom, 1e-12);
    EXPECT_NEAR(species.ionicRadius.getMinimum(), 0.97 * bohrPerAngstrom, 1e-12);
    EXPECT_NEAR(species.ionicRadius.getMaximum(), 1.07 * bohrPerAngstrom, 1e-12);
    // The third number of an ionic line is the repulsion radius, kept apart from the minimum and
    // maximum in the first two.
    EXPECT_NEAR(species.ionicRepulsionRadius.get(), 1.0 * bohrPerAngstrom, 1e-12);
}

TEST_F(AtomicEnvironmentConstraintAssignerTest, CovalentOnlyIonKeepsAnUnboundedIonicRadius) {
    // A neutral ion bonds only covalently: its ionic radius stays unbounded and its repulsion radius 0.
    load("&COVALENT_RADIUS\nSi0+ 1.1 1.2\n");
    const auto combinations = assigner.assign(composition({{"Si0+", 2}}));
    ASSERT_EQ(combinations.size(), 1u);
    const auto& species = combinations.front().begin()->first;
    EXPECT_EQ(species.ionicRadius.getMinimum(), 0.0);
    // The largest double stands for "no upper bound", so the comparison is exact and no unit
    // conversion may touch the value.
    EXPECT_EQ(species.ionicRadius.getMaximum(), std::numeric_limits<double>::max());
    EXPECT_EQ(species.ionicRepulsionRadius.get(), 0.0);
}

TEST_F(AtomicEnvironmentConstraintAssignerTest, OptionsPairCovalentOuterWithIonicInnerInTableOrder) {
    load(
        "&COVALENT_RADIUS\nTi4+ 1.3 1.4\nO2- 0.6 0.7\nSr2+ 1.9 2.0\n&IONIC_RADIUS\nTi4+ 0.6 0.7 0.6\n"
        "O2- 1.3 1.4 1.35\nSr2+ 1.4 1.5 1.4\n"
        "&FEASIBLE_COVALENT_COORDINATION_NUMBERS\nTi4+ 6 4\nSr2+\n"
        "&FEASIBLE_IONIC_COORDINATION_NUMBERS\nTi4+ 6 8 12\nO2- 2 6 6\n");
    // Calling initialize alone leaves the options of each ion open to inspection before they are
    // multiplied into combinations.
    assigner.initialize(composition({{"Ti4+", 1}, {"O2-", 2}, {"Sr2+", 1}}));
    const auto& options = assigner.getOptions();
    std::vector<Pair> titanium;
    for (const auto& species : options.at(IonicAtomicNumber("Ti4+"))) {
        titanium.emplace_back(species.coordinationNumberConstraint.getCovalentCoordinationNumber(),
                              species.coordinationNumberConstraint.getIonicCoordinationNumber());
    }
    // Two covalent numbers times three ionic ones give six options. The covalent number changes
    // slowest, and both follow the order of the table line (6 before 4), not numeric order.
    EXPECT_EQ(titanium, (std::vector<Pair>{{6, 6}, {6, 8}, {6, 12}, {4, 6}, {4, 8}, {4, 12}}));
    // Only an ionic list (duplicates kept); an empty covalent line counts as no list.
    EXPECT_EQ(options.at(IonicAtomicNumber("O2-")).size(), 3u);
    EXPECT_EQ(options.at(IonicAtomicNumber("O2-")).back().coordinationNumberConstraint.getCovalentCoordinationNumber(),
              -1);
    // Sr2+ has a covalent line without numbers and no ionic line at all, so it is left with one
    // option, like an ion without lists.
    EXPECT_EQ(options.at(IonicAtomicNumber("Sr2+")).size(), 1u);

    // The K+ entry is put in beforehand to show that getIonicAtomicNumbers replaces the content of
    // the map: afterwards only the requested ions are left, each at position 0.
    std::map<IonicAtomicNumber, std::size_t> positions{{IonicAtomicNumber("K+"), 5}};
    assigner.getIonicAtomicNumbers(positions);
    EXPECT_EQ(positions,
              (std::map<IonicAtomicNumber, std::size_t>{
                  {IonicAtomicNumber("O2-"), 0}, {IonicAtomicNumber("Ti4+"), 0}, {IonicAtomicNumber("Sr2+"), 0}}));
}

TEST_F(AtomicEnvironmentConstraintAssignerTest, CombinationsRunLikeAnOdometerWithTheFirstIonFastest) {
    // O (Z 8) comes before Mg (12) and Al (13): 3 x 2 x 1 combinations.
    load(
        "&COVALENT_RADIUS\n&IONIC_RADIUS\nMg2+ 0.5 0.6 0.5\nAl3+ 0.4 0.5 0.4\nO2- 1.3 1.4 1.3\n"
        "&FEASIBLE_COVALENT_COORDINATION_NUMBERS\nMg2+ 0\nAl3+ 0\nO2- 0\n"
        "&FEASIBLE_IONIC_COORDINATION_NUMBERS\nO2- 2 3 4\nMg2+ 4 6\nAl3+ 6\n");
    const auto combinations = assigner.assign(composition({{"Mg2+", 1}, {"Al3+", 2}, {"O2-", 4}}));
    ASSERT_EQ(combinations.size(), 6u);
    // The odometer steps before each combination is stored, so the first one already holds the
    // second option, 3. When O2- wraps back to 2, Mg2+ advances in the same step: the third
    // combination is O2- 2 with Mg2+ 6. The last step wraps both, so the first options, 2 and 4,
    // come at the very end.
    EXPECT_EQ(numbersOf(combinations, "O2-"), (std::vector<Pair>{{0, 3}, {0, 4}, {0, 2}, {0, 3}, {0, 4}, {0, 2}}));
    EXPECT_EQ(numbersOf(combinations, "Mg2+"), (std::vector<Pair>{{0, 4}, {0, 4}, {0, 6}, {0, 6}, {0, 6}, {0, 4}}));
    EXPECT_EQ(numbersOf(combinations, "Al3+"), std::vector<Pair>(6, Pair{0, 6}));
    for (const SpeciesComposition& combination : combinations) {
        // The text shows ions and counts but no coordination numbers, so all six combinations read
        // the same, with the ions in order of atomic number.
        EXPECT_EQ(combination.toString(), "O2-_4_Mg2+_1_Al3+_2");
    }
}

// The count from the tables' lists is the number of combinations assign builds: both lists, one list, none.
TEST_F(AtomicEnvironmentConstraintAssignerTest, CombinationsAreCountedWithoutBuildingThem) {
    // By the pairing of both lists Mg2+ has 2 x 3 = 6 options; O2- has 4, Al3+ 1, Si0+ 3 from its
    // covalent list alone, and C0+ 1 without a list. The requests below therefore make 6 x 1 x 4 =
    // 24, 3 x 4 = 12, 3 x 1 = 3 and 1 combinations.
    load(
        "&COVALENT_RADIUS\nSi0+ 1.0 1.2\nMg2+ 1.3 1.4\nC0+ 0.7 0.8\n&IONIC_RADIUS\nMg2+ 0.5 0.6 0.5\nAl3+ 0.4 0.5 0.4\n"
        "O2- 1.3 1.4 1.3\n&FEASIBLE_COVALENT_COORDINATION_NUMBERS\nSi0+ 4 6 3\nMg2+ 0 2\nAl3+ 0\nO2- 0\n"
        "&FEASIBLE_IONIC_COORDINATION_NUMBERS\nO2- 2 3 4 6\nMg2+ 4 6 8\nAl3+ 6\n");
    for (const IonicComposition& requested :
         {composition({{"Mg2+", 1}, {"Al3+", 2}, {"O2-", 4}}), composition({{"Si0+", 1}, {"O2-", 2}}),
          composition({{"Si0+", 1}, {"C0+", 1}}), composition({{"Al3+", 1}})}) {
        // One assigner serves all four requests, so each assign must also discard the options of
        // the request before it. The count is static and depends only on the tables and the
        // request.
        EXPECT_EQ(AtomicEnvironmentConstraintAssigner::countCombinations(requested), assigner.assign(requested).size())
            << requested.toString();
    }
}

}  // namespace
