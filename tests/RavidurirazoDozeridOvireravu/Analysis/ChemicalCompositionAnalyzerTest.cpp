/*
 * Feeds short parameter texts to ChemicalCompositionAnalyzer and checks both what it stores and
 * how it judges. Parsing tests read the stored values back through getters, while judging tests
 * pass in either a plain ion-to-count composition or a real crystal with its assigned symbols.
 * Crystal tests need the assigner to have run on the same Voronoi structure first, because the
 * symbol questions look up the candidates of that structure's atoms. Most judging cases sit in
 * tables of parameter lines and expected answers, and a fresh analyzer is initialised for each row
 * so that no setting carries over.
 */
#include "RavidurirazoDozeridOvireravu/Analysis/ChemicalCompositionAnalyzer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Analysis/ExtractionAnalyzerTestSupport.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace {

using RavidurirazoDozeridOvireravu::Analysis::ChemicalCompositionAnalyzer;
using RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::IonicAtomicNumberAnalyzer;
using IonicComposition = ChemicalCompositionAnalyzer::IonicComposition;
using RoviVuzarod::Generic::IonicAtomicNumber;
using namespace ExtractionTest;

// The block headers are kept apart from the lines below them, so a test can append just the lines
// it varies. A header with nothing after it is an empty block and leaves the defaults in force.
const std::string constraints = "&CRYSTAL_EXTRACTION_CHEMICAL_COMPOSITION_CONSTRAINTS\n";
const std::string subcompositions = "&CRYSTAL_EXTRACTION_SUPER_CHEMICAL_SUBCOMPOSITIONS\n";

// Exceptions thrown while reading leave through this helper, which the test of refused lines
// relies on.
ChemicalCompositionAnalyzer initialized(const std::string& text) {
    ChemicalCompositionAnalyzer analyzer;
    analyzer.initialize(parameters(text));
    return analyzer;
}

IonicComposition composition(const std::vector<std::pair<const char*, long long>>& items) {
    IonicComposition result;
    for (const auto& [ion, count] : items) result.add(IonicAtomicNumber(ion), count);
    return result;
}

// Keeps the container's own iteration order, so comparing the result with a vector checks the
// order as well as the contents.
std::vector<std::string> subcompositionTexts(const ChemicalCompositionAnalyzer& analyzer) {
    std::vector<std::string> texts;
    for (const auto& subcomposition : analyzer.getSuperSubcompositions()) texts.push_back(subcomposition.toString());
    return texts;
}

TEST(ChemicalCompositionAnalyzer, ReadsEachCountOnItsOwnAndTheSymbolLists) {
    const ChemicalCompositionAnalyzer analyzer = initialized(constraints +
                                                             "Maximum.Number.of.Atoms.Per.Unit.Cell 40\n"
                                                             "Feasible.Number.of.Anionic.Chemical.Elements x\n"
                                                             "Feasible.Super.Chemical.System M X M\n"
                                                             "Necessary.Super.Chemical.Element T-1 Q:2\n");
    // The unreadable count x leaves its own setting at the default 0 and does not disturb the
    // lines around it: the 40 before it and the symbol lists after it are still read.
    EXPECT_EQ(analyzer.getMaximumNumberOfAtomsPerUnitCell(), 40);
    EXPECT_EQ(analyzer.getMaximumNumberOfChemicalElements(), 65535);
    EXPECT_EQ(analyzer.getFeasibleNumberOfChemicalElements(), 0);
    EXPECT_EQ(analyzer.getFeasibleNumberOfAnionicChemicalElements(), 0);
    // The second M collapses, because the system is a set of symbols.
    EXPECT_EQ(analyzer.getFeasibleSuperChemicalSystem().toString(), "M_X");
    ASSERT_EQ(analyzer.getNecessarySuperChemicalElements().size(), 2u);
    // Q:2 comes first although the line names T-1 first, so iteration follows the order of the set
    // and not that of the file. Digits, a minus sign and a colon are accepted inside these
    // symbols.
    EXPECT_EQ(analyzer.getNecessarySuperChemicalElements().begin()->getText(), "Q:2");
    EXPECT_TRUE(analyzer.getInfeasibleSuperChemicalElements().empty());
    EXPECT_TRUE(analyzer.getSuperSubcompositions().empty());
}

TEST(ChemicalCompositionAnalyzer, ReadsReducedSubcompositionsAndSkipsOtherShapes) {
    const ChemicalCompositionAnalyzer analyzer = initialized(subcompositions +
                                                             "A_2 B_4\n"      // A 1 B 2
                                                             "\tB_2  A_1 \n"  // the same, collapses
                                                             "A_2 A_2\n"      // A 4 -> A 1
                                                             "M_0 X_3\n"      // M 0 X 1
                                                             "M1_2 X_1\n"     // digit in a name
                                                             "A_ B_1\n"       // item without count
                                                             "A_1B_1\n"       // items not separated
                                                             "A_1, B_1\n");   // comma
    // Three entries remain of eight lines. Counts are summed per symbol and divided by their
    // greatest common divisor, so A_2 B_4 becomes A_1 B_2 and equals the second line, and M_0 X_3
    // is divided by 3 while its zero stays. The last four lines have another shape and are passed
    // over without an exception.
    EXPECT_EQ(subcompositionTexts(analyzer), (std::vector<std::string>{"A_1", "M_0_X_1", "A_1_B_2"}));
}

TEST(ChemicalCompositionAnalyzer, RefusesSubcompositionLinesWithoutAtoms) {
    // Two kinds of line have the right shape but are refused: those whose counts add up to zero,
    // and those whose count leaves the 16-bit range. A_65535 A_1 has two valid counts, yet their
    // sum for A is 65536. The 23-digit count would not fit a 64-bit integer either.
    for (const char* line : {"A_0", "A_0 B_00", "A_65536", "A_65535 A_1", "A_99999999999999999999999 B_1"}) {
        try {
            initialized(subcompositions + line + "\n");
            FAIL() << line << " was accepted";
        } catch (const System::IO::InvalidFileException& exception) {
            EXPECT_NE(exception.toString().find("ChemicalCompositionAnalyzer"), std::string::npos);
            EXPECT_NE(exception.toString().find("readSuperChemicalSubcompositions"), std::string::npos);
            // The message has to quote the offending line, so that a user can find it in a long
            // parameter file.
            EXPECT_NE(exception.toString().find(std::string("\"") + line + "\""), std::string::npos)
                << exception.toString();
        }
    }
    // 65535 is the largest count accepted. With a single symbol the divisor is the count itself,
    // which leaves A_1.
    EXPECT_EQ(subcompositionTexts(initialized(subcompositions + "A_65535\n")), (std::vector<std::string>{"A_1"}));
}

TEST(ChemicalCompositionAnalyzer, JudgesAtomAndSpeciesCounts) {
    // Seven atoms (1 + 2 + 4) in three species, of which two are cationic and one is anionic. The
    // rows below are set just at and just beside these numbers.
    const IonicComposition iron = composition({{"Fe2+", 1}, {"Fe3+", 2}, {"O2-", 4}});
    struct Case {
        const char* lines;
        bool feasible;
    };
    // Maxima are inclusive: 7 atoms pass a limit of 7 and fail a limit of 6. Feasible numbers must
    // be met exactly, and a setting that is not given does not restrict anything.
    const Case cases[] = {
        {"", true},
        {"Maximum.Number.of.Atoms.Per.Unit.Cell 7\n", true},
        {"Maximum.Number.of.Atoms.Per.Unit.Cell 6\n", false},
        {"Maximum.Number.of.Chemical.Elements 3\n", true},
        {"Maximum.Number.of.Chemical.Elements 2\n", false},
        {"Feasible.Number.of.Chemical.Elements 2\n", false},  // Fe2+ and Fe3+ are two species
        {"Feasible.Number.of.Chemical.Elements 3\n", true},
        {"Feasible.Number.of.Anionic.Chemical.Elements 1\nFeasible.Number.of.Cationic.Chemical.Elements 2\n", true},
        {"Feasible.Number.of.Cationic.Chemical.Elements 1\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(initialized(constraints + c.lines).isFeasibleChemicalComposition(iron), c.feasible) << c.lines;
    }
    // Neutral species count only in the total.
    const ChemicalCompositionAnalyzer ions =
        initialized(constraints + "Feasible.Number.of.Cationic.Chemical.Elements 1\n");
    IonicComposition withNeutral = composition({{"Na+", 1}, {"Cl-", 1}});
    // Built from atomic number and oxidation state to get a species of charge 0. With it the
    // composition has three species but still one cation, Na+, so the demand for exactly one
    // cationic species is met.
    withNeutral.add(IonicAtomicNumber(RoviVuzarod::Generic::AtomicNumber(26), RoviVuzarod::Generic::OxidationState(0)),
                    1);
    EXPECT_TRUE(ions.isFeasibleChemicalComposition(withNeutral));
    // An empty composition has 0 cationic species, which is not the 1 demanded.
    EXPECT_FALSE(ions.isFeasibleChemicalComposition(IonicComposition()));
    // Zero atoms do not exceed a maximum of 0, so the empty composition passes.
    EXPECT_TRUE(initialized(constraints + "Maximum.Number.of.Atoms.Per.Unit.Cell 0\n")
                    .isFeasibleChemicalComposition(IonicComposition()));
}

TEST(ChemicalCompositionAnalyzer, SumsAtomsBeyondSixteenBits) {
    // 65600 atoms would wrap to 64 in 16 bits.
    const IonicComposition large = composition({{"Na+", 32800}, {"Cl-", 32800}});
    // A sum wrapped to 64 would just pass this limit, so the expectation holds only if the total
    // is formed in a wider type.
    EXPECT_FALSE(
        initialized(constraints + "Maximum.Number.of.Atoms.Per.Unit.Cell 64\n").isFeasibleChemicalComposition(large));
    EXPECT_FALSE(initialized(constraints + "Maximum.Number.of.Atoms.Per.Unit.Cell 65535\n")
                     .isFeasibleChemicalComposition(large));
    // 60000 atoms pass when no maximum is given.
    EXPECT_TRUE(initialized(constraints).isFeasibleChemicalComposition(composition({{"Na+", 30000}, {"Cl-", 30000}})));
}

TEST(ChemicalCompositionAnalyzer, FindsSpeciesOfInfeasibleSuperChemicalElements) {
    IonicAtomicNumberAnalyzer definitions;
    definitions.initialize(
        parameters("&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\n"
                   "H Halogen\nT Transition_element\nX O2-\n"));
    const ChemicalCompositionAnalyzer analyzer = initialized(constraints + "Infeasible.Super.Chemical.Element H T\n");
    // One species with a listed symbol is enough: Cl- is a halogen and carries H, whatever Na+
    // carries. In the next composition Fe3+ carries T. Mg2+ with O2- stays clear, since X is
    // defined but not listed as infeasible.
    EXPECT_TRUE(analyzer.isInfeasibleChemicalComposition(composition({{"Na+", 1}, {"Cl-", 1}}), definitions));
    EXPECT_TRUE(analyzer.isInfeasibleChemicalComposition(composition({{"Fe3+", 2}, {"O2-", 3}}), definitions));
    EXPECT_FALSE(analyzer.isInfeasibleChemicalComposition(composition({{"Mg2+", 1}, {"O2-", 1}}), definitions));
    // The same Na+ and Cl- pass when no symbol is listed as infeasible.
    EXPECT_FALSE(
        initialized(constraints).isInfeasibleChemicalComposition(composition({{"Na+", 1}, {"Cl-", 1}}), definitions));
}

// Spinel MgAl2O4 in its primitive cell (2 Mg, 4 Al, 8 O) with A = Mg, B = Al, X = O2-, and
// M and N admitting every ion.
const std::string spinelDefinitions =
    "&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\n"
    "A Mg\nB Al\nX O2-\nF F-\nM Any\nN Any\n";

// The three questions combine symbols differently. Every necessary symbol must be carried by some
// atom, so A F fails on F although Mg carries A. One infeasible symbol is enough to reject, so F B
// rejects on B. The system works both ways: each atom needs a candidate in it, and each of its
// symbols needs an atom. M alone passes because it admits every ion.
TEST(ChemicalCompositionAnalyzer, JudgesNecessaryInfeasibleAndSystemSymbolsOfACrystal) {
    const Crystal crystal = analyse(spinel);
    const SuperChemicalElementAssigner assigner = assign(crystal.voronoi, spinelDefinitions);
    struct Case {
        const char* lines;
        bool necessary;
        bool infeasible;
        bool system;
    };
    const Case cases[] = {
        {"", true, false, true},
        {"Necessary.Super.Chemical.Element A X\nInfeasible.Super.Chemical.Element F\n"
         "Feasible.Super.Chemical.System A B X\n",
         true, false, true},
        {"Necessary.Super.Chemical.Element A F\nInfeasible.Super.Chemical.Element F B\n"
         "Feasible.Super.Chemical.System A B\n",  // the O atoms have no candidate in the system
         false, true, false},
        {"Feasible.Super.Chemical.System A B X F\n", true, false, false},  // no atom carries F
        {"Feasible.Super.Chemical.System M\n", true, false, true},
    };
    for (const Case& c : cases) {
        const ChemicalCompositionAnalyzer analyzer = initialized(constraints + c.lines);
        EXPECT_EQ(analyzer.hasNecessarySuperChemicalElements(crystal.voronoi, assigner), c.necessary) << c.lines;
        EXPECT_EQ(analyzer.hasInfeasibleSuperChemicalElements(crystal.voronoi, assigner), c.infeasible) << c.lines;
        EXPECT_EQ(analyzer.isFeasibleSuperChemicalSystem(crystal.voronoi, assigner), c.system) << c.lines;
    }
    // Without atoms nothing necessary or of the system is present.
    const ChemicalCompositionAnalyzer demanding =
        initialized(constraints + "Necessary.Super.Chemical.Element A\nFeasible.Super.Chemical.System A\n");
    // The assigner still holds the spinel's candidates here, but the structure passed in has no
    // atoms to look up, so the answers must be false.
    const VoronoiCrystalStructure empty;
    EXPECT_FALSE(demanding.hasNecessarySuperChemicalElements(empty, assigner));
    EXPECT_FALSE(demanding.isFeasibleSuperChemicalSystem(empty, assigner));
}

TEST(ChemicalCompositionAnalyzer, MatchesSuperSubcompositionsOfACrystal) {
    const Crystal crystal = analyse(spinel);
    // The expected ratios below rest on this primitive cell of 2 Mg, 4 Al and 8 O.
    ASSERT_EQ(crystal.voronoi.getAtoms().size(), 14u);
    const SuperChemicalElementAssigner assigner = assign(crystal.voronoi, spinelDefinitions);
    struct Case {
        const char* lines;
        bool match;
    };
    // The atoms carrying each symbol of a line are counted and the counts reduced before they are
    // compared: A 2, B 4, X 8 becomes 1:2:4 and matches A_1 B_2 X_4, while A_2 B_4 X_8 was already
    // reduced on reading. M 14 and X 8 reduce to 7:4, not 1:1. One matching line is enough, and
    // without any line every crystal matches.
    const Case cases[] = {
        {"", true},
        {"A_1 B_2 X_4\n", true},
        {"A_2 B_4 X_8\n", true},
        {"A_1 B_1 X_4\n", false},
        {"A_1 B_2\n", true},       // only the symbols of the line are counted
        {"F_1\nA_1 X_4\n", true},  // no atom carries F: the next line is tried
        {"F_1\n", false},
        {"A_1 B_2 F_0\n", true},  // a zero count matches an absent symbol
        {"M_1 N_1\n", true},      // every atom counts for both: M 14, N 14
        {"M_1 X_1\n", false},     // M 14, X 8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(initialized(subcompositions + c.lines).hasSuperChemicalSubcomposition(crystal.voronoi, assigner),
                  c.match)
            << c.lines;
    }
}

}  // namespace
