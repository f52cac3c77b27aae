// Definitions of super chemical elements: reading, membership and candidate lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/ConstraintTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/IonicAtomicNumberAnalyzer.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace {

using namespace ConstraintTest;
using RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::IonicAtomicNumberConstraints;
using RoviVuzarod::Generic::IonicAtomicNumber;

std::string block(const std::string& feasible, const std::string& infeasible = "") {
    return "&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\n" + feasible +
           "&CRYSTAL_EXTRACTION_INFEASIBLE_CHEMICAL_ELEMENTS\n" + infeasible + "&END\n";
}

// Symbols of an ion's candidate list joined by blanks.
std::string candidates(const IonicAtomicNumberAnalyzer& analyzer, const char* ion) {
    std::string text;
    for (const auto& symbol : analyzer.getSuperAtomicSymbols(IonicAtomicNumber(ion))) {
        text += (text.empty() ? "" : " ") + symbol.getText();
    }
    return text;
}

TEST(IonicAtomicNumberAnalyzerTest, MembershipByElementIonChargeAndCategory) {
    struct Case {
        const char* feasible;
        const char* infeasible;
        std::vector<std::pair<const char*, bool>> ions;  // ion, admitted by M
    };
    const Case cases[] = {
        // Lines of one symbol accumulate: elements, then every ion of charge 2+.
        {"M Fe Co Ni\nM 2+\n", "", {{"Fe3+", true}, {"Ni0+", true}, {"Mg2+", true}, {"Mg+", false}, {"Cu+", false}}},
        // Exclusions win over "Any", whatever their kind.
        {"M Any\n", "M O2- Halogen\n", {{"O2-", false}, {"O-", true}, {"Cl-", false}, {"I5+", false}, {"Na+", true}}},
        // An exclusion alone admits nothing.
        {"", "M Fe\n", {{"Fe2+", false}, {"Na+", false}}},
        // Inclusions are alternatives.
        {"M transition_element 3+\n", "", {{"Fe2+", true}, {"Al3+", true}, {"Na+", false}}},
        {"M Metal\n", "", {{"K+", true}, {"Pb2+", true}, {"La3+", true}, {"Po2+", false}, {"H+", false}}},
        {"M Main_group_element\n", "", {{"Na+", true}, {"S2-", true}, {"H-", false}, {"Fe2+", false}}},
        // 0+ is the oxidation state zero; the charge of a bare element symbol is zero as well.
        {"M 0+\n", "", {{"Fe0+", true}, {"Fe2+", false}}},
        // Unknown words and sign-less element-digit tokens are ignored.
        {"M METAL Fe3 xyz O2-\n", "", {{"Fe3+", false}, {"Fe0+", false}, {"O2-", true}}},
        // Deuterium and tritium name hydrogen.
        {"M D\n", "", {{"H+", true}}},
    };
    for (const Case& c : cases) {
        IonicAtomicNumberAnalyzer analyzer;
        analyzer.initialize(parameters(block(c.feasible, c.infeasible)));
        for (const auto& [ion, admitted] : c.ions) {
            EXPECT_EQ(candidates(analyzer, ion), admitted ? "M" : "") << c.feasible << "|" << c.infeasible << ion;
        }
    }
}

TEST(IonicAtomicNumberAnalyzerTest, CandidateListsFollowSymbolOrder) {
    IonicAtomicNumberAnalyzer analyzer;
    analyzer.initialize(parameters(block("B Any\nA O2-\nAB 2-\nOnlySymbol\n")));
    EXPECT_EQ(candidates(analyzer, "O2-"), "A AB B");
    EXPECT_EQ(candidates(analyzer, "Na+"), "B");
    // A line holding only a symbol defines nothing.
    EXPECT_EQ(analyzer.getDefinitions().size(), 3u);

    IonicAtomicNumberAnalyzer empty;
    empty.initialize(parameters("&OTHER\nM Fe\n"));
    EXPECT_TRUE(empty.getDefinitions().empty());
    EXPECT_EQ(candidates(empty, "Fe2+"), "");

    // A second initialisation starts afresh.
    analyzer.initialize(parameters(block("C Fe\n")));
    EXPECT_EQ(candidates(analyzer, "O2-"), "");
    EXPECT_EQ(candidates(analyzer, "Fe3+"), "C");
}

// Definitions collected from both blocks: rutile's Ti4+ is a transition-metal cation unless 4+ is excluded.
TEST(IonicAtomicNumberAnalyzerTest, AcceptsAndRejectsTheIonsOfRutile) {
    const VoronoiCrystalStructure rutile = loadBonded("libavogadro-data_TiO2-Rutile.cif");
    const auto accepted = seed(rutile, block("TM Transition_element\nX Chalcogen\n"));
    EXPECT_EQ(candidatesByElement(rutile, accepted),
              (std::map<std::string, std::vector<std::string>>{{"Ti", {"TM"}}, {"O", {"X"}}}));
    const auto rejected = seed(rutile, block("TM Transition_element\nX Chalcogen\n", "TM 4+\n"));
    EXPECT_EQ(candidatesByElement(rutile, rejected),
              (std::map<std::string, std::vector<std::string>>{{"Ti", {""}}, {"O", {"X"}}}));
}

// An ion-shaped token whose letters name no element ends the reading, in either block.
TEST(IonicAtomicNumberAnalyzerTest, UnknownElementInIonTokenIsRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {block("M Xy2+\n"), "Element symbol is out of definitions."},
        {block("M Fe\n", "M Metal3+\n"), "Element symbol is out of definitions."},
        {block("M Qq-\n"), "Element symbol is out of definitions."},
        {block("M Fe99999+\n"), "Argument value is too large."},
        {block("M +99999\n"), "Argument value is too large."},
    };
    for (const auto& [text, message] : cases) {
        IonicAtomicNumberAnalyzer analyzer;
        try {
            analyzer.initialize(parameters(text));
            ADD_FAILURE() << "no exception for " << text;
        } catch (const System::ExceptionServices::ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.getMessage(), message) << text;
        }
    }
}

TEST(IonicAtomicNumberConstraintsTest, MoveLeavesTheSourceEmpty) {
    IonicAtomicNumberConstraints source;
    source.getFeasibleAtomicNumbers().insert(RoviVuzarod::Generic::AtomicNumber(26));
    source.getInfeasibleOxidationStates().insert(RoviVuzarod::Generic::OxidationState(2));
    const IonicAtomicNumberConstraints copy(source);
    EXPECT_TRUE(copy.isFeasibleIonicAtomicNumber(IonicAtomicNumber("Fe3+")));
    EXPECT_FALSE(copy.isFeasibleIonicAtomicNumber(IonicAtomicNumber("Fe2+")));
    IonicAtomicNumberConstraints moved(std::move(source));
    EXPECT_TRUE(moved.isFeasibleIonicAtomicNumber(IonicAtomicNumber("Fe3+")));
    EXPECT_TRUE(source.getFeasibleAtomicNumbers().empty());      // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(source.getInfeasibleOxidationStates().empty());  // NOLINT(bugprone-use-after-move)
}

}  // namespace
