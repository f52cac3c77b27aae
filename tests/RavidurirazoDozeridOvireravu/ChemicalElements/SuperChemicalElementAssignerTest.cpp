// The assigner: seeding by the definitions, then the coordination, linking and point-group stages.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/ConstraintTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperChemicalElementAssigner.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace {

using ConstraintTest::candidatesByElement;
using ConstraintTest::parameters;
using RavidurirazoDozeridOvireravu::ChemicalElements::SuperChemicalElementAssigner;
using RavidurirazoDozeridOvireravu::StructureModel::VoronoiAtom;
using RavidurirazoDozeridOvireravu::StructureModel::VoronoiCrystalStructure;
using Candidates = std::map<std::string, std::vector<std::string>>;

// Runs the assigner from parameter text to final candidate lists: blocks of rules are put together
// as text, an assigner is initialised from them, a crystal structure is assigned, and the
// resulting dictionary is summarised per element for comparison. Initialisation has to come before
// assignment, because the definitions seed the candidates and the later stages take symbols away.
// An atom that loses its last symbol keeps its entry with an empty list, written as "" in the
// expectations. The tests also cover copying, moving, failed reading and the limit on cell size.
std::string block(const std::string& name, const std::string& lines) { return "&" + name + "\n" + lines + "&END\n"; }

SuperChemicalElementAssigner assignerOf(const std::string& parameterText) {
    SuperChemicalElementAssigner assigner;
    assigner.initialize(parameters(parameterText));
    return assigner;
}

// The dictionary lives in the assigner and is overwritten by the next run, so the summary is taken
// straight after assigning. The assigner comes by non-const reference, which lets a caller inspect
// the same dictionary afterwards.
Candidates assign(SuperChemicalElementAssigner& assigner, const VoronoiCrystalStructure& structure) {
    assigner.assignSuperChemicalElements(structure);
    return candidatesByElement(structure, assigner.getSuperAtomicSymbolDictionary());
}

// Cat is given by charges instead of elements, so it overlaps with A and B: Sr2+ fits A and Cat,
// Ti4+ fits B and Cat, O2- fits X alone. The second block takes Ba away from Cat, although its
// charge of 2+ would fit.
const std::string perovskiteDefinitions =
    block("CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS", "A Sr Ba\nB Ti\nCat 2+ 4+\nX O\n") +
    block("CRYSTAL_EXTRACTION_INFEASIBLE_CHEMICAL_ELEMENTS", "Cat Ba\n");

TEST(SuperChemicalElementAssignerTest, WithoutRulesEveryAtomGetsTheSymbolsAdmittingItsIon) {
    SuperChemicalElementAssigner assigner = assignerOf(perovskiteDefinitions);
    const VoronoiCrystalStructure perovskite = ConstraintTest::loadBonded("libavogadro-data_SrTiO3-Tausonite.cif");
    EXPECT_EQ(assign(assigner, perovskite), (Candidates{{"Sr", {"A Cat"}}, {"Ti", {"B Cat"}}, {"O", {"X"}}}));
    // The dictionary has one entry per atom of the cell, not one per element.
    EXPECT_EQ(assigner.getSuperAtomicSymbolDictionary().size(), perovskite.getAtoms().size());
    // A second run on the same structure gives the same dictionary; clearing empties it.
    const auto first = assigner.getSuperAtomicSymbolDictionary();
    // The variable first is a copy, since plain auto drops a reference; otherwise the comparison
    // after this second run would set the dictionary against itself.
    assigner.assignSuperChemicalElements(perovskite);
    EXPECT_EQ(assigner.getSuperAtomicSymbolDictionary(), first);
    assigner.clearSuperAtomicSymbolDictionary();
    EXPECT_TRUE(assigner.getSuperAtomicSymbolDictionary().empty());
    // An ion that no definition admits: an empty list. No atoms: an empty dictionary.
    SuperChemicalElementAssigner onlyTitanium =
        assignerOf(block("CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS", "B Ti\n"));
    // Sr and O are still listed, with no candidates, instead of being absent from the dictionary.
    EXPECT_EQ(assign(onlyTitanium, perovskite), (Candidates{{"Sr", {""}}, {"Ti", {"B"}}, {"O", {""}}}));
    // The same assigner still holds the perovskite result at this point, so an empty dictionary
    // shows that a run starts afresh and does not add to the last one.
    onlyTitanium.assignSuperChemicalElements(VoronoiCrystalStructure());
    EXPECT_TRUE(onlyTitanium.getSuperAtomicSymbolDictionary().empty());
    // The definitions stay readable for the pre-check of a file's ions.
    EXPECT_EQ(assigner.getIonicAtomicNumberAnalyzer().getDefinitions().size(), 4u);
}

// Symbols A and B both admit every ion; B demands six neighbours. Rutile: Ti has 6 O, O has 3 Ti;
// perovskite: Sr 12, Ti 6, O 6 (2 Ti and 4 Sr).
TEST(SuperChemicalElementAssignerTest, CoordinationNumberRuleKeepsOnlyFittingAtoms) {
    SuperChemicalElementAssigner assigner =
        assignerOf(block("CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS", "A Any\nB Any\n") +
                   block("CRYSTAL_EXTRACTION_FEASIBLE_COORDINATION_COMPOSITIONS", "B 6\n"));
    // A has no coordination rule and therefore survives everywhere. B goes from O, which has three
    // neighbours, and stays on Ti, which has six.
    EXPECT_EQ(assign(assigner, ConstraintTest::loadBonded("libavogadro-data_TiO2-Rutile.cif")),
              (Candidates{{"Ti", {"A B"}}, {"O", {"A"}}}));
    // For O the count runs over both kinds of neighbour, 2 Ti + 4 Sr = 6, so B stays there; Sr
    // with 12 loses it.
    EXPECT_EQ(assign(assigner, ConstraintTest::loadBonded("libavogadro-data_SrTiO3-Tausonite.cif")),
              (Candidates{{"Sr", {"A"}}, {"Ti", {"A B"}}, {"O", {"A B"}}}));
}

// One crystal accepted and one rejected by each family of rules; the reason is given per row.
TEST(SuperChemicalElementAssignerTest, EachFamilyOfRulesAcceptsAndRejects) {
    // Sr is named by no definition, so it ends with an empty list in each perovskite row below,
    // whatever the rule under test.
    const std::string definitions = block("CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS", "B Ti Na\nX O Cl\n");
    struct Case {
        const char* why;
        const char* file;   // "" for the primitive rock-salt cell
        std::string rules;  // blocks of the case, read before the common definitions
        Candidates expected;
    };
    const std::string coordination = "CRYSTAL_EXTRACTION_FEASIBLE_COORDINATION_COMPOSITIONS";
    // Neighbours are counted per periodic image, not per atom index: the primitive rock-salt cell
    // holds one Cl that appears six times around Na. For vertex sharing, each perovskite O links
    // Ti to one other Ti, so 6 corners give 6 neighbours. In rutile each O links Ti to two others,
    // giving 6 x 2 = 12 contacts: 8 neighbours sharing one corner and 2 sharing an edge, which use
    // up two contacts each. The rule B B6 therefore accepts the first crystal and rejects the
    // second.
    const Case cases[] = {
        {"perovskite: Ti has six O",
         "libavogadro-data_SrTiO3-Tausonite.cif",
         block(coordination, "B 6 X6\n"),
         {{"Sr", {""}}, {"Ti", {"B"}}, {"O", {"X"}}}},
        {"rutile: Ti has six O, not four",
         "libavogadro-data_TiO2-Rutile.cif",
         block(coordination, "B 4\n"),
         {{"Ti", {""}}, {"O", {"X"}}}},
        {"rock salt, primitive cell: six Cl images around Na",
         "",
         block(coordination, "B 6 X6\nX B6\n"),
         {{"Na", {"B"}}, {"Cl", {"X"}}}},
        {"perovskite with X defined as Cl only: the O neighbours' empty lists spoil the make-up of Ti",
         "libavogadro-data_SrTiO3-Tausonite.cif",
         block("CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS", "B Ti\nX Cl\n") + block(coordination, "B 6 X6\n"),
         {{"Sr", {""}}, {"Ti", {""}}, {"O", {""}}}},
        {"perovskite: each TiO6 octahedron shares its six corners with six others (images of itself)",
         "libavogadro-data_SrTiO3-Tausonite.cif",
         block("CRYSTAL_EXTRACTION_FEASIBLE_VERTEX_SHARINGS", "B B6\n"),
         {{"Sr", {""}}, {"Ti", {"B"}}, {"O", {"X"}}}},
        {"rutile: eight corner-sharing Ti neighbours, not six",
         "libavogadro-data_TiO2-Rutile.cif",
         block("CRYSTAL_EXTRACTION_FEASIBLE_VERTEX_SHARINGS", "B B6\n"),
         {{"Ti", {""}}, {"O", {"X"}}}},
        {"rutile: octahedra share edges along c",
         "libavogadro-data_TiO2-Rutile.cif",
         block("CRYSTAL_EXTRACTION_INFEASIBLE_EDGE_SHARED_CHEMICAL_ELEMENTS", "B B\n"),
         {{"Ti", {""}}, {"O", {"X"}}}},
        {"rock salt, primitive cell: each NaCl6 octahedron shares twelve edges",
         "",
         block("CRYSTAL_EXTRACTION_FEASIBLE_EDGE_SHARINGS", "B B12\n"),
         {{"Na", {"B"}}, {"Cl", {"X"}}}},
        {"perovskite: the octahedron has a fourfold axis",
         "libavogadro-data_SrTiO3-Tausonite.cif",
         block("CRYSTAL_EXTRACTION_FEASIBLE_COORDINATION_POLYHEDRON_SYMMETRY", "B C4\n"),
         {{"Sr", {""}}, {"Ti", {"B"}}, {"O", {"X"}}}},
        {"rutile: the D2h octahedron has none",
         "libavogadro-data_TiO2-Rutile.cif",
         block("CRYSTAL_EXTRACTION_FEASIBLE_COORDINATION_POLYHEDRON_SYMMETRY", "B C4\n"),
         {{"Ti", {""}}, {"O", {"X"}}}},
    };
    // The fourth row relies on the order of the text: it brings its own element block with X as
    // Cl, and the common block of the same name behind it is passed over. O then has no symbol, Ti
    // finds no X among its six neighbours, and B is dropped as well.
    for (const Case& c : cases) {
        // Only the first block of a name is read, so a case's own definitions come first.
        SuperChemicalElementAssigner assigner = assignerOf(c.rules + definitions);
        // The file name is turned into a std::string for the test because comparing the char
        // pointer with "" would compare addresses.
        const VoronoiCrystalStructure structure =
            std::string(c.file).empty() ? ConstraintTest::primitiveRockSalt() : ConstraintTest::loadBonded(c.file);
        EXPECT_EQ(assign(assigner, structure), c.expected) << c.why;
    }
}

// The stages run once each, in order: the point-group stage drops B from rutile's Ti after the
// coordination stage has let every O keep X for its three B neighbours, and nothing takes X back.
// The same loss inside the coordination stage does cascade to the O atoms.
TEST(SuperChemicalElementAssignerTest, EarlierStagesAreNotRepeated) {
    const VoronoiCrystalStructure rutile = ConstraintTest::loadBonded("libavogadro-data_TiO2-Rutile.cif");
    const std::string definitions = block("CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS", "B Ti\nX O\n");
    const std::string coordination = "CRYSTAL_EXTRACTION_FEASIBLE_COORDINATION_COMPOSITIONS";
    // Traced for rutile: in the coordination stage each O sees three Ti carrying B, so X B3 holds
    // and X stays. The symmetry stage then removes B from Ti for want of a fourfold axis. Going
    // back to the coordination stage would find no B around O and remove X too.
    SuperChemicalElementAssigner bySymmetry =
        assignerOf(definitions + block(coordination, "X B3\n") +
                   block("CRYSTAL_EXTRACTION_FEASIBLE_COORDINATION_POLYHEDRON_SYMMETRY", "B C4\n"));
    EXPECT_EQ(assign(bySymmetry, rutile), (Candidates{{"Ti", {""}}, {"O", {"X"}}}));
    // Both rules sit in one block because a second block of the same name would not be read. Ti
    // has six neighbours, so B 4 fails; the loss of B then breaks X B3 for O within the same
    // stage, which means that the stage checks neighbours again after a removal.
    SuperChemicalElementAssigner byCoordination = assignerOf(definitions + block(coordination, "X B3\nB 4\n"));
    EXPECT_EQ(assign(byCoordination, rutile), (Candidates{{"Ti", {""}}, {"O", {""}}}));
}

TEST(SuperChemicalElementAssignerTest, CopiesAndMoves) {
    // The text has rules for the coordination, the linking and the symmetry stage, so a copy or a
    // move that lost the rules of one of them could not go unnoticed where those rules matter.
    const std::string text = perovskiteDefinitions +
                             block("CRYSTAL_EXTRACTION_FEASIBLE_COORDINATION_COMPOSITIONS", "A 8\n") +
                             block("CRYSTAL_EXTRACTION_FEASIBLE_VERTEX_SHARINGS", "B B6\n") +
                             block("CRYSTAL_EXTRACTION_FEASIBLE_COORDINATION_POLYHEDRON_SYMMETRY", "B C4\n");
    const VoronoiCrystalStructure perovskite = ConstraintTest::loadBonded("libavogadro-data_SrTiO3-Tausonite.cif");
    SuperChemicalElementAssigner original = assignerOf(text);
    // A demands 8 neighbours and Sr has 12, so Sr keeps just Cat, which has no rule of its own. Ti
    // keeps B, having six corner-sharing neighbours and a fourfold axis.
    const Candidates expected{{"Sr", {"Cat"}}, {"Ti", {"B Cat"}}, {"O", {"X"}}};
    EXPECT_EQ(assign(original, perovskite), expected);
    SuperChemicalElementAssigner copy(original);
    EXPECT_EQ(copy.getSuperAtomicSymbolDictionary(), original.getSuperAtomicSymbolDictionary());
    // Clearing the copy and assigning again shows that the copy took over the rules and not merely
    // the finished dictionary.
    copy.clearSuperAtomicSymbolDictionary();
    EXPECT_EQ(assign(copy, perovskite), expected);
    // The source still holds its result from the first run, because clearing the copy did not
    // reach it. That result travels with the move and is compared with the copy's freshly computed
    // one.
    SuperChemicalElementAssigner moved(std::move(original));
    EXPECT_EQ(moved.getSuperAtomicSymbolDictionary(), copy.getSuperAtomicSymbolDictionary());
    EXPECT_EQ(assign(moved, perovskite), expected);
    // NOLINTBEGIN(bugprone-use-after-move)
    EXPECT_TRUE(original.getSuperAtomicSymbolDictionary().empty());
    // The standard library promises no more than a valid state for most moved-from objects. The
    // assigner is held to a stronger rule: its result, its definitions and the dictionaries of its
    // three analyzers are empty after the move.
    EXPECT_TRUE(original.getIonicAtomicNumberAnalyzer().getDefinitions().empty());
    EXPECT_TRUE(original.getCoordinationPolyhedronAnalyzer().getDictionary().empty());
    EXPECT_TRUE(original.getCoordinationPolyhedraLinkingAnalyzer().getDictionary().empty());
    EXPECT_TRUE(original.getCoordinationPolyhedronSymmetryAnalyzer().getDictionary().empty());
    // NOLINTEND(bugprone-use-after-move)
}

// Reading failures of any block end the initialisation.
TEST(SuperChemicalElementAssignerTest, ReadingFailuresPassThrough) {
    SuperChemicalElementAssigner assigner;
    // The exception type depends on the block: a bad operation symbol in a symmetry rule surfaces
    // as an invalid file, although constructing the operation from C0 directly throws
    // ArgumentOutOfRangeException.
    EXPECT_THROW(assigner.initialize(
                     parameters(block("CRYSTAL_EXTRACTION_FEASIBLE_COORDINATION_POLYHEDRON_SYMMETRY", "B C0\n"))),
                 System::IO::InvalidFileException);
    // Xy is no element, and here the ion reader's own exception reaches the caller unchanged.
    EXPECT_THROW(assigner.initialize(parameters(block("CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS", "B Xy2+\n"))),
                 System::ExceptionServices::ArgumentOutOfRangeException);
}

// Atom indices are 16-bit: a cell of 65,600 atoms is refused instead of folding atom 65,536 onto atom 0.
TEST(SuperChemicalElementAssignerTest, CellsBeyondSixteenBitIndicesAreRefused) {
    // In sixteen bits the last index, 65,599, would become 65,599 - 65,536 = 63, so 64 atoms would
    // share entries with the first 64. The atoms are plain Na+, which the definition below admits,
    // so the definitions give no cause for refusal.
    std::vector<VoronoiAtom> atoms(65600, VoronoiAtom(RoviVuzarod::Generic::IonicAtomicNumber("Na+")));
    VoronoiCrystalStructure huge;
    huge.setStructure(RoviVuzarod::Crystallography::UnitCell(), std::move(atoms));
    SuperChemicalElementAssigner assigner =
        assignerOf(block("CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS", "A Na\n"));
    EXPECT_THROW(assigner.assignSuperChemicalElements(huge), System::ExceptionServices::ArgumentOutOfRangeException);
    // The refusal leaves no partial result behind.
    EXPECT_TRUE(assigner.getSuperAtomicSymbolDictionary().empty());
}

}  // namespace
