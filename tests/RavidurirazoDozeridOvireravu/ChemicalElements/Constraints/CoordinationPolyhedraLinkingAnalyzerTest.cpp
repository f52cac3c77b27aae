// Polyhedra-linking rules: reading, sharing tables of real crystals and the frozen-state narrowing passes.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/ConstraintTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/CoordinationPolyhedraLinkingAnalyzer.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace {

using namespace ConstraintTest;
using RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::CoordinationPolyhedraLinkingAnalyzer;
using RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::CoordinationPolyhedraLinkingConstraints;
using RavidurirazoDozeridOvireravu::StructureModel::LatticeTranslation;
using RavidurirazoDozeridOvireravu::StructureModel::TranslatedAtomIndex;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::InvalidOperationException;
using ElementLists = std::map<std::string, std::vector<std::string>>;
using Composition = CoordinationPolyhedraLinkingAnalyzer::Composition;

// Checks rules on which polyhedra may share a vertex, an edge or a face, and how these rules thin
// out the candidate symbols of each atom. In narrow, seed gives the atoms the symbols their ions
// admit, the analyzer strikes those whose rules the sharing partners break, and
// candidatesByElement sums up the rest. The analyzer repeats its passes until one changes nothing,
// and throws if the pass limit is used up first. Within a step atoms are judged by an unchanged
// copy of the candidates, so their order does not matter.
const std::string perovskiteDefinitions = "&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\nA Sr\nB Ti\nX O\n";

// kind is the part of the block name behind the common prefix. lines must end with a newline, or
// &END would run into the last rule. The closing &END lets blocks be joined with + into one
// parameter text.
std::string rules(const std::string& kind, const std::string& lines) {
    return "&CRYSTAL_EXTRACTION_" + kind + "\n" + lines + "&END\n";
}

// A new analyzer for each call keeps the rules of one case out of the next. The update works on
// dictionary in place, and the result is grouped by element, so atoms of one element that end
// differently show up as several texts.
ElementLists narrow(const VoronoiCrystalStructure& structure, const std::string& definitions, const std::string& text) {
    CoordinationPolyhedraLinkingAnalyzer analyzer;
    analyzer.initialize(parameters(text));
    SuperAtomicSymbolDictionary dictionary = seed(structure, definitions);
    analyzer.updateSuperChemicalElements(structure, dictionary);
    return candidatesByElement(structure, dictionary);
}

// Element texts of a row's partners, sorted.
std::multiset<std::string> partnerElements(const VoronoiCrystalStructure& structure,
                                           const CoordinationPolyhedraLinkingConstraints::SharingRow& row) {
    // A multiset keeps repeats: an atom reached through several translations is several partners,
    // each with the same index and so the same element.
    std::multiset<std::string> elements;
    for (const auto& partner : row) {
        elements.insert(structure.getAtoms()[partner.index].getIon().getAtomicNumber().toElementSymbol().toString());
    }
    return elements;
}

TEST(CoordinationPolyhedraLinkingAnalyzerTest, ReadsCompositionsWithZeroCountsAndSharedElementsOfAnyShape) {
    CoordinationPolyhedraLinkingAnalyzer analyzer;
    // What counts as a token depends on the block. Sharing lines take symbols followed by counts,
    // so X2 and X2Y1 are read while 4 and 2X are passed over. Shared-element lines take each token
    // as a symbol, even 2+ or x-y.
    analyzer.initialize(parameters(rules("FEASIBLE_VERTEX_SHARINGS", "M X2 X2Y1 4 2X\nN 4\n") +
                                   rules("FEASIBLE_EDGE_SHARINGS", "M X0\n") +
                                   rules("INFEASIBLE_FACE_SHARED_CHEMICAL_ELEMENTS", "M Y Z 2+ x-y\nQ\n")));
    const auto& dictionary = analyzer.getDictionary();
    ASSERT_EQ(dictionary.size(), 1u);  // N has no composition, Q no further token
    // The rules of all three blocks meet in one entry, found by their centre symbol M.
    const auto& m = dictionary.at(SuperAtomicSymbol("M"));
    Composition x2;
    x2.add(SuperAtomicSymbol("X"), 2);
    Composition x2y1 = x2;
    x2y1.add(SuperAtomicSymbol("Y"), 1);
    EXPECT_EQ(m.getFeasibleVertexSharingCompositions(), (std::set<Composition>{x2, x2y1}));
    ASSERT_EQ(m.getFeasibleEdgeSharingCompositions().size(), 1u);
    const Composition& x0 = *m.getFeasibleEdgeSharingCompositions().begin();
    // X0 is stored as an entry with count 0, which is why the size is 1. The composition is not
    // empty: it demands that no partner carries X.
    EXPECT_EQ(x0.size(), 1u);
    EXPECT_EQ(x0.getCount(SuperAtomicSymbol("X")), 0);
    // A ban on shared elements leaves the feasible compositions of the same kind empty; the two
    // are stored apart.
    EXPECT_TRUE(m.getFeasibleFaceSharingCompositions().empty());
    EXPECT_EQ(m.getInfeasibleFaceSharedElements(),
              (std::set<SuperAtomicSymbol>{SuperAtomicSymbol("Y"), SuperAtomicSymbol("Z"), SuperAtomicSymbol("2+"),
                                           SuperAtomicSymbol("x-y")}));
}

// Perovskite: the Ti octahedron shares a vertex with each of its six images (an image reached through
// two translations counts twice) and a face with each of the eight Sr cuboctahedra around it.
TEST(CoordinationPolyhedraLinkingAnalyzerTest, SharingTablesOfPerovskiteAndRutile) {
    const VoronoiCrystalStructure perovskite = loadBonded("libavogadro-data_SrTiO3-Tausonite.cif");
    CoordinationPolyhedraLinkingAnalyzer::SharingTable vertex, edge, face;
    // The three tables are outputs. Each has a row per atom, at the atom's index in getAtoms().
    CoordinationPolyhedraLinkingAnalyzer::buildSharingTables(perovskite, vertex, edge, face);
    ASSERT_EQ(vertex.size(), perovskite.getAtoms().size());
    // Ti is searched by its atomic number because the file decides the order of the atoms. The
    // search has no end test, so the crystal must hold a Ti atom.
    std::size_t ti = 0;
    while (perovskite.getAtoms()[ti].getIon().getAtomicNumber().getValue() != 22) ++ti;
    EXPECT_EQ(partnerElements(perovskite, vertex[ti]),
              std::multiset<std::string>({"Ti", "Ti", "Ti", "Ti", "Ti", "Ti"}));
    // A pair is filed under one kind of sharing. Ti and Sr have three O in common, which makes a
    // face, so Sr turns up neither here nor among the vertex partners.
    EXPECT_TRUE(edge[ti].empty());
    EXPECT_EQ(partnerElements(perovskite, face[ti]),
              std::multiset<std::string>({"Sr", "Sr", "Sr", "Sr", "Sr", "Sr", "Sr", "Sr"}));

    // Rutile: each Ti octahedron shares 8 vertices and 2 edges with other Ti octahedra.
    const VoronoiCrystalStructure rutile = loadBonded("libavogadro-data_TiO2-Rutile.cif");
    // The same tables are filled again, and the exact counts below rely on no perovskite partners
    // lingering in the rows.
    CoordinationPolyhedraLinkingAnalyzer::buildSharingTables(rutile, vertex, edge, face);
    for (std::size_t i = 0; i < rutile.getAtoms().size(); ++i) {
        if (rutile.getAtoms()[i].getIon().getAtomicNumber().getValue() != 22) continue;
        EXPECT_EQ(partnerElements(rutile, vertex[i]),
                  std::multiset<std::string>({"Ti", "Ti", "Ti", "Ti", "Ti", "Ti", "Ti", "Ti"}));
        EXPECT_EQ(partnerElements(rutile, edge[i]), std::multiset<std::string>({"Ti", "Ti"}));
        EXPECT_TRUE(face[i].empty());
    }
}

TEST(CoordinationPolyhedraLinkingAnalyzerTest, PerovskiteAndRutileAcceptedAndRejected) {
    const VoronoiCrystalStructure perovskite = loadBonded("libavogadro-data_SrTiO3-Tausonite.cif");
    const ElementLists all{{"Sr", {"A"}}, {"Ti", {"B"}}, {"O", {"X"}}};
    // The empty text stands for atoms that are still in the dictionary but have lost their last
    // symbol. Just Ti can change, as the rules below are all for centre B.
    const ElementLists noB{{"Sr", {"A"}}, {"Ti", {""}}, {"O", {"X"}}};
    struct Case {
        std::string rules;
        ElementLists expected;
    };
    // Partners are tallied by symbol and compared with the listed compositions; one match is
    // enough. The vertex tally of Ti is six B, so B6 fits, and B6A0 fits too because A0 asks for
    // no A. Infeasible lists work the other way round: a single partner with a listed symbol
    // strikes the centre's symbol.
    const Case perovskiteCases[] = {
        {rules("FEASIBLE_VERTEX_SHARINGS", "B B6\n"), all},
        {rules("FEASIBLE_VERTEX_SHARINGS", "B B4\n"), noB},                 // six corner-sharing octahedra, not four
        {rules("FEASIBLE_VERTEX_SHARINGS", "B B4\nB B6A0\n"), all},         // alternatives
        {rules("FEASIBLE_VERTEX_SHARINGS", "B A1\n"), noB},                 // Sr shares no vertex with Ti
        {rules("FEASIBLE_EDGE_SHARINGS", "B B0\n"), all},                   // no edge sharing at all
        {rules("FEASIBLE_EDGE_SHARINGS", "B B1\n"), noB},                   // an empty row has an empty tally
        {rules("INFEASIBLE_FACE_SHARED_CHEMICAL_ELEMENTS", "B A\n"), noB},  // faces shared with Sr
        {rules("INFEASIBLE_VERTEX_SHARED_CHEMICAL_ELEMENTS", "B A\n"), all},
        {rules("FEASIBLE_FACE_SHARINGS", "B A8\n"), all},
    };
    for (const Case& c : perovskiteCases) {
        EXPECT_EQ(narrow(perovskite, perovskiteDefinitions, c.rules), c.expected) << c.rules;
    }
    // Rutile's octahedra share edges: B B0 now rejects them, B B2 accepts.
    const VoronoiCrystalStructure rutile = loadBonded("libavogadro-data_TiO2-Rutile.cif");
    const std::string definitions = "&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\nB Ti\nX O\n";
    // Each Ti has two edge partners that carry B, so its tally is B2 and the demand for none fails
    // for all Ti alike.
    EXPECT_EQ(narrow(rutile, definitions, rules("FEASIBLE_EDGE_SHARINGS", "B B0\n")),
              (ElementLists{{"Ti", {""}}, {"O", {"X"}}}));
    // Rules of different kinds must hold together: two edges and eight vertices shared with B, the
    // numbers found in the sharing tables above.
    EXPECT_EQ(narrow(rutile, definitions,
                     rules("FEASIBLE_EDGE_SHARINGS", "B B2\n") + rules("FEASIBLE_VERTEX_SHARINGS", "B B8\n")),
              (ElementLists{{"Ti", {"B"}}, {"O", {"X"}}}));
}

// Every atom of a step is judged against the state before the step. With Sr first, Sr loses P through its
// face-sharing Sr images; Ti is still judged against Sr carrying P and loses P in the same step.
TEST(CoordinationPolyhedraLinkingAnalyzerTest, StepsJudgeAgainstAFrozenState) {
    const VoronoiCrystalStructure perovskite = perovskiteStrontiumFirst();
    // P admits Sr and Ti alike. No definition names O, so its lists are empty from the start.
    const std::string definitions = "&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\nP Sr Ti\n";
    CoordinationPolyhedraLinkingAnalyzer analyzer;
    analyzer.initialize(parameters(rules("INFEASIBLE_FACE_SHARED_CHEMICAL_ELEMENTS", "P P\n")));
    // The limit must be set after initialize, which puts it back to 5. A second pass would be
    // needed here to find that nothing changes any more.
    analyzer.setPassLimit(1);  // the first pass changes lists, so one pass is too few
    SuperAtomicSymbolDictionary dictionary = seed(perovskite, definitions);
    EXPECT_THROW(analyzer.updateSuperChemicalElements(perovskite, dictionary), InvalidOperationException);

    CoordinationPolyhedraLinkingAnalyzer::SharingTable vertex, edge, face;
    CoordinationPolyhedraLinkingAnalyzer::buildSharingTables(perovskite, vertex, edge, face);
    // What the throwing update left in dictionary is not relied on; the single steps start from
    // new seeds.
    const SuperAtomicSymbolDictionary before = seed(perovskite, definitions);
    // A step reads before and writes after. If both were one dictionary, Sr as atom 0 would lose P
    // first, and Ti as atom 1 would then find no P across its faces and keep its own.
    SuperAtomicSymbolDictionary after = before;
    // The result tells whether the step changed a list; without a vertex rule there is nothing to
    // strike.
    EXPECT_FALSE(analyzer.updateByVertexSharings(vertex, before, after));
    EXPECT_TRUE(analyzer.updateByFaceSharings(face, before, after));
    EXPECT_TRUE(after.at(0).empty());  // Sr
    EXPECT_TRUE(after.at(1).empty());  // Ti

    // The whole update ends in the same state under the limit of 5: the first pass empties Sr and
    // Ti, the second changes nothing and ends the run.
    EXPECT_EQ(narrow(perovskite, definitions, rules("INFEASIBLE_FACE_SHARED_CHEMICAL_ELEMENTS", "P P\n")),
              (ElementLists{{"Sr", {""}}, {"Ti", {""}}, {"O", {""}}}));
}

// A chain of centres, each sharing one vertex with the next. With "P P2" the two ends lose P first and one
// more centre at each end per pass: 8 centres settle in 4 changing passes, 10 need a fifth and throw.
TEST(CoordinationPolyhedraLinkingAnalyzerTest, PassLimitEndsLongCascades) {
    // Centres take the indices 0 to centres - 1 and the O atoms follow, so bridge k has index
    // centres + k. The neighbours are entered by hand, not found from the geometry, and no bridge
    // leads from the last centre to the first, which leaves the chain two open ends.
    const auto chain = [](std::size_t centres) {
        std::vector<VoronoiTest::FractionalAtom> atoms;
        for (std::size_t k = 0; k < centres; ++k) atoms.push_back({"Ti4+", {0.05 * static_cast<double>(k), 0, 0}});
        for (std::size_t k = 0; k + 1 < centres; ++k)
            atoms.push_back({"O2-", {0.05 * static_cast<double>(k) + 0.025, 0.01, 0}});
        VoronoiCrystalStructure structure =
            VoronoiTest::makeStructure(VoronoiTest::latticeFromParameters(40, 41, 42, 80, 95, 100), atoms);
        // This must be a reference, so that the links end up in the structure that is returned.
        auto& list = structure.getAtoms();
        for (std::size_t k = 0; k + 1 < centres; ++k) {
            const auto bridge = static_cast<std::uint16_t>(centres + k);
            list[bridge].getOppositelyChargedNeighbours() = {static_cast<std::uint16_t>(k),
                                                             static_cast<std::uint16_t>(k + 1)};
            // The link is entered on the centres' side as well. An inner centre gets one bridge in
            // its own round and one in the round before, while the first and the last centre end
            // with a single one.
            list[k].getOppositelyChargedNeighbours().insert(bridge);
            list[k + 1].getOppositelyChargedNeighbours().insert(bridge);
        }
        return structure;
    };
    const std::string definitions = "&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\nP Ti\n";
    CoordinationPolyhedraLinkingAnalyzer analyzer;
    analyzer.initialize(parameters(rules("FEASIBLE_VERTEX_SHARINGS", "P P2\n")));
    const VoronoiCrystalStructure eight = chain(8);
    SuperAtomicSymbolDictionary dictionary = seed(eight, definitions);
    // Pass 1 strikes P from centres 0 and 7, pass 2 from 1 and 6, pass 3 from 2 and 5, pass 4 from
    // 3 and 4. Pass 5 changes nothing and so ends the run just within the limit of 5.
    analyzer.updateSuperChemicalElements(eight, dictionary);
    EXPECT_EQ(candidatesByElement(eight, dictionary), (ElementLists{{"Ti", {""}}, {"O", {""}}}));

    const VoronoiCrystalStructure ten = chain(10);
    dictionary = seed(ten, definitions);
    try {
        // Here centres 4 and 5 lose P in pass 5. All lists are empty by then, but that pass still
        // made a change and no sixth is allowed to confirm the end, so the update throws.
        analyzer.updateSuperChemicalElements(ten, dictionary);
        ADD_FAILURE();
    } catch (const InvalidOperationException& e) {
        EXPECT_NE(e.getClassName().find("CoordinationPolyhedraLinkingAnalyzer"), std::string::npos);
        EXPECT_EQ(e.getMethodName(), "updateSuperChemicalElements");
        EXPECT_EQ(e.getMessage(), "Could not update super chemical elements.");
    }
}

TEST(CoordinationPolyhedraLinkingAnalyzerTest, WithoutRulesNothingRuns) {
    CoordinationPolyhedraLinkingAnalyzer analyzer;
    analyzer.initialize(parameters("&CRYSTAL_EXTRACTION_FEASIBLE_VERTEX_SHARINGS\n"));
    // With a limit of 0 a run that needs even one pass throws, as the last check of this test
    // shows. The calls below therefore succeed only if the update returns before its first pass.
    analyzer.setPassLimit(0);
    SuperAtomicSymbolDictionary empty;
    EXPECT_NO_THROW(analyzer.updateSuperChemicalElements(VoronoiCrystalStructure(), empty));
    const VoronoiCrystalStructure perovskite = loadBonded("libavogadro-data_SrTiO3-Tausonite.cif");
    SuperAtomicSymbolDictionary partial{{0, symbols({"B"})}};  // partners missing: never looked up
    EXPECT_NO_THROW(analyzer.updateSuperChemicalElements(perovskite, partial));
    // The atoms missing from the dictionary have not been added on the way.
    EXPECT_EQ(partial.size(), 1u);

    // Reading again brings in the new rules and resets the limit from 0 to 5, so a different limit
    // has to be set anew after each initialize.
    analyzer.initialize(parameters(rules("FEASIBLE_VERTEX_SHARINGS", "B B6\n")));
    EXPECT_EQ(analyzer.getPassLimit(), 5);
    analyzer.setPassLimit(0);
    // Once there are rules, a limit of 0 throws even for a structure without atoms, since no pass
    // is left to find that nothing changes.
    EXPECT_THROW(analyzer.updateSuperChemicalElements(VoronoiCrystalStructure(), empty), InvalidOperationException);
}

TEST(CoordinationPolyhedraLinkingConstraintsTest, MissingPartnerIsReportedOnlyWhenRulesAreListed) {
    // Atom 7, which the dictionary lacks, stands before atom 0. The search for a banned symbol
    // thus meets the gap before the X of atom 0 could settle the answer.
    const CoordinationPolyhedraLinkingConstraints::SharingRow row{TranslatedAtomIndex(7, {1, 0, 0}),
                                                                  TranslatedAtomIndex(0, {})};
    const SuperAtomicSymbolDictionary dictionary{{0, symbols({"X"})}};
    CoordinationPolyhedraLinkingConstraints none;
    // Without rules both checks give the answer that keeps a symbol, feasible and not infeasible,
    // and the gap at atom 7 goes unnoticed.
    EXPECT_TRUE(none.isFeasibleEdgeSharingSuperComposition(row, dictionary));
    EXPECT_FALSE(none.hasInfeasibleFaceSharingSuperChemicalElements(row, dictionary));
    CoordinationPolyhedraLinkingConstraints listed;
    Composition x1;
    x1.add(SuperAtomicSymbol("X"), 1);
    // The getters give access to the stored sets, so inserting here is what sets the rules.
    listed.getFeasibleEdgeSharingCompositions().insert(x1);
    listed.getInfeasibleFaceSharedElements().insert(SuperAtomicSymbol("X"));
    // The calls are wrapped so that they run inside the try below, each paired with the method
    // name its exception must carry.
    const std::pair<std::string, std::function<void()>> calls[] = {
        {"isFeasibleEdgeSharingSuperComposition",
         [&] { listed.isFeasibleEdgeSharingSuperComposition(row, dictionary); }},
        {"hasInfeasibleFaceSharingSuperChemicalElements",
         [&] { listed.hasInfeasibleFaceSharingSuperChemicalElements(row, dictionary); }},
    };
    for (const auto& [method, call] : calls) {
        try {
            call();
            ADD_FAILURE() << method;
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_NE(e.getClassName().find("CoordinationPolyhedraLinkingConstraints"), std::string::npos);
            EXPECT_EQ(e.getMethodName(), method);
            EXPECT_EQ(e.getMessage(),
                      "There are out-of-range linked indices in the argument super atomic symbol disctionary.");
        }
    }
    // A partner without a symbol of C adds nothing and does not spoil the match.
    const SuperAtomicSymbolDictionary complete{{0, symbols({"X"})}, {7, symbols({"Z"})}};
    EXPECT_TRUE(listed.isFeasibleEdgeSharingSuperComposition(row, complete));
    // One partner with a banned symbol is enough: atom 0 carries X, and the Z of atom 7 does not
    // outweigh it.
    EXPECT_TRUE(listed.hasInfeasibleFaceSharingSuperChemicalElements(row, complete));
}

}  // namespace
