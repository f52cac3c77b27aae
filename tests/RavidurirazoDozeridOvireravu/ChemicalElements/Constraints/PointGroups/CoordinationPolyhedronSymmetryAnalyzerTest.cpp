// Reading the point-group block and narrowing atoms' candidates by it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/ConstraintTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/PointGroups/CoordinationPolyhedronSymmetryAnalyzer.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace {

using namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups;
using ConstraintTest::parameters;
using ConstraintTest::symbols;
using RavidurirazoDozeridOvireravu::ChemicalElements::SuperAtomicSymbol;
using RavidurirazoDozeridOvireravu::ChemicalElements::SuperAtomicSymbolDictionary;
using RavidurirazoDozeridOvireravu::StructureModel::VoronoiCrystalStructure;

constexpr double bohrPerAngstrom = 1e-10 / 5.29177210903e-11;

std::string block(const std::string& lines) {
    return "&CRYSTAL_EXTRACTION_FEASIBLE_COORDINATION_POLYHEDRON_SYMMETRY\n" + lines + "&END\n";
}

CoordinationPolyhedronSymmetryAnalyzer read(const std::string& lines) {
    CoordinationPolyhedronSymmetryAnalyzer analyzer;
    analyzer.initialize(parameters(block(lines)));
    return analyzer;
}

std::vector<std::string> operationsOf(const CoordinationPolyhedronSymmetryAnalyzer& analyzer, const char* symbol) {
    std::vector<std::string> list;
    for (const auto& operation : analyzer.getDictionary().at(SuperAtomicSymbol(symbol)).getOperations()) {
        list.push_back(operation.getSymbol());
    }
    return list;
}

// The message of the InvalidFileException that reading the lines ends with ("" when none).
std::string readingFailure(const std::string& lines) {
    try {
        read(lines);
    } catch (const System::IO::InvalidFileException& e) {
        EXPECT_EQ(e.getMethodName(), "initialize");
        EXPECT_NE(e.getClassName().find("CoordinationPolyhedronSymmetryAnalyzer"), std::string::npos);
        return e.getMessage();
    }
    return "";
}

TEST(CoordinationPolyhedronSymmetryAnalyzerTest, ReadsOperationsPerSymbolAndOneSharedErrorDistance) {
    const CoordinationPolyhedronSymmetryAnalyzer analyzer = read(
        "M C4 i\n"
        "X m\n"
        "Feasible.Error.Distance 0.1\n"
        "M S6 2/m -1\n"
        "N 2/m -1\n"
        "Y\n"
        "Feasible.Error.Distance 0.1 0.2\n");
    EXPECT_EQ(analyzer.getPassLimit(), 5);
    ASSERT_EQ(analyzer.getDictionary().size(), 2u);  // N names no operation, Y nothing at all
    EXPECT_EQ(operationsOf(analyzer, "M"), (std::vector<std::string>{"C4", "i", "S6"}));
    EXPECT_EQ(operationsOf(analyzer, "X"), (std::vector<std::string>{"m"}));
    for (const auto& [symbol, constraints] : analyzer.getDictionary()) {
        EXPECT_DOUBLE_EQ(constraints.getFeasibleErrorDistance(), 0.1 * bohrPerAngstrom) << symbol.getText();
    }
    // The last readable line wins; without one the default of 0.2 angstrom holds.
    EXPECT_DOUBLE_EQ(read("Feasible.Error.Distance 0.3\nM C2\nFeasible.Error.Distance 2e-3\n")
                         .getDictionary()
                         .begin()
                         ->second.getFeasibleErrorDistance(),
                     0.002 * bohrPerAngstrom);
    EXPECT_DOUBLE_EQ(read("M C2\n").getDictionary().begin()->second.getFeasibleErrorDistance(), 0.2 * bohrPerAngstrom);
    // A second initialisation starts afresh; an absent block defines nothing.
    CoordinationPolyhedronSymmetryAnalyzer again = analyzer;
    again.setPassLimit(0);
    again.initialize(parameters("&OTHER\nM C4\n&END\n"));
    EXPECT_TRUE(again.getDictionary().empty());
    EXPECT_EQ(again.getPassLimit(), 5);
}

TEST(CoordinationPolyhedronSymmetryAnalyzerTest, UnknownSymbolsAndUnreadableDistancesEndTheReading) {
    EXPECT_EQ(readingFailure("M Oh\n"), "Symbol of \"Oh\" is out of definitions.");
    EXPECT_EQ(readingFailure("M C4 C123\n"), "Symbol of \"C123\" is out of definitions.");
    EXPECT_EQ(readingFailure("M 4\n"), "Symbol of \"4\" is out of definitions.");
    // No rotation by 2 pi / 0.
    for (const char* zero : {"C0", "C00", "S0", "S00"}) {
        EXPECT_EQ(readingFailure(std::string("M C2 ") + zero + "\n"),
                  std::string("Symbol of \"") + zero + "\" is out of definitions.");
    }
    for (const char* bad : {"2E-3", "+0.1", "1.2.3", "e", "-", "1e999"}) {
        EXPECT_EQ(readingFailure(std::string("M C2\nFeasible.Error.Distance ") + bad + "\n"),
                  "Could not read Feasible.Error.Distance.")
            << bad;
    }
    // "0,1" splits into two tokens: the line has three and is ignored.
    EXPECT_DOUBLE_EQ(
        read("M C2\nFeasible.Error.Distance 0,1\n").getDictionary().begin()->second.getFeasibleErrorDistance(),
        0.2 * bohrPerAngstrom);
    // A distance not above zero fails only when some symbol has operations.
    for (const char* value : {"0", "-0.1"}) {
        try {
            read(std::string("M C2\nFeasible.Error.Distance ") + value + "\n");
            ADD_FAILURE() << value << " was accepted";
        } catch (const System::ExceptionServices::ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.getMethodName(), "setFeasibleErrorDistance");
            EXPECT_EQ(e.getMessage(), "Argument value is not more than zero.");
        }
        EXPECT_NO_THROW(read(std::string("Feasible.Error.Distance ") + value + "\nN 2/m\n"));
    }
}

// Rutile's Ti octahedron has twofold axes but no fourfold one; perovskite's has both. Only candidates
// with rules are judged, and atoms without rules (O) keep everything.
TEST(CoordinationPolyhedronSymmetryAnalyzerTest, NarrowsCandidatesOfRealCrystals) {
    const CoordinationPolyhedronSymmetryAnalyzer analyzer = read("Four C4\nTwo C2\nOct C4 C3\n");
    const std::string definitions =
        "&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\nFour Ti\nTwo Ti\nOct Ti\nFree Ti O\n&END\n";
    struct Case {
        const char* file;
        std::map<std::string, std::vector<std::string>> expected;
    };
    const Case cases[] = {
        {"libavogadro-data_TiO2-Rutile.cif", {{"Ti", {"Free Two"}}, {"O", {"Free"}}}},
        {"libavogadro-data_SrTiO3-Tausonite.cif", {{"Ti", {"Four Free Oct Two"}}, {"O", {"Free"}}, {"Sr", {""}}}},
    };
    for (const Case& c : cases) {
        const VoronoiCrystalStructure structure = ConstraintTest::loadBonded(c.file);
        SuperAtomicSymbolDictionary dictionary = ConstraintTest::seed(structure, definitions);
        analyzer.updateSuperChemicalElements(structure, dictionary);
        EXPECT_EQ(ConstraintTest::candidatesByElement(structure, dictionary), c.expected) << c.file;
        // The test does not depend on other atoms' candidates: a second run changes nothing.
        const SuperAtomicSymbolDictionary once = dictionary;
        for (std::size_t i = 0; i < structure.getAtoms().size(); ++i) {
            EXPECT_FALSE(
                analyzer.updateAtomSuperChemicalElements(static_cast<std::uint16_t>(i), structure, dictionary));
        }
        EXPECT_EQ(dictionary, once);
    }
    // The primitive rock-salt cell: every neighbour is an image of the other atom.
    const VoronoiCrystalStructure rockSalt = ConstraintTest::primitiveRockSalt();
    SuperAtomicSymbolDictionary dictionary{{0, symbols({"Four", "Five"})}, {1, symbols({"Oct"})}};
    const CoordinationPolyhedronSymmetryAnalyzer withFive = read("Four C4\nFive C5\nOct C4 C3\n");
    EXPECT_TRUE(withFive.updateAtomSuperChemicalElements(0, rockSalt, dictionary));
    EXPECT_FALSE(withFive.updateAtomSuperChemicalElements(1, rockSalt, dictionary));
    EXPECT_EQ(dictionary.at(0), symbols({"Four"}));
    EXPECT_EQ(dictionary.at(1), symbols({"Oct"}));
}

TEST(CoordinationPolyhedronSymmetryAnalyzerTest, PassLimitAndEmptyCases) {
    const VoronoiCrystalStructure rutile = ConstraintTest::loadBonded("libavogadro-data_TiO2-Rutile.cif");
    CoordinationPolyhedronSymmetryAnalyzer analyzer = read("Four C4\n");
    SuperAtomicSymbolDictionary dictionary;
    for (std::uint16_t i = 0; i < rutile.getAtoms().size(); ++i) dictionary[i] = symbols({"Four"});
    // One changing pass and one quiet pass fit in a limit of 2; a limit of 1 ends after the first.
    analyzer.setPassLimit(2);
    SuperAtomicSymbolDictionary narrowed = dictionary;
    EXPECT_NO_THROW(analyzer.updateSuperChemicalElements(rutile, narrowed));
    analyzer.setPassLimit(1);
    narrowed = dictionary;
    try {
        analyzer.updateSuperChemicalElements(rutile, narrowed);
        ADD_FAILURE() << "no exception";
    } catch (const System::ExceptionServices::InvalidOperationException& e) {
        EXPECT_EQ(e.getMethodName(), "updateSuperChemicalElements");
        EXPECT_EQ(e.getMessage(), "Could not update super chemical elements.");
        EXPECT_NE(e.getClassName().find("CoordinationPolyhedronSymmetryAnalyzer"), std::string::npos);
    }
    // A limit of 0 throws before anything, even for a structure without atoms.
    analyzer.setPassLimit(0);
    SuperAtomicSymbolDictionary empty;
    EXPECT_THROW(analyzer.updateSuperChemicalElements(VoronoiCrystalStructure(), empty),
                 System::ExceptionServices::InvalidOperationException);
    analyzer.setPassLimit(5);
    EXPECT_NO_THROW(analyzer.updateSuperChemicalElements(VoronoiCrystalStructure(), empty));
    EXPECT_TRUE(empty.empty());
    // An atom without an entry has nothing to narrow.
    SuperAtomicSymbolDictionary partial{{1, symbols({"Four"})}};
    EXPECT_FALSE(analyzer.updateAtomSuperChemicalElements(0, rutile, partial));
    EXPECT_EQ(partial.size(), 1u);
    // A moved analyzer leaves its source without rules.
    CoordinationPolyhedronSymmetryAnalyzer moved(std::move(analyzer));
    EXPECT_EQ(moved.getDictionary().size(), 1u);
    EXPECT_TRUE(analyzer.getDictionary().empty());  // NOLINT(bugprone-use-after-move)
}

}  // namespace
