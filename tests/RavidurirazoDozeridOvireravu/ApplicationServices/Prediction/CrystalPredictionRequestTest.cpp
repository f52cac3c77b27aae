// Reading of a prediction request: thread checks, request lines, items and the expansion into combinations.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/Prediction/CrystalPredictionRequest.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/RadiusTablesTestSupport.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/TypeName.hpp"
#include "System/IO/InvalidFileException.hpp"
#include "System/IO/ScratchDirectory.hpp"

namespace {

namespace fs = std::filesystem;
using RavidurirazoDozeridOvireravu::ApplicationServices::Prediction::CrystalPredictionRequest;
using RavidurirazoDozeridOvireravu::ChemicalElements::Tables::IonicRadiusTable;
using RoviVuzarod::Generic::IonicAtomicNumber;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::IO::InvalidFileException;

// Errors about a single item carry this whole qualified text as their method name, while errors
// about a request line carry the bare "initialize". The tests compare it exactly, so the text has
// to stay equal to what toChemicalComposition reports.
const std::string itemMethod = "RavidurirazoDozeridOvireravu::Design::CrystalPredictionRequest::toChemicalComposition";

// Radii of NaCl, MgO and the alkali oxide Na2O; Na+ and O2- have three ionic coordination options each.
const std::string tables =
    "&IONIC_RADIUS\nNa+ 0.97 1.07 1.00\nCl- 1.76 1.86 1.80\nO2- 1.35 1.45 1.40\nMg2+ 0.67 0.77 0.70\n"
    "&FEASIBLE_COVALENT_COORDINATION_NUMBERS\nNa+ 0\nCl- 0\nO2- 0\nMg2+ 0\n"
    "&FEASIBLE_IONIC_COORDINATION_NUMBERS\nNa+ 4 6 8\nO2- 4 6 8\nCl- 6\nMg2+ 6\n";

// Every test reads a complete settings text through the request member. The tables that such a
// read fills are shared beyond that object, so replacing the request clears its counts but is no
// way to clear the tables.
class CrystalPredictionRequestTest : public TavrinTest::EmptyRadiusTables<TavrinTest::ScratchDirectory> {
protected:
    // An empty threads text leaves out both thread lines, so the defaults apply. The work folder
    // is the scratch directory of the test.
    std::string settings(const std::string& threads) const {
        return "&CRYSTAL_PREDICTION_COMPUTER_SETTINGS\n" + threads + "Work.Folder.Path \"" + root.string() + "\"\n";
    }
    // The parts are joined without separators, so requests and radii must end with a line break,
    // or the next block header would join their last line. A test can also slip a further block in
    // through the requests argument, as the radius table test does.
    void read(const std::string& requests, const std::string& threads = "", const std::string& radii = tables) {
        request.initialize(System::IO::StreamReader(settings(threads) + "&CRYSTAL_STRUCTURE_PREDICTION\n" + requests +
                                                    radii +
                                                    "&STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS\n"
                                                    "Maximum.Steps.of.Structural.Optimization 100\n"));
    }
    // The message of the exception that reading throws, or "accepted".
    template <typename Exception>
    std::string failureOf(const std::function<void()>& call, const std::string& method) {
        // Only the named exception type is caught; another one leaves the function and fails the
        // test. The method name is checked here, so callers need to compare only the message.
        try {
            call();
        } catch (const Exception& e) {
            EXPECT_EQ(e.getMethodName(), method);
            return e.getMessage();
        }
        return "accepted";
    }
    // Text and count of every entry of the structure counts.
    std::vector<std::pair<std::string, std::uint64_t>> counts() const {
        // An entry reads like "Na1+(6)1 Cl1-(6)1 ": ion, ionic coordination number in brackets,
        // count, and a space after each species, the last included. The covalent number is left
        // out, as it is 0 for every ion in the standard tables above.
        std::vector<std::pair<std::string, std::uint64_t>> result;
        for (const auto& [composition, count] : request.getStructureCounts()) {
            std::string text;
            for (const auto& [species, number] : composition) {
                text += species.ion.toString() + "(" +
                        std::to_string(species.coordinationNumberConstraint.getIonicCoordinationNumber()) + ")" +
                        std::to_string(number) + " ";
            }
            result.emplace_back(text, count);
        }
        return result;
    }

    CrystalPredictionRequest request;
};

// The size check comes before the divisibility check: 4 threads per design out of 2 are reported
// as too many, not as a bad divider. A total of 0 fails the same way against the default of 1 per
// design, and 0 per design counts as no divider, so it must not reach a division. 3 fails because
// 8 / 3 leaves a rest.
TEST_F(CrystalPredictionRequestTest, ThreadCountsAreCheckedBeforeAnythingElse) {
    const struct {
        const char* threads;
        const char* message;
    } cases[] = {
        {"Maximum.Number.of.Total.Threading 8\nMaximum.Number.of.Threading.per.Crystal.Design 2\n", "accepted"},
        {"Maximum.Number.of.Total.Threading 8\nMaximum.Number.of.Threading.per.Crystal.Design 3\n",
         "Maximum.Number.of.Total.Threading is not a common divider of Maximum.Number.of.Threading."},
        {"Maximum.Number.of.Total.Threading 2\nMaximum.Number.of.Threading.per.Crystal.Design 4\n",
         "Maximum.Number.of.Threading.per.Crystal.Design is more than Maximum.Number.of.Total.Threading."},
        {"Maximum.Number.of.Total.Threading 0\n",
         "Maximum.Number.of.Threading.per.Crystal.Design is more than Maximum.Number.of.Total.Threading."},
        {"Maximum.Number.of.Total.Threading 4\nMaximum.Number.of.Threading.per.Crystal.Design 0\n",
         "Maximum.Number.of.Total.Threading is not a common divider of Maximum.Number.of.Threading."},
        // Kept in 16 bits, 65536 would run 0 threads.
        {"Maximum.Number.of.Total.Threading 65536\n", "Maximum.Number.of.Total.Threading is more than 65535."},
        {"Maximum.Number.of.Total.Threading 65535\n", "accepted"},
    };
    // The same request object reads every case in turn, so a refused read must not spoil the next
    // one.
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf<InvalidFileException>([&] { read("Na+_1 Cl-_1 4\n", c.threads); }, "validateThreadings"),
                  c.message)
            << c.threads;
    }
    // These values come from the last case, the largest total accepted. It names no count per
    // design, so 1 is the default and not the 0 of an earlier case.
    EXPECT_EQ(request.getTotalThreadCount(), 65535u);
    EXPECT_EQ(request.getThreadCountPerCrystalDesign(), 1u);
}

// The charge number stands before its sign: "Fe3+" is +3, a bare sign means 1 and no sign means 0.
// 65535 is the largest count that an item may have.
TEST_F(CrystalPredictionRequestTest, ItemsGiveIonAndCount) {
    const struct {
        const char* item;
        int atomicNumber;
        int charge;
        int count;
    } cases[] = {{"Na+_1", 11, 1, 1}, {"Cl-_1", 17, -1, 1}, {"Fe3+_2", 26, 3, 2},
                 {"O2-_3", 8, -2, 3}, {"Si_1", 14, 0, 1},   {"U6+_65535", 92, 6, 65535}};
    for (const auto& c : cases) {
        const auto [ion, count] = CrystalPredictionRequest::toChemicalComposition(c.item);
        EXPECT_EQ(ion.getAtomicNumber().getValue(), c.atomicNumber) << c.item;
        EXPECT_EQ(ion.getOxidationState().getValue(), c.charge) << c.item;
        EXPECT_EQ(count, c.count) << c.item;
    }
}

TEST_F(CrystalPredictionRequestTest, UnreadableItemsAreRefused) {
    const auto item = [this](const char* text) {
        return failureOf<ArgumentOutOfRangeException>([text] { CrystalPredictionRequest::toChemicalComposition(text); },
                                                      itemMethod);
    };
    // The sign stands after the charge number.
    EXPECT_EQ(item("Na+1_1"), "Could not read composition.");
    // A second sign is refused as a whole; the item is not read up to the first sign with the rest
    // dropped.
    EXPECT_EQ(item("Na+-_1"), "Could not read composition.");
    EXPECT_EQ(item("Na+_0"), "There is a zero composition.");
    // Kept in 16 bits, 65536 would be 0.
    EXPECT_EQ(item("Na+_65536"), "Composition is more than 65535.");
    // This number is too long for the integer conversion itself, so std::out_of_range arrives
    // before the check against 65535 can report its own message.
    EXPECT_THROW(CrystalPredictionRequest::toChemicalComposition("Na+_99999999999"), std::out_of_range);
    // The item has a readable form, so the failure comes from a constructor further in, and the
    // method name differs from that of the malformed items above.
    EXPECT_EQ(failureOf<ArgumentOutOfRangeException>([] { CrystalPredictionRequest::toChemicalComposition("Xq+_1"); },
                                                     "constructor"),
              "Element symbol is out of definitions.");
    // 32768 is one more than 32767, the largest signed 16-bit value, and is refused instead of
    // wrapping to a negative charge.
    EXPECT_EQ(failureOf<ArgumentOutOfRangeException>(
                  [] { CrystalPredictionRequest::toChemicalComposition("Fe32768+_1"); }, "constructor"),
              "Argument value is too large.");
}

TEST_F(CrystalPredictionRequestTest, RequestLinesAreCheckedWhole) {
    // In turn: no structure count, a letter after the count, a number before the first item, two
    // items without a space, a space inside an item, and two counts. None may be accepted in part.
    for (const char* line : {"Na+_1 Cl-_1\n", "Na+_1 Cl-_1 4x\n", "4 Na+_1 Cl-_1 4\n", "Na+_1Cl-_1 4\n", "Na+ _1 4\n",
                             "Na+_1 Cl-_1 4 5\n"}) {
        EXPECT_EQ(failureOf<InvalidFileException>([&] { read(line); }, "initialize"),
                  "There is an invalid chemical composition request.")
            << line;
    }
    // Tabs and spaces around the items are allowed, so this line passes the check of its form and
    // fails only when its item is read. That is why the exception type and the method differ from
    // the loop above.
    EXPECT_EQ(failureOf<ArgumentOutOfRangeException>([&] { read("\tNa+1_1 \t5\n"); }, itemMethod),
              "Could not read composition.");
    EXPECT_EQ(failureOf<ArgumentOutOfRangeException>([&] { read("Na+_0 Cl-_1 5\n"); }, itemMethod),
              "There is a zero composition.");
    // 3000000000 exceeds 2147483647, the largest 32-bit int, so the conversion of the structure
    // count throws.
    EXPECT_THROW(read("Na+_1 Cl-_1 3000000000\n"), std::out_of_range);
}

TEST_F(CrystalPredictionRequestTest, EqualRequestsKeepTheFirstLineAndRepeatedIonsAddUp) {
    // The second line names the same composition in another order, so its 50 is dropped and the 10
    // of the first line stays. In the last line Mg2+ and Na+ each occur twice and add up to 2, and
    // the space before its line break does no harm.
    read("Na+_1 Cl-_1 10\nCl-_1 Na+_1 50\nNa+_2 Cl-_2 7\nMg2+_1 Na+_1 Na+_1 Mg2+_1 O2-_3 6 \n");
    // Na+ has three options (4, 6, 8): NaCl's 10 structures give 3 each, Na2Cl2 is another request.
    // Mg2Na2O3 has 3 x 3 combinations, O2- the faster digit: 6 / 9 gives none.
    const auto entries = counts();
    ASSERT_EQ(entries.size(), 3u + 3u + 9u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::uint64_t>{"Na1+(6)1 Cl1-(6)1 ", 3}));
    EXPECT_EQ(entries[1], (std::pair<std::string, std::uint64_t>{"Na1+(8)1 Cl1-(6)1 ", 3}));
    EXPECT_EQ(entries[2], (std::pair<std::string, std::uint64_t>{"Na1+(4)1 Cl1-(6)1 ", 3}));
    // Na2Cl2 shares its 7 structures among three combinations: 7 / 3 rounds down to 2, and the one
    // left over is not handed out.
    EXPECT_EQ(entries[3].second, 2u);
    EXPECT_EQ(entries[6], (std::pair<std::string, std::uint64_t>{"O2-(6)3 Na1+(4)2 Mg2+(6)2 ", 0}));
    EXPECT_EQ(entries[7], (std::pair<std::string, std::uint64_t>{"O2-(8)3 Na1+(4)2 Mg2+(6)2 ", 0}));
    // The last combination is the one with the first options, 4 and 4, since the run starts one
    // step past them.
    EXPECT_EQ(entries[14], (std::pair<std::string, std::uint64_t>{"O2-(4)3 Na1+(4)2 Mg2+(6)2 ", 0}));
}

TEST_F(CrystalPredictionRequestTest, NineCombinationsShareTheStructuresRoundedDown) {
    // Three options for each ion make 3 x 3 = 9 combinations. 20 / 9 rounds down to 2, so 18
    // structures are made in all.
    read("Na+_2 O2-_1 20\n");
    ASSERT_EQ(request.getStructureCounts().size(), 9u);
    for (const auto& [composition, count] : request.getStructureCounts()) {
        EXPECT_EQ(count, 2u);
    }
    // A fresh request keeps the counts of the first reading out of the second.
    request = CrystalPredictionRequest();
    read("Na+_2 O2-_1 5\n");
    // Combinations with a share of 0 stay in the list, so its size still tells how many there are.
    ASSERT_EQ(request.getStructureCounts().size(), 9u);
    for (const auto& [composition, count] : request.getStructureCounts()) {
        EXPECT_EQ(count, 0u);
    }
}

// Six ions with 16 options each make 16,777,216 combinations: refused, naming the line, before any is built.
// Four ions make 65,536 combinations (262,144 species), and five such lines pass the limit together.
TEST_F(CrystalPredictionRequestTest, CombinationsBeyondTheLimitAreRefusedBeforeTheyAreBuilt) {
    const std::string tableText =
        TavrinTest::sixteenIonicOptionTables({"Li+", "Na+", "K+", "Rb+", "Cs+", "F-", "Cl-", "Br-", "I-"});
    const std::string prefix = "The chemical composition request \"";
    // The first case fails alone: 16^6 = 16777216 combinations of 6 ions are 100663296 species. In
    // the second, each line holds 16^4 x 4 = 262144 species, so four lines reach exactly 1048576,
    // which is still allowed, and the fifth is refused. The message then also names the species of
    // the lines before it.
    const struct {
        std::string requests;
        std::string message;
    } cases[] = {
        {"Na+_1 K+_1 Rb+_1 Cl-_1 Br-_1 I-_1 1\n",
         prefix + "Na+_1 K+_1 Rb+_1 Cl-_1 Br-_1 I-_1 1\" has 16777216 combinations of coordination options for its 6 "
                  "ions, 100663296 species in all, more than the 1048576 species a run may hold."},
        {"Li+_1 F-_1 Na+_1 Cl-_1 2\nK+_1 Br-_1 Rb+_1 I-_1 2\nCs+_1 F-_1 Na+_1 Br-_1 2\nLi+_1 Cl-_1 K+_1 I-_1 2\n"
         "Rb+_1 F-_1 Cs+_1 Cl-_1 2\n",
         prefix + "Rb+_1 F-_1 Cs+_1 Cl-_1 2\" has 65536 combinations of coordination options for its 4 ions, 262144 "
                  "species in all; with the 1048576 species of the requests before it that is more than the 1048576 "
                  "species a run may hold."},
    };
    for (const auto& c : cases) {
        request = CrystalPredictionRequest();
        EXPECT_EQ(failureOf<InvalidFileException>([&] { read(c.requests, "", tableText); }, "initialize"), c.message);
        // The four lines that fit leave nothing behind either: a refused reading yields no counts
        // at all.
        EXPECT_TRUE(request.getStructureCounts().empty());
    }
}

TEST_F(CrystalPredictionRequestTest, RequestLinesAreReadBeforeTheRadiusTables) {
    // A bad request line ends the reading before a bad radius line is looked at, and the tables stay empty.
    EXPECT_THROW(read("Na+_1 Cl-_1\n&COVALENT_RADIUS\nNa+ -1 2\n"), InvalidFileException);
    // The standard tables that follow the bad line hold valid ionic radii, so an empty table shows
    // that reading stopped before them.
    EXPECT_TRUE(IonicRadiusTable::getMinimumIonicRadii().empty());
    // An ion without its radius line is refused, naming the ion and the block.
    try {
        // K+ has neither radius line nor any coordination list here, and the message names the
        // ionic block, so for a charged ion that gap is reported ahead of the covalent one.
        read("K+_1 Cl-_1 4\n");
        ADD_FAILURE() << "no exception";
    } catch (const InvalidFileException& e) {
        EXPECT_EQ(e.getMessage(), "The requested ion K1+ has no line in IONIC_RADIUS.");
    }
}

}  // namespace
