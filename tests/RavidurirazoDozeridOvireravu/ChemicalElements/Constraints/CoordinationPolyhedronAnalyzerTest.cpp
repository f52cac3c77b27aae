// Coordination polyhedron rules: reading, the coordination test and the in-place narrowing passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/ConstraintTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/CoordinationPolyhedronAnalyzer.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace {

using namespace ConstraintTest;
using RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::CoordinationPolyhedronAnalyzer;
using RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::CoordinationPolyhedronConstraints;
using RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::SuperChemicalComposition;
using RavidurirazoDozeridOvireravu::StructureModel::LatticeTranslation;
using RavidurirazoDozeridOvireravu::StructureModel::TranslatedAtomIndex;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::InvalidOperationException;
using ElementLists = std::map<std::string, std::vector<std::string>>;

const std::string cations = "&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\n";

std::string feasibleBlock(const std::string& lines) {
    return "&CRYSTAL_EXTRACTION_FEASIBLE_COORDINATION_COMPOSITIONS\n" + lines + "&END\n";
}

SuperChemicalComposition composition(std::initializer_list<std::pair<const char*, int>> entries) {
    SuperChemicalComposition c;
    for (const auto& [symbol, count] : entries) c.add(SuperAtomicSymbol(symbol), count);
    return c;
}

// Runs the coordination stage on seeded candidates and returns the lists per element.
ElementLists narrow(const VoronoiCrystalStructure& structure, const std::string& definitions,
                    const std::string& rules) {
    CoordinationPolyhedronAnalyzer analyzer;
    analyzer.initialize(parameters(rules));
    SuperAtomicSymbolDictionary dictionary = seed(structure, definitions);
    analyzer.updateSuperChemicalElements(structure, dictionary);
    return candidatesByElement(structure, dictionary);
}

TEST(CoordinationPolyhedronAnalyzerTest, ReadsNumbersAndCompositionsIntoTheirBlocksSets) {
    CoordinationPolyhedronAnalyzer analyzer;
    analyzer.initialize(parameters(feasibleBlock("M 4 6 X4 X2Y4\nM O2O3 4a X-2 2X 0X 0\nN\nP 4a X-2\n") +
                                   "&CRYSTAL_EXTRACTION_INFEASIBLE_COORDINATION_COMPOSITIONS\nM 8 Y8\n"
                                   "&CRYSTAL_EXTRACTION_FEASIBLE_IONIC_COORDINATION_COMPOSITIONS\nI 3 X3\n"
                                   "&CRYSTAL_EXTRACTION_INFEASIBLE_COVALENT_COORDINATION_COMPOSITIONS\nI 2 X2\n"));
    const auto& rules = analyzer.getDictionary();
    ASSERT_EQ(rules.size(), 2u);  // N has no further token, P none of either shape
    const CoordinationPolyhedronConstraints& m = rules.at(SuperAtomicSymbol("M"));
    EXPECT_EQ(m.getFeasibleCoordinationNumbers(), (std::set<std::uint16_t>{0, 4, 6}));
    EXPECT_EQ(m.getFeasibleCoordinationCompositions(),
              (CoordinationPolyhedronConstraints::CompositionSet{
                  composition({{"X", 4}}), composition({{"X", 2}, {"Y", 4}}), composition({{"O", 5}})}));
    EXPECT_EQ(m.getInfeasibleCoordinationNumbers(), (std::set<std::uint16_t>{8}));
    EXPECT_EQ(m.getInfeasibleCoordinationCompositions().size(), 1u);
    const CoordinationPolyhedronConstraints& i = rules.at(SuperAtomicSymbol("I"));
    EXPECT_EQ(i.getFeasibleIonicCoordinationNumbers(), (std::set<std::uint16_t>{3}));
    EXPECT_EQ(i.getInfeasibleCovalentCoordinationCompositions().size(), 1u);
    EXPECT_TRUE(i.getFeasibleCoordinationNumbers().empty());
    EXPECT_TRUE(i.getFeasibleCoordinationCompositions().empty());
}

TEST(CoordinationPolyhedronAnalyzerTest, ZeroOrOversizedCountIsRefusedInEveryBlock) {
    for (const char* name :
         {"FEASIBLE_COORDINATION_COMPOSITIONS", "FEASIBLE_COVALENT_COORDINATION_COMPOSITIONS",
          "FEASIBLE_IONIC_COORDINATION_COMPOSITIONS", "INFEASIBLE_COORDINATION_COMPOSITIONS",
          "INFEASIBLE_COVALENT_COORDINATION_COMPOSITIONS", "INFEASIBLE_IONIC_COORDINATION_COMPOSITIONS"}) {
        CoordinationPolyhedronAnalyzer analyzer;
        try {
            analyzer.initialize(parameters(std::string("&CRYSTAL_EXTRACTION_") + name + "\nM 4 X2Y0\n"));
            ADD_FAILURE() << name;
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.getClassName(), "") << name;
            EXPECT_EQ(e.getMethodName(),
                      "RavidurirazoDozeridOvireravu::CrystalOptimality::CrystalOptimalityDictionary::"
                      "parseFeasibleCompositions");
            EXPECT_EQ(e.getMessage(), "There is a zero composition.");
        }
    }
    // A number beyond 16 bits would wrap to a small one (65540 -> 4): refused instead.
    EXPECT_THROW(CoordinationPolyhedronAnalyzer::parseCoordinationNumbers({"M", "65540"}), ArgumentOutOfRangeException);
    EXPECT_THROW(CoordinationPolyhedronAnalyzer::parseFeasibleCompositions({"M", "X65540"}),
                 ArgumentOutOfRangeException);
    EXPECT_EQ(CoordinationPolyhedronAnalyzer::parseCoordinationNumbers({"M", "65535"}),
              (std::vector<std::uint16_t>{65535}));
}

// The tally against listed compositions, for a neighbour list given directly.
TEST(CoordinationPolyhedronConstraintsTest, TalliesCandidatesOfNeighbours) {
    CoordinationPolyhedronConstraints rules;
    rules.getFeasibleCoordinationCompositions() = {composition({{"X", 4}}), composition({{"X", 2}, {"Y", 4}})};
    const auto row = [](std::initializer_list<int> indices) {
        std::vector<TranslatedAtomIndex> list;
        for (const int i : indices) list.emplace_back(static_cast<std::uint16_t>(i), LatticeTranslation());
        return list;
    };
    SuperAtomicSymbolDictionary dictionary{
        {0, symbols({"X"})},     {1, symbols({"Y"})}, {2, symbols({"X", "Y"})}, {3, symbols({"Z"})}, {4, {}},
        {5, symbols({"X", "Z"})}};
    struct Case {
        std::vector<TranslatedAtomIndex> neighbours;
        bool feasible;
    };
    const Case cases[] = {
        {row({0, 0, 0, 1}), false},       // X4 fails on the Y, X2Y4 tallies X3 Y1
        {row({0, 0, 0, 0}), true},        // X4
        {row({0, 0, 1, 1, 1, 1}), true},  // X2Y4
        {row({2, 2, 1, 1}), true},        // a neighbour carrying X and Y adds to both: X2 Y4
        {row({0, 0, 0, 3}), false},       // a neighbour with no symbol of C spoils it
        {row({0, 0, 0, 0, 4}), false},    // so does one without candidates
        {row({5, 5, 5, 5}), true},        // Z of a neighbour is ignored when X is there
        {row({}), false},                 // an empty tally matches neither
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(rules.isFeasibleSuperCoordinationComposition(cases[k].neighbours, dictionary), cases[k].feasible)
            << "case " << k;
    }
    EXPECT_FALSE(rules.isInfeasibleSuperCoordinationComposition(row({0, 0, 0, 0}), dictionary));  // none listed
    EXPECT_TRUE(CoordinationPolyhedronConstraints().isFeasibleSuperCoordinationComposition(row({}), dictionary));
    try {
        rules.isFeasibleSuperCoordinationComposition(row({0, 9}), dictionary);
        ADD_FAILURE();
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.getMethodName(), "isFeasibleSuperCoordinationComposition");
        EXPECT_EQ(e.getMessage(),
                  "There are iout-of-range coordination indices in the argument super atomic symbol disctionary.");
    }
    // Without listed compositions the dictionary is not consulted.
    EXPECT_TRUE(CoordinationPolyhedronConstraints().isFeasibleSuperCoordinationComposition(row({9}), dictionary));
}

// Tallies are 64-bit: 65600 neighbours never pass as 64 (65600 = 65536 + 64).
TEST(CoordinationPolyhedronConstraintsTest, LargeNeighbourCountsDoNotWrap) {
    std::vector<TranslatedAtomIndex> neighbours;
    for (int k = 0; k < 65600; ++k) {
        neighbours.emplace_back(
            0, LatticeTranslation(static_cast<std::int16_t>(k % 256), static_cast<std::int16_t>(k / 256), 0));
    }
    const SuperAtomicSymbolDictionary dictionary{{0, symbols({"X"})}};
    CoordinationPolyhedronConstraints rules;
    rules.getFeasibleCoordinationCompositions() = {composition({{"X", 64}})};
    EXPECT_FALSE(rules.isFeasibleSuperCoordinationComposition(neighbours, dictionary));

    // The same count as a coordination number of a (fictitious) atom bonded to 65600 images of another.
    VoronoiCrystalStructure structure = VoronoiTest::makeStructure(
        VoronoiTest::latticeFromParameters(3, 3, 3, 90, 90, 90), {{"Na+", {0, 0, 0}}, {"Cl-", {0.5, 0.5, 0.5}}});
    for (const auto& n : neighbours) {
        structure.getAtoms()[0].getTranslatedOppositelyChargedNeighbours().insert(
            TranslatedAtomIndex(1, n.translation));
    }
    const SuperAtomicSymbolDictionary pair{{0, symbols({"M"})}, {1, symbols({"X"})}};
    CoordinationPolyhedronConstraints byNumber;
    byNumber.getFeasibleCoordinationNumbers() = {64};
    EXPECT_FALSE(byNumber.isFeasibleCoordination(0, structure, pair));
    byNumber.getFeasibleCoordinationNumbers().clear();
    byNumber.getInfeasibleCoordinationNumbers() = {64};
    EXPECT_TRUE(byNumber.isFeasibleCoordination(0, structure, pair));
}

// Real crystals: spinel keeps tetrahedral Mg and octahedral Al; a rule demanding octahedral Mg drops it.
TEST(CoordinationPolyhedronAnalyzerTest, SpinelAcceptedByItsOwnPolyhedraAndRejectedByOthers) {
    const VoronoiCrystalStructure spinel = loadBonded("literature_spinel.cif");
    const std::string definitions = cations + "T Mg\nB Al\nX O\n";
    EXPECT_EQ(narrow(spinel, definitions, feasibleBlock("T 4 X4\nB 6 X6\nX 4 T1B3\n")),
              (ElementLists{{"Mg", {"T"}}, {"Al", {"B"}}, {"O", {"X"}}}));
    // Mg has four neighbours, not six, and loses T; each O then has a neighbour with neither T nor B and
    // loses X; in the next pass each Al has neighbours without X and loses B.
    EXPECT_EQ(narrow(spinel, definitions, feasibleBlock("T 6\nB 6 X6\nX 4 T1B3\n")),
              (ElementLists{{"Mg", {""}}, {"Al", {""}}, {"O", {""}}}));
    // An infeasible number wins over the feasible ones.
    EXPECT_EQ(narrow(spinel, definitions,
                     feasibleBlock("B 6 X6\n") + "&CRYSTAL_EXTRACTION_INFEASIBLE_COORDINATION_COMPOSITIONS\nB 6\n"),
              (ElementLists{{"Mg", {"T"}}, {"Al", {""}}, {"O", {"X"}}}));
    // Rules in the covalent and ionic blocks decide nothing.
    EXPECT_EQ(narrow(spinel, definitions,
                     "&CRYSTAL_EXTRACTION_FEASIBLE_IONIC_COORDINATION_COMPOSITIONS\nT 6 X6\n"
                     "&CRYSTAL_EXTRACTION_INFEASIBLE_COVALENT_COORDINATION_COMPOSITIONS\nB 6\n"),
              (ElementLists{{"Mg", {"T"}}, {"Al", {"B"}}, {"O", {"X"}}}));
}

// Primitive rock salt: all six Cl neighbours of Na are images of the one Cl atom and count six times.
TEST(CoordinationPolyhedronAnalyzerTest, ImagesOfOneAtomCountOncePerTranslation) {
    const VoronoiCrystalStructure rockSalt = primitiveRockSalt();
    ASSERT_EQ(rockSalt.getAtoms()[0].getNeighbours().size(), 6u);
    const std::string definitions = cations + "A Na\nX Cl\nY Cl\n";
    EXPECT_EQ(narrow(rockSalt, definitions, feasibleBlock("A 6 X6\n")), (ElementLists{{"Na", {"A"}}, {"Cl", {"X Y"}}}));
    EXPECT_EQ(narrow(rockSalt, definitions, feasibleBlock("A X1\n")), (ElementLists{{"Na", {""}}, {"Cl", {"X Y"}}}));
    // A neighbour carrying two listed symbols adds to both.
    EXPECT_EQ(narrow(rockSalt, definitions, feasibleBlock("A X6Y6\n")), (ElementLists{{"Na", {"A"}}, {"Cl", {"X Y"}}}));
}

// Atoms are narrowed in place in index order: what a later atom loses is seen by earlier atoms only in
// the next pass. Na (0) keeps A in pass 1 because Cl (1) still carries X; Cl loses X; pass 2 drops A.
TEST(CoordinationPolyhedronAnalyzerTest, NarrowsInPlaceInIndexOrder) {
    const VoronoiCrystalStructure rockSalt = primitiveRockSalt();
    const std::string definitions = cations + "A Na\nX Cl\nY Cl\n";
    CoordinationPolyhedronAnalyzer analyzer;
    analyzer.initialize(parameters(feasibleBlock("A X6\nX 4\n")));
    SuperAtomicSymbolDictionary dictionary = seed(rockSalt, definitions);
    EXPECT_FALSE(analyzer.updateAtomSuperChemicalElements(0, rockSalt, dictionary));
    EXPECT_TRUE(analyzer.updateAtomSuperChemicalElements(1, rockSalt, dictionary));
    EXPECT_EQ(dictionary.at(1), symbols({"Y"}));
    EXPECT_TRUE(analyzer.updateAtomSuperChemicalElements(0, rockSalt, dictionary));
    EXPECT_TRUE(dictionary.at(0).empty());

    // Two changing passes: a limit of 2 is reached.
    dictionary = seed(rockSalt, definitions);
    analyzer.setPassLimit(2);
    EXPECT_THROW(analyzer.updateSuperChemicalElements(rockSalt, dictionary), InvalidOperationException);
    // With Cl first the same rules settle in one changing pass.
    VoronoiCrystalStructure swapped = VoronoiTest::makeStructure(rockSalt.getUnitCell().getLatticeMatrix(),
                                                                 {{"Cl-", {0.5, 0.5, 0.5}}, {"Na+", {0, 0, 0}}});
    swapped.identifyOppositelyChargedNeighbours();
    dictionary = seed(swapped, definitions);
    analyzer.updateSuperChemicalElements(swapped, dictionary);
    EXPECT_EQ(candidatesByElement(swapped, dictionary), (ElementLists{{"Na", {""}}, {"Cl", {"Y"}}}));
}

// A chain 0 -> 1 -> ... -> n-1 where each atom sees only the next: the last atom has no neighbour and
// loses P, and one more atom loses it per pass, against the index order.
TEST(CoordinationPolyhedronAnalyzerTest, PassLimitEndsLongCascades) {
    const auto chain = [](std::size_t length) {
        std::vector<VoronoiTest::FractionalAtom> atoms;
        for (std::size_t k = 0; k < length; ++k) {
            atoms.push_back({"Fe0+", VoronoiTest::Vector{0.1 * static_cast<double>(k), 0, 0}});
        }
        VoronoiCrystalStructure structure =
            VoronoiTest::makeStructure(VoronoiTest::latticeFromParameters(30, 31, 32, 80, 95, 100), atoms);
        for (std::size_t k = 0; k + 1 < length; ++k) {
            structure.getAtoms()[k].getLikeChargedNeighbours() = {static_cast<std::uint16_t>(k + 1)};
        }
        return structure;
    };
    CoordinationPolyhedronAnalyzer analyzer;
    analyzer.initialize(parameters(feasibleBlock("P P1\n")));
    const std::string definitions = cations + "P Fe\n";
    // Four changing passes and a quiet fifth.
    const VoronoiCrystalStructure four = chain(4);
    SuperAtomicSymbolDictionary dictionary = seed(four, definitions);
    analyzer.updateSuperChemicalElements(four, dictionary);
    EXPECT_EQ(candidatesByElement(four, dictionary), (ElementLists{{"Fe", {""}}}));
    // Five changing passes end in the exception, although a sixth would change nothing.
    const VoronoiCrystalStructure five = chain(5);
    dictionary = seed(five, definitions);
    try {
        analyzer.updateSuperChemicalElements(five, dictionary);
        ADD_FAILURE();
    } catch (const InvalidOperationException& e) {
        EXPECT_NE(e.getClassName().find("CoordinationPolyhedronAnalyzer"), std::string::npos);
        EXPECT_EQ(e.getMethodName(), "updateSuperChemicalElements");
        EXPECT_EQ(e.getMessage(), "Could not update super chemical elements.");
    }
    // A limit of 0 throws before the first pass, even without atoms; 5 does nothing without atoms.
    SuperAtomicSymbolDictionary empty;
    EXPECT_NO_THROW(analyzer.updateSuperChemicalElements(VoronoiCrystalStructure(), empty));
    analyzer.setPassLimit(0);
    EXPECT_THROW(analyzer.updateSuperChemicalElements(VoronoiCrystalStructure(), empty), InvalidOperationException);
    EXPECT_EQ(CoordinationPolyhedronAnalyzer().getPassLimit(), 5);
}

// An atom without neighbours: n = 0 and an empty tally.
TEST(CoordinationPolyhedronAnalyzerTest, AtomWithoutNeighbours) {
    const VoronoiCrystalStructure lone =
        VoronoiTest::makeStructure(VoronoiTest::latticeFromParameters(5, 6, 7, 90, 100, 90), {{"Fe2+", {0, 0, 0}}});
    const std::string definitions = cations + "M Fe\n";
    EXPECT_EQ(narrow(lone, definitions, feasibleBlock("M 0\n")), (ElementLists{{"Fe", {"M"}}}));
    EXPECT_EQ(narrow(lone, definitions, feasibleBlock("M 4\n")), (ElementLists{{"Fe", {""}}}));
    EXPECT_EQ(narrow(lone, definitions, feasibleBlock("M X1\n")), (ElementLists{{"Fe", {""}}}));
    EXPECT_EQ(narrow(lone, definitions, feasibleBlock("N X1\n")), (ElementLists{{"Fe", {"M"}}}));
    try {
        CoordinationPolyhedronConstraints().isFeasibleCoordination(1, lone, SuperAtomicSymbolDictionary{});
        ADD_FAILURE();
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_NE(e.getClassName().find("CoordinationPolyhedronConstraints"), std::string::npos);
        EXPECT_EQ(e.getMethodName(), "isFeasibleCoordination");
        EXPECT_EQ(e.getMessage(), "Argument original atom index is out of range.");
    }
}

}  // namespace
