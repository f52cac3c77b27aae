// Settings, pruning, bonding and symmetrisation of the crystallographic analyzer, on real crystals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Analysis/VoronoiCrystallographicAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiTestSupport.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupNumber.hpp"
#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/IException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/ExceptionServices/TypeName.hpp"
#include "System/IO/InvalidFileException.hpp"
#include "System/IO/StreamReader.hpp"

namespace {

using RavidurirazoDozeridOvireravu::Analysis::VoronoiCrystallographicAnalyzer;
using RavidurirazoDozeridOvireravu::StructureModel::OptimalAtom;
using RavidurirazoDozeridOvireravu::StructureModel::OptimalCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::VoronoiCrystalStructure;
using RoviVuzarod::Crystallography::CrystallographicInformation;
using RoviVuzarod::Crystallography::Symmetry::SpaceGroupNumber;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::getTypeName;
using System::ExceptionServices::IException;
using System::ExceptionServices::InvalidOperationException;
using System::IO::InvalidFileException;
using System::IO::StreamReader;
using Analyzer = VoronoiCrystallographicAnalyzer;
using StandardCell = Analyzer::StandardCell;

// 1 angstrom in bohr (1e-10 m / 5.29177210903e-11 m).
constexpr double bohrPerAngstrom = 1.8897261246257702;

// The path is taken relative to TAVRIN_TEST_DATA_DIR, so callers name the subfolder themselves:
// "cif/" for the crystals and "analyzer/" for the pruning files. The macro has to expand to
// something a std::string can be built from.
CrystallographicInformation loadCif(const std::string& relativePath) {
    return RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(std::string(TAVRIN_TEST_DATA_DIR) + "/" +
                                                                          relativePath);
}

// Builds a fresh analyzer for the text, so a key that the text leaves out has its default and
// nothing carries over from another test. Exceptions of initialize pass straight through, which is
// why the failure tests call this inside a lambda handed to expectFailure.
Analyzer makeAnalyzer(const std::string& parameterText) {
    Analyzer analyzer;
    // The argument is the parameter text itself, not a path; the reader serves it as its content.
    analyzer.initialize(StreamReader(parameterText));
    return analyzer;
}

// Callers end their lines with a newline. Blocks are joined by plain concatenation, so without it
// the header of a following block would run into the last value of this one.
std::string analysisBlock(const std::string& lines) { return "&CRYSTALLOGRAPHIC_ANALYSIS_PARAMETERS\n" + lines; }
std::string voronoiBlock(const std::string& lines) { return "&VORONOI_PARAMETERS\n" + lines; }

// Filled by brace initialisation in the order class, method, message. Two of the members are
// easily swapped because all three are strings, and the compiler would not notice.
struct ExpectedFailure {
    std::string className;
    std::string methodName;
    std::string message;
};

// Runs the call and checks that it throws E with the given class, method and message.
template <typename E>
void expectFailure(const std::function<void()>& call, const ExpectedFailure& expected) {
    // Only E and types derived from it are caught here. An exception of another type leaves the
    // function and GoogleTest reports it as a failure of the running test, so a wrong exception
    // type cannot pass unnoticed.
    try {
        call();
        // Reached only when the call returned normally. The failure is recorded without ending the
        // function, and the message tells which of several expected failures did not happen.
        ADD_FAILURE() << "no exception; expected " << expected.message;
    } catch (const E& exception) {
        // EXPECT rather than ASSERT, so a wrong class name does not hide a wrong method name or
        // message.
        EXPECT_EQ(exception.getClassName(), expected.className);
        EXPECT_EQ(exception.getMethodName(), expected.methodName);
        EXPECT_EQ(exception.getMessage(), expected.message);
    }
}

// Element symbol to number of atoms.
std::map<std::string, std::size_t> countElements(const OptimalCrystalStructure& structure) {
    std::map<std::string, std::size_t> counts;
    for (const OptimalAtom& atom : structure.getAtoms()) {
        // operator[] starts a new element at 0, so the first atom of an element brings it to 1.
        // Elements without atoms have no entry, which makes a plain map comparison also fail on an
        // unexpected element.
        ++counts[atom.getIon().getAtomicNumber().toElementSymbol().toString()];
    }
    return counts;
}

// Element symbol to the distinct coordination numbers of its atoms.
std::map<std::string, std::vector<std::size_t>> coordinationNumbers(const OptimalCrystalStructure& structure) {
    // Keeps one list per element and adds a count only if the list does not hold it yet. Four Na
    // atoms with six neighbours each give {6}; if one of them had five, the result would be {5,
    // 6}, so a list of one value proves that the atoms of that element agree.
    std::map<std::string, std::vector<std::size_t>> numbers;
    for (const OptimalAtom& atom : structure.getAtoms()) {
        auto& list = numbers[atom.getIon().getAtomicNumber().toElementSymbol().toString()];
        // An atom without neighbours contributes 0 instead of being skipped. The pruning cases
        // rely on this: a Cl lattice that has lost its cations is expected as {0}.
        const std::size_t count = atom.getCoordinations().size();
        if (std::find(list.begin(), list.end(), count) == list.end()) {
            list.push_back(count);
        }
    }
    // Sorting makes the result independent of the order of the atoms in the cell, so lists can be
    // compared with the expected ones and between the primitive and conventional cells.
    for (auto& entry : numbers) {
        std::sort(entry.second.begin(), entry.second.end());
    }
    return numbers;
}

// Looks for a bonded pair whose oxidation states do not have opposite signs. Na +1 with Cl -1
// gives -1 and passes, O -2 with O -2 gives 4 and is reported.
bool hasLikeChargedCoordination(const OptimalCrystalStructure& structure) {
    for (const OptimalAtom& atom : structure.getAtoms()) {
        for (const auto& ion : atom.getCoordinations()) {
            const int product = atom.getIon().getOxidationState().getValue() * ion.getOxidationState().getValue();
            // Zero counts as like charged too, so a neutral atom with a neighbour makes the result
            // true.
            if (product >= 0) {
                return true;
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Settings

TEST(VoronoiCrystallographicAnalyzerSettings, MissingBlocksAndKeysGiveTheDefaults) {
    // Three ways of giving no setting: no block at all, two empty blocks, and blocks that hold
    // only unknown keys. Unknown keys are thus skipped and do not end the read.
    for (const std::string& text : {std::string(), analysisBlock("") + voronoiBlock(""),
                                    analysisBlock("Unrelated.Key 3\n") + voronoiBlock("Other 1\n")}) {
        SCOPED_TRACE(text);
        const Analyzer analyzer = makeAnalyzer(text);
        // Distances are written in angstrom in the parameter text and held in bohr, so the default
        // of 0.7 angstrom comes back as about 1.3228. The two ratios further down have no unit and
        // are compared without the factor.
        EXPECT_DOUBLE_EQ(analyzer.getSpaceGroupPrecision(), 0.7 * bohrPerAngstrom);
        EXPECT_EQ(analyzer.getMinimumSpaceGroupNumber().getValue(), 1);
        EXPECT_EQ(analyzer.getMaximumSpaceGroupNumber().getValue(), 230);
        EXPECT_TRUE(analyzer.isPartialOccupationFeasible());
        EXPECT_TRUE(analyzer.isCifSymmetrizationEnabled());
        EXPECT_FALSE(analyzer.areCovalentBondsCreated());
        EXPECT_DOUBLE_EQ(analyzer.getLowerBoundOfFeasibleInteratomicDistance(), 0.5 * bohrPerAngstrom);
        EXPECT_DOUBLE_EQ(analyzer.getAtomicPositionPrecision(), 0.5 * bohrPerAngstrom);
        EXPECT_DOUBLE_EQ(analyzer.getPartialOccupationAtomicPositionPrecision(), 1.0 * bohrPerAngstrom);
        EXPECT_DOUBLE_EQ(analyzer.getChemicalBondExtensionRatio(), 0.1);
        EXPECT_DOUBLE_EQ(analyzer.getChemicalBondBoundaryRatio(), 1.5);
    }
}

// Both blocks also hold a key that belongs to the other one: Create.Covalent.Bonds in the first
// and Space.Group.Precision in the second. The second block's 0.9 must not replace 0.25. Leading
// spaces and a tab before a key are accepted.
TEST(VoronoiCrystallographicAnalyzerSettings, EveryKeyIsReadFromItsOwnBlock) {
    // The longer precision key comes first: each key is still read from its own line.
    const Analyzer analyzer = makeAnalyzer(analysisBlock("Space.Group.Precision 0.25\n"
                                                         "Feasible.Space.Group.Range 3 200\n"
                                                         "Partial.Occupation.Feasible OFF\n"
                                                         "Enable.Symmetrization.of.Cif.Files Off\n"
                                                         "Lower.Bound.of.Feasible.Interatomic.Distance 0.8(2)\n"
                                                         "Partial.Occupation.Atomic.Position.Precision 1.2\n"
                                                         "Atomic.Position.Precision 0.4\n"
                                                         "Create.Covalent.Bonds ON\n") +
                                           voronoiBlock("  Create.Covalent.Bonds on\n"
                                                        "Chemical.Bond.Extension.Ratio 0.2\n"
                                                        "\tBoundary.Ratio.of.Chemical.Bond.Distance 1.3\n"
                                                        "Space.Group.Precision 0.9\n"));
    EXPECT_DOUBLE_EQ(analyzer.getSpaceGroupPrecision(), 0.25 * bohrPerAngstrom);
    EXPECT_EQ(analyzer.getMinimumSpaceGroupNumber().getValue(), 3);
    EXPECT_EQ(analyzer.getMaximumSpaceGroupNumber().getValue(), 200);
    EXPECT_FALSE(analyzer.isPartialOccupationFeasible());
    EXPECT_FALSE(analyzer.isCifSymmetrizationEnabled());
    EXPECT_TRUE(analyzer.areCovalentBondsCreated());
    // The text gives 0.8(2). The digits in brackets, the usual notation for an uncertainty, are
    // dropped and 0.8 is used.
    EXPECT_DOUBLE_EQ(analyzer.getLowerBoundOfFeasibleInteratomicDistance(), 0.8 * bohrPerAngstrom);
    // Atomic.Position.Precision is also the tail of Partial.Occupation.Atomic.Position.Precision.
    // A search for the key anywhere in a line would find the longer key first and return 1.2 here
    // instead of 0.4.
    EXPECT_DOUBLE_EQ(analyzer.getAtomicPositionPrecision(), 0.4 * bohrPerAngstrom);
    EXPECT_DOUBLE_EQ(analyzer.getPartialOccupationAtomicPositionPrecision(), 1.2 * bohrPerAngstrom);
    EXPECT_DOUBLE_EQ(analyzer.getChemicalBondExtensionRatio(), 0.2);
    EXPECT_DOUBLE_EQ(analyzer.getChemicalBondBoundaryRatio(), 1.3);

    // A switch in the wrong block is not read.
    EXPECT_FALSE(makeAnalyzer(analysisBlock("Create.Covalent.Bonds ON\n")).areCovalentBondsCreated());
}

// A value that does not have the expected form is ignored without an error: a unit or a plus sign
// on the number, a capital exponent, a decimal comma, one number where a range needs two, or no
// word or two words after a switch. A single wrong word after a switch is different and ends the
// read, as the next test shows.
TEST(VoronoiCrystallographicAnalyzerSettings, UnreadableValuesKeepTheDefaults) {
    const Analyzer defaults;
    for (const std::string& text :
         {analysisBlock("Space.Group.Precision 0.7A\n"), analysisBlock("Space.Group.Precision +0.3\n"),
          analysisBlock("Space.Group.Precision 1E-1\n"), analysisBlock("Feasible.Space.Group.Range 1-230\n"),
          analysisBlock("Feasible.Space.Group.Range 5\n"), analysisBlock("Feasible.Space.Group.Range -1 20\n"),
          analysisBlock("Enable.Symmetrization.of.Cif.Files\n"),
          analysisBlock("Enable.Symmetrization.of.Cif.Files OFF OFF\n"), analysisBlock("Partial.Occupation.Feasible\n"),
          analysisBlock("Atomic.Position.Precision half\n"), voronoiBlock("Create.Covalent.Bonds\n"),
          voronoiBlock("Chemical.Bond.Extension.Ratio 0,2\n"),
          voronoiBlock("Boundary.Ratio.of.Chemical.Bond.Distance\n")}) {
        SCOPED_TRACE(text);
        const Analyzer analyzer = makeAnalyzer(text);
        // Compared exactly with an untouched analyzer, not within a tolerance, because an ignored
        // line must leave the held value as it is.
        EXPECT_EQ(analyzer.getSpaceGroupPrecision(), defaults.getSpaceGroupPrecision());
        EXPECT_EQ(analyzer.getMinimumSpaceGroupNumber(), defaults.getMinimumSpaceGroupNumber());
        EXPECT_EQ(analyzer.getMaximumSpaceGroupNumber(), defaults.getMaximumSpaceGroupNumber());
        EXPECT_TRUE(analyzer.isCifSymmetrizationEnabled());
        EXPECT_TRUE(analyzer.isPartialOccupationFeasible());
        EXPECT_FALSE(analyzer.areCovalentBondsCreated());
        EXPECT_EQ(analyzer.getAtomicPositionPrecision(), defaults.getAtomicPositionPrecision());
        EXPECT_EQ(analyzer.getChemicalBondExtensionRatio(), defaults.getChemicalBondExtensionRatio());
        EXPECT_EQ(analyzer.getChemicalBondBoundaryRatio(), defaults.getChemicalBondBoundaryRatio());
    }
}

// Three kinds of well-formed but unacceptable values, told apart by where the exception comes
// from: the switch parser, the check of the range order in initialize, and the constructor of
// SpaceGroupNumber. The class and method names are part of what is checked.
TEST(VoronoiCrystallographicAnalyzerSettings, BrokenValuesEndTheRead) {
    const std::string analyzerClass = getTypeName<Analyzer>();
    const ExpectedFailure badSwitch{analyzerClass, "toNecessity", "Could not read necessity texts."};
    const ExpectedFailure badRange{analyzerClass, "initialize",
                                   "Maximum value of Feasible.Space.Group.Range is less than the minimum."};
    const ExpectedFailure badNumber{getTypeName<SpaceGroupNumber>(), "constructor",
                                    "Argument value is out of definitions."};

    for (const std::string& text :
         {analysisBlock("Partial.Occupation.Feasible yes\n"),
          analysisBlock("Enable.Symmetrization.of.Cif.Files TRUE\n"), voronoiBlock("Create.Covalent.Bonds oN\n"),
          voronoiBlock("Create.Covalent.Bonds 1\n")}) {
        SCOPED_TRACE(text);
        expectFailure<InvalidFileException>([&] { makeAnalyzer(text); }, badSwitch);
    }
    // Both numbers are valid space groups, so their construction succeeds and only the comparison
    // of the two ends can refuse 230 to 1.
    expectFailure<InvalidFileException>([] { makeAnalyzer(analysisBlock("Feasible.Space.Group.Range 230 1\n")); },
                                        badRange);
    // Valid numbers run from 1 to 230. The pairs go one past either end, and "0 0" and "231 231"
    // are in order, so the range check could not catch them; the number itself has to be refused.
    for (const char* range : {"0 230", "1 231", "0 0", "231 231"}) {
        SCOPED_TRACE(range);
        expectFailure<ArgumentOutOfRangeException>(
            [&] { makeAnalyzer(analysisBlock(std::string("Feasible.Space.Group.Range ") + range + "\n")); }, badNumber);
    }
    // A single group is a valid range.
    const Analyzer single = makeAnalyzer(analysisBlock("Feasible.Space.Group.Range 225 225\n"));
    // Equal ends pass because the maximum is refused only when it is less than the minimum.
    EXPECT_EQ(single.getMinimumSpaceGroupNumber().getValue(), 225);
    EXPECT_EQ(single.getMaximumSpaceGroupNumber().getValue(), 225);
}

// Pins what a second initialize does on the same object. The precision, the range and the partial
// occupation switch return to their defaults when the new text does not name them, while the
// symmetrisation and covalent bond switches stay as they were. Code that reuses an analyzer has to
// set these two explicitly or start from a new object.
TEST(VoronoiCrystallographicAnalyzerSettings, OnlyTheTwoLaterSwitchesKeepTheirHeldValueOnAnotherRead) {
    Analyzer analyzer;
    analyzer.initialize(StreamReader(analysisBlock("Space.Group.Precision 0.2\n"
                                                   "Feasible.Space.Group.Range 3 5\n"
                                                   "Partial.Occupation.Feasible OFF\n"
                                                   "Enable.Symmetrization.of.Cif.Files OFF\n") +
                                     voronoiBlock("Create.Covalent.Bonds ON\n")));
    // An empty reader has neither block, so whatever differs from the defaults afterwards was kept
    // from the first read.
    analyzer.initialize(StreamReader());
    EXPECT_FALSE(analyzer.isCifSymmetrizationEnabled());
    EXPECT_TRUE(analyzer.areCovalentBondsCreated());
    EXPECT_TRUE(analyzer.isPartialOccupationFeasible());
    EXPECT_DOUBLE_EQ(analyzer.getSpaceGroupPrecision(), 0.7 * bohrPerAngstrom);
    EXPECT_EQ(analyzer.getMinimumSpaceGroupNumber().getValue(), 1);
    EXPECT_EQ(analyzer.getMaximumSpaceGroupNumber().getValue(), 230);
}

// The second argument serves to name the caller: on failure its type name becomes the class name
// of the exception. That is why the same error carries the analyzer's name when it comes from
// initialize and the reader's name here.
TEST(VoronoiCrystallographicAnalyzerSettings, ToNecessityAcceptsSixWordsAndNamesItsReader) {
    for (const char* word : {"ON", "On", "on"}) {
        EXPECT_TRUE(Analyzer::toNecessity(word, Analyzer())) << word;
    }
    for (const char* word : {"OFF", "Off", "off"}) {
        EXPECT_FALSE(Analyzer::toNecessity(word, Analyzer())) << word;
    }
    const StreamReader otherReader;
    // The match is exact. Mixed case such as "oN" fails, and so does "ON " with its trailing
    // space, since the word is not trimmed here.
    for (const char* word : {"", "oN", "oFF", "ON ", "true", "1"}) {
        SCOPED_TRACE(word);
        expectFailure<InvalidFileException>(
            [&] { Analyzer::toNecessity(word, otherReader); },
            {getTypeName<StreamReader>(), "toNecessity", "Could not read necessity texts."});
    }
}

// Values with which every crystal would fail end the read, before any file: each named with its value. The
// limits themselves pass, and a structure bonded with them reads.
TEST(VoronoiCrystallographicAnalyzerSettings, SettingsThatFailEveryCrystalAreRefusedWhenRead) {
    // The refusals come from initialize itself, so the expected class is the analyzer for all of
    // them.
    const std::string analyzerClass = getTypeName<Analyzer>();
    struct Case {
        std::string text;
        std::string message;  // empty: accepted
    };
    // The cases sit on both sides of each limit. The boundary ratio must exceed 1, so 1.0 is
    // refused while 1.0000000000000002, the next double above it, is accepted. The extension ratio
    // may be exactly 0, and the space group precision must exceed 0. The messages show the value
    // as parsed and printed again, so 1.0 appears as 1 and -1e-9 as -1e-09.
    const std::vector<Case> cases = {
        {voronoiBlock("Boundary.Ratio.of.Chemical.Bond.Distance 1.0\n"),
         "Boundary.Ratio.of.Chemical.Bond.Distance of 1 is refused: the ratio must be more than 1, or every crystal "
         "would fail."},
        {voronoiBlock("Boundary.Ratio.of.Chemical.Bond.Distance 0.5\n"),
         "Boundary.Ratio.of.Chemical.Bond.Distance of 0.5 is refused: the ratio must be more than 1, or every "
         "crystal would fail."},
        {voronoiBlock("Boundary.Ratio.of.Chemical.Bond.Distance 1.0000000000000002\n"), ""},
        {voronoiBlock("Chemical.Bond.Extension.Ratio -0.1\n"),
         "Chemical.Bond.Extension.Ratio of -0.1 is refused: the ratio must not be less than 0, or every crystal "
         "would fail."},
        {voronoiBlock("Chemical.Bond.Extension.Ratio -1e-9\n"),
         "Chemical.Bond.Extension.Ratio of -1e-09 is refused: the ratio must not be less than 0, or every crystal "
         "would fail."},
        {voronoiBlock("Chemical.Bond.Extension.Ratio 0\n"), ""},
        {analysisBlock("Space.Group.Precision 0\n"),
         "Space.Group.Precision of 0 is refused: the precision must be more than 0, or every crystal would fail."},
        {analysisBlock("Space.Group.Precision -0.3\n"),
         "Space.Group.Precision of -0.3 is refused: the precision must be more than 0, or every crystal would "
         "fail."},
        {analysisBlock("Space.Group.Precision 1e-300\n"), ""},
    };
    const CrystallographicInformation rutile = loadCif("cif/libavogadro-data_TiO2-Rutile.cif");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        if (!test.message.empty()) {
            expectFailure<InvalidFileException>([&] { makeAnalyzer(test.text); },
                                                {analyzerClass, "initialize", test.message});
        } else if (test.text.find("VORONOI") != std::string::npos) {
            // The header of the second block contains this word and that of the first does not, so
            // the search tells which kind of setting is tested. Accepted bonding ratios must also
            // carry a whole crystal through the read, which shows that the limit is not set too
            // low.
            EXPECT_NO_THROW(makeAnalyzer(test.text).readCifFile(rutile));
        } else {
            // Here the settings read alone has to succeed; no crystal is read with a precision as
            // small as 1e-300.
            EXPECT_NO_THROW(makeAnalyzer(test.text));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Real crystals

struct ReferenceCrystal {
    std::string file;
    int spaceGroup;
    // Must divide the atom total of the conventional formula, and the quotient must divide each of
    // its counts, because the primitive test derives its formula by integer division. Spinel has 8
    // + 16 + 32 = 56 atoms and 14 primitive ones, hence 4 lattice points.
    std::size_t primitiveAtoms;
    // Counts in the whole conventional cell, not the reduced chemical formula: halite is 4 Na and
    // 4 Cl.
    std::map<std::string, std::size_t> conventionalFormula;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// the struct. Without it a failing case would be shown as raw bytes instead of the file name.
void PrintTo(const ReferenceCrystal& crystal, std::ostream* stream) { *stream << crystal.file; }

// Space groups (spglib, 0.01 to 0.3 angstrom), primitive atom counts and conventional formulas from
// tests/data/cif/reference.jsonl. Crystals whose group holds at the default precision of 0.7 angstrom.
const std::vector<ReferenceCrystal> referenceCrystals = {
    // cubic
    {"libavogadro-data_NaCl-Halite.cif", 225, 2, {{"Na", 4}, {"Cl", 4}}},
    {"libavogadro-data_CaF2-Fluorite.cif", 225, 3, {{"Ca", 4}, {"F", 8}}},
    {"libavogadro-data_ZnS-Sphalerite.cif", 216, 2, {{"Zn", 4}, {"S", 4}}},
    {"literature_cscl.cif", 221, 2, {{"Cs", 1}, {"Cl", 1}}},
    {"literature_spinel.cif", 227, 14, {{"Mg", 8}, {"Al", 16}, {"O", 32}}},
    // hexagonal
    {"libavogadro-data_ZnO-Zincite.cif", 186, 4, {{"Zn", 2}, {"O", 2}}},
    {"libavogadro-data_WC.cif", 187, 2, {{"W", 1}, {"C", 1}}},
    {"libavogadro-data_Be3Al2-SiO3-6-Beryl.cif", 192, 58, {{"Be", 6}, {"Al", 4}, {"Si", 12}, {"O", 36}}},
    // trigonal
    {"libavogadro-data_Al2O3-Corundum.cif", 167, 10, {{"Al", 12}, {"O", 18}}},
    {"libavogadro-data_B2O3.cif", 152, 15, {{"B", 6}, {"O", 9}}},
    {"libavogadro-data_CdCl2.cif", 166, 3, {{"Cd", 3}, {"Cl", 6}}},
    {"libavogadro-data_CaCO3-Calcite.cif", 167, 10, {{"Ca", 6}, {"C", 6}, {"O", 18}}},
    // tetragonal and orthorhombic
    {"libavogadro-data_TiO2-Rutile.cif", 136, 6, {{"Ti", 2}, {"O", 4}}},
    {"libavogadro-data_TiO2-Anatase.cif", 141, 6, {{"Ti", 4}, {"O", 8}}},
    {"cif2hkl_LaMnO3.cif", 62, 20, {{"La", 4}, {"Mn", 4}, {"O", 12}}},
    // monoclinic
    {"libavogadro-data_CuO-Tenorite.cif", 15, 4, {{"Cu", 4}, {"O", 4}}},
    {"libavogadro-data_Na2CO3-Natrite.cif", 12, 12, {{"Na", 8}, {"C", 4}, {"O", 12}}},
};

class ReferenceCrystalTest : public testing::TestWithParam<ReferenceCrystal> {};

// Uses an analyzer that was never initialized, so the built-in defaults alone must lead to the
// reference group.
TEST_P(ReferenceCrystalTest, ConventionalCellHasTheReferenceGroupAndFormula) {
    const ReferenceCrystal& reference = GetParam();
    const OptimalCrystalStructure structure = Analyzer().readConventionalCifFile(loadCif("cif/" + reference.file));
    EXPECT_TRUE(structure.isSymmetryKnown());
    EXPECT_EQ(structure.getSpaceGroupNumber().getValue(), reference.spaceGroup);
    EXPECT_EQ(countElements(structure), reference.conventionalFormula);
    // Labels are checked for presence only; the reference holds no expected values for them.
    for (const OptimalAtom& atom : structure.getAtoms()) {
        EXPECT_FALSE(atom.getSiteLabel().empty());
    }
}

TEST_P(ReferenceCrystalTest, PrimitiveCellHasTheReferenceGroupAndAtomCount) {
    const ReferenceCrystal& reference = GetParam();
    const OptimalCrystalStructure structure = Analyzer().readCifFile(loadCif("cif/" + reference.file));
    EXPECT_TRUE(structure.isSymmetryKnown());
    EXPECT_EQ(structure.getSpaceGroupNumber().getValue(), reference.spaceGroup);
    ASSERT_EQ(structure.getAtoms().size(), reference.primitiveAtoms);
    std::size_t conventionalAtoms = 0;
    // Adds up the atoms of the conventional cell; the element names play no part here.
    for (const auto& [element, count] : reference.conventionalFormula) {
        conventionalAtoms += count;
    }
    // The primitive formula is the conventional one divided by the number of lattice points.
    const std::size_t latticePoints = conventionalAtoms / reference.primitiveAtoms;
    std::map<std::string, std::size_t> primitiveFormula;
    for (const auto& [element, count] : reference.conventionalFormula) {
        // For spinel with 4 lattice points this turns 8 Mg, 16 Al and 32 O into 2, 4 and 8, which
        // add up to the 14 primitive atoms. Where the cell is already primitive, as in rutile, the
        // divisor is 1 and the formula stays the same.
        primitiveFormula[element] = count / latticePoints;
    }
    EXPECT_EQ(countElements(structure), primitiveFormula);
}

INSTANTIATE_TEST_SUITE_P(VoronoiCrystallographicAnalyzer, ReferenceCrystalTest, testing::ValuesIn(referenceCrystals),
                         [](const testing::TestParamInfo<ReferenceCrystal>& info) {
                             // Drops the four characters of ".cif". GoogleTest allows only
                             // letters, digits and underscores in a parameter name, so the rest is
                             // replaced: "literature_cscl.cif" becomes "literature_cscl" and
                             // "libavogadro-data_WC.cif" becomes "libavogadro_data_WC". The names
                             // must also stay unique within the suite, so a file can be listed
                             // here once.
                             std::string name = info.param.file.substr(0, info.param.file.size() - 4);
                             for (char& c : name) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// The lists have the form that coordinationNumbers returns, sorted and without repeats. A single
// number means that all atoms of the element must have it.
struct CoordinationCase {
    std::string file;
    std::map<std::string, std::vector<std::size_t>> numbers;
};

void PrintTo(const CoordinationCase& test, std::ostream* stream) { *stream << test.file; }

// Textbook coordination numbers; only oppositely charged neighbours count under the default settings,
// so the perovskite's O has 2 Ti and 4 Sr neighbours and Sr its 12 O.
const std::vector<CoordinationCase> textbookCoordinations = {
    {"libavogadro-data_NaCl-Halite.cif", {{"Na", {6}}, {"Cl", {6}}}},
    {"literature_cscl.cif", {{"Cs", {8}}, {"Cl", {8}}}},
    {"libavogadro-data_CaF2-Fluorite.cif", {{"Ca", {8}}, {"F", {4}}}},
    {"libavogadro-data_TiO2-Rutile.cif", {{"Ti", {6}}, {"O", {3}}}},
    {"libavogadro-data_ZnS-Sphalerite.cif", {{"Zn", {4}}, {"S", {4}}}},
    {"libavogadro-data_SrTiO3-Tausonite.cif", {{"Ti", {6}}, {"Sr", {12}}, {"O", {6}}}},
    {"libavogadro-data_Al2O3-Corundum.cif", {{"Al", {6}}, {"O", {4}}}},
    {"libavogadro-data_ZnO-Zincite.cif", {{"Zn", {4}}, {"O", {4}}}},
};

class TextbookCoordinationTest : public testing::TestWithParam<CoordinationCase> {};

TEST_P(TextbookCoordinationTest, DefaultSettingsGiveTheTextbookNumbers) {
    const CoordinationCase& test = GetParam();
    const CrystallographicInformation information = loadCif("cif/" + test.file);
    const Analyzer analyzer;
    const OptimalCrystalStructure conventional = analyzer.readConventionalCifFile(information);
    EXPECT_EQ(coordinationNumbers(conventional), test.numbers);
    // The totals alone could hide a swap of one kind of neighbour for another, so the signs of the
    // charges are checked as well.
    EXPECT_FALSE(hasLikeChargedCoordination(conventional));
    // The numbers do not depend on the cell, since neighbours in adjacent cells count too. The
    // primitive cell of halite has one Na and one Cl, yet Na must still have six neighbours.
    const OptimalCrystalStructure primitive = analyzer.readCifFile(information);
    EXPECT_EQ(coordinationNumbers(primitive), test.numbers);
}

INSTANTIATE_TEST_SUITE_P(VoronoiCrystallographicAnalyzer, TextbookCoordinationTest,
                         testing::ValuesIn(textbookCoordinations));

// Reads the same crystals with and without like-charged bonding. The switch does not simply add
// the nearest atoms of the same charge: a neighbour still has to pass the distance and face tests,
// which is why fluorite and rutile change and rock salt does not.
TEST(VoronoiCrystallographicAnalyzer, CovalentBondSwitchAddsLikeChargedNeighbours) {
    const Analyzer ionic;
    const Analyzer covalent = makeAnalyzer(voronoiBlock("Create.Covalent.Bonds ON\n"));

    // Fluorite: each F gains the six F of its simple-cubic sublattice (2.73 angstrom, within 1.5 times
    // the 2.37 angstrom of Ca-F); Ca keeps its eight F.
    const CrystallographicInformation fluorite = loadCif("cif/libavogadro-data_CaF2-Fluorite.cif");
    // F ends at 10 because its four Ca neighbours stay and six F join them.
    const OptimalCrystalStructure covalentFluorite = covalent.readConventionalCifFile(fluorite);
    EXPECT_TRUE(hasLikeChargedCoordination(covalentFluorite));
    EXPECT_EQ(coordinationNumbers(covalentFluorite),
              (std::map<std::string, std::vector<std::size_t>>{{"Ca", {8}}, {"F", {10}}}));
    for (const OptimalAtom& atom : covalentFluorite.getAtoms()) {
        if (atom.getIon().getOxidationState().getValue() < 0) {
            // Counts the neighbours that equal the atom's own ion. This proves that the six added
            // ones are F, which the total of 10 could not show by itself.
            EXPECT_EQ(std::count(atom.getCoordinations().begin(), atom.getCoordinations().end(), atom.getIon()), 6);
        }
    }

    // Rutile (tetragonal): O gains three O, Ti its faces to Ti lie beyond the octahedron.
    const CrystallographicInformation rutile = loadCif("cif/libavogadro-data_TiO2-Rutile.cif");
    // The baseline without the switch, so that the rise of O from 3 to 6 below is due to the
    // switch alone.
    EXPECT_EQ(coordinationNumbers(ionic.readConventionalCifFile(rutile)),
              (std::map<std::string, std::vector<std::size_t>>{{"Ti", {6}}, {"O", {3}}}));
    EXPECT_EQ(coordinationNumbers(covalent.readConventionalCifFile(rutile)),
              (std::map<std::string, std::vector<std::size_t>>{{"Ti", {6}}, {"O", {6}}}));

    // Rock salt: the twelve like-charged second neighbours fail the face test either way.
    const CrystallographicInformation halite = loadCif("cif/libavogadro-data_NaCl-Halite.cif");
    const OptimalCrystalStructure covalentHalite = covalent.readConventionalCifFile(halite);
    // Distance would not keep these neighbours out: they lie at 2.82 * 1.414 = 3.99 angstrom,
    // within 1.5 * 2.82 = 4.23. But the cells around the ions are cubes, and second neighbours
    // meet only along an edge, so there is no shared face to count.
    EXPECT_FALSE(hasLikeChargedCoordination(covalentHalite));
    EXPECT_EQ(coordinationNumbers(covalentHalite),
              (std::map<std::string, std::vector<std::size_t>>{{"Na", {6}}, {"Cl", {6}}}));
}

// With symmetrisation disabled the analyzer lowers the precision until the CIF's group appears.
struct SymmetrisationCase {
    std::string file;
    // Goes in front of the symmetrisation line in the same block, so a non-empty value needs its
    // own newline at the end.
    std::string extraLines;
    int enabledGroup;   // the group the search finds at the configured precision
    int disabledGroup;  // the CIF's group where some lowered precision reproduces it
    // Size of the conventional cell obtained with symmetrisation disabled. It guards against a
    // result that has the right group but the wrong setting or merged atoms.
    std::size_t disabledConventionalAtoms;
};

void PrintTo(const SymmetrisationCase& test, std::ostream* stream) { *stream << test.file; }

const std::vector<SymmetrisationCase> symmetrisationCases = {
    // monoclinic P2_1/c: at 0.7 angstrom its two Ag sites merge into C2/c
    {"libavogadro-data_AgO.cif", "", 15, 14, 8},
    // monoclinic MoO2 is a distorted rutile
    {"libavogadro-data_MoO2-Tugarinovite.cif", "", 136, 14, 12},
    // tetragonal BaTiO3 with its small Ti shift looks cubic at 0.7 angstrom
    {"python3-pyobjcryst_BaTiO3.cif", "", 221, 99, 5},
    // trigonal Rh2O3
    {"libavogadro-data_Rh2O3.cif", "", 166, 167, 30},
    // In2O3 is 206 at 0.3 angstrom and 199 at 0.1 angstrom (reference): from 0.3 angstrom the
    // lowered precision reaches 199 ...
    {"libavogadro-data_In2O3.cif", "Space.Group.Precision 0.3\n", 206, 199, 80},
    // ... from 0.7 angstrom it stops at 0.7 * 0.95^19 = 0.26 angstrom and keeps the first conversion.
    {"libavogadro-data_In2O3.cif", "", 206, 206, 80},
};

class SymmetrisationTest : public testing::TestWithParam<SymmetrisationCase> {};

// Each crystal is read twice from the same CIF data with settings that differ only in the
// symmetrisation switch, so the change of group comes from the retries with lower precision. With
// a start of 0.3 angstrom the last retry is at 0.3 * 0.95^19 = 0.11 angstrom.
TEST_P(SymmetrisationTest, DisabledSymmetrisationSeeksTheCifGroup) {
    const SymmetrisationCase& test = GetParam();
    const CrystallographicInformation information = loadCif("cif/" + test.file);
    const Analyzer enabled = makeAnalyzer(analysisBlock(test.extraLines));
    const Analyzer disabled = makeAnalyzer(analysisBlock(test.extraLines + "Enable.Symmetrization.of.Cif.Files OFF\n"));
    EXPECT_EQ(enabled.readConventionalCifFile(information).getSpaceGroupNumber().getValue(), test.enabledGroup);
    const OptimalCrystalStructure structure = disabled.readConventionalCifFile(information);
    EXPECT_EQ(structure.getSpaceGroupNumber().getValue(), test.disabledGroup);
    EXPECT_EQ(structure.getAtoms().size(), test.disabledConventionalAtoms);
}

// The default numbered names are used here. In2O3 is listed twice with different settings, so
// names made from the file would collide.
INSTANTIATE_TEST_SUITE_P(VoronoiCrystallographicAnalyzer, SymmetrisationTest, testing::ValuesIn(symmetrisationCases));

// Counts the conversions and their precisions.
class CountingStructure : public OptimalCrystalStructure {
public:
    using OptimalCrystalStructure::OptimalCrystalStructure;

    // The analyzer works on a reference to the base class and reaches this override through the
    // virtual call. The precision is noted before the base conversion runs, so an attempt that
    // throws is counted as well.
    void convertToPrimitiveStructure(double precision) override {
        primitivePrecisions.push_back(precision);
        OptimalCrystalStructure::convertToPrimitiveStructure(precision);
    }
    void convertToConventionalStructure(double precision) override {
        conventionalPrecisions.push_back(precision);
        OptimalCrystalStructure::convertToConventionalStructure(precision);
    }

    // Both lists are in call order, so the last entry is the conversion that determined the final
    // state of the structure.
    std::vector<double> primitivePrecisions;
    std::vector<double> conventionalPrecisions;
};

// Drives symmetrizeStructure directly and checks the sequence of precisions, not just the result.
// One conversion is enough when symmetrisation is enabled, when the CIF's group is 1, when atoms
// were removed, or when the first attempt already gives the CIF's group. Otherwise the precision
// is lowered step by step.
TEST(VoronoiCrystallographicAnalyzer, SymmetrizeStructureConvertsOnceOrRetriesWithLowerPrecision) {
    // Monoclinic tenorite, C2/c (15).
    VoronoiCrystalStructure voronoi(loadCif("cif/libavogadro-data_CuO-Tenorite.cif"));
    // Done once before the loop, because a new structure is built from this model for each case.
    voronoi.identifyOppositelyChargedNeighbours();
    const Analyzer enabled;
    const Analyzer disabled = makeAnalyzer(analysisBlock("Enable.Symmetrization.of.Cif.Files OFF\n"));
    const double p = enabled.getSpaceGroupPrecision();

    struct Case {
        const Analyzer* analyzer;
        // Tenorite is group 15, so 230 stands for a group that cannot be reached, 15 for one that
        // matches at once, and 1 for a CIF without symmetry to reproduce.
        int cifGroup;
        bool atomsRemoved;
        StandardCell cell;
        // 21 is the full failing sequence: 20 attempts at p * 0.95^k for k from 0 to 19, the first
        // of them at p itself, and one more conversion at p.
        std::size_t conversions;
        // Expected return value. It is also true where no comparison with the CIF's group is
        // needed, so with enabled symmetrisation it does not mean that the groups agree.
        bool reproduced;
    };
    const std::vector<Case> cases = {
        {&enabled, 230, false, StandardCell::conventional, 1, true},
        {&disabled, 1, false, StandardCell::conventional, 1, true},
        {&disabled, 230, true, StandardCell::conventional, 1, true},
        {&disabled, 15, false, StandardCell::conventional, 1, true},
        // no precision gives 230: twenty lowered ones, then the configured one again
        {&disabled, 230, false, StandardCell::conventional, 21, false},
        {&disabled, 230, false, StandardCell::primitive, 21, false},
        {&enabled, 230, false, StandardCell::primitive, 1, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "group " << test.cifGroup << ", removed " << test.atomsRemoved
                                        << ", conventional " << (test.cell == StandardCell::conventional));
        // A new structure for each case, so the recorded lists start empty and no conversion of an
        // earlier case shows through.
        CountingStructure structure(voronoi);
        const bool reproduced = test.analyzer->symmetrizeStructure(structure, SpaceGroupNumber(test.cifGroup),
                                                                   test.atomsRemoved, test.cell);
        EXPECT_EQ(reproduced, test.reproduced);
        const std::vector<double>& used =
            test.cell == StandardCell::conventional ? structure.conventionalPrecisions : structure.primitivePrecisions;
        const std::vector<double>& unused =
            test.cell == StandardCell::conventional ? structure.primitivePrecisions : structure.conventionalPrecisions;
        // The retries must stay with the requested cell; one call of the other conversion would
        // leave an entry here.
        EXPECT_TRUE(unused.empty());
        // Has to stop the test on a mismatch, because the check of the last entry below would be
        // undefined on an empty list.
        ASSERT_EQ(used.size(), test.conversions);
        double expected = p;
        // Leaves out the last entry. Writing k + 1 < size avoids subtracting from an unsigned
        // size, and with a single conversion the body does not run at all. With 21 entries it
        // checks k from 0 to 19, where the last expected value is about 0.377 * p.
        for (std::size_t k = 0; k + 1 < used.size(); ++k) {
            EXPECT_DOUBLE_EQ(used[k], expected) << k;
            expected *= 0.95;
        }
        // The last (or only) conversion uses the configured precision.
        EXPECT_EQ(used.back(), p);
        // Holds for the failed searches as well, since their closing conversion at p gives the
        // same group as a single one. The C-centred cell has two lattice points, hence 8
        // conventional and 4 primitive atoms.
        EXPECT_EQ(structure.getSpaceGroupNumber().getValue(), 15);
        EXPECT_EQ(structure.getAtoms().size(), test.cell == StandardCell::conventional ? 8u : 4u);
    }
}

// Pyrite-type MnTe2 with Te at exactly x = 5/8 once ended as "Could not compare optimal atoms since coordination
// is different.": equivalent atoms got different neighbours from ties broken by round-off. It reads like the
// same crystal at x = 0.626, into the same structure type.
TEST(VoronoiCrystallographicAnalyzer, PyriteWithTiedDistancesReadsLikeItsUntiedNeighbour) {
    // The order of the pair matters: the crystal with the exact ties comes first.
    const auto [tied, untied] = VoronoiTest::loadPyriteWithAndWithoutTies();

    const Analyzer analyzer;
    const OptimalCrystalStructure primitive = analyzer.readCifFile(tied);
    const OptimalCrystalStructure conventional = analyzer.readConventionalCifFile(tied);
    EXPECT_EQ(primitive.getSpaceGroupNumber().getValue(), 205);
    // Four formula units of MnTe2, that is 4 Mn and 8 Te.
    EXPECT_EQ(conventional.getAtoms().size(), 12u);
    EXPECT_EQ(coordinationNumbers(primitive), coordinationNumbers(analyzer.readCifFile(untied)));
    // Equal coordination numbers do not yet mean the same structure type, so the fingerprints are
    // compared too.
    EXPECT_EQ(primitive.getAnonymousFingerprint(), analyzer.readCifFile(untied).getAnonymousFingerprint());
}

TEST(VoronoiCrystallographicAnalyzer, CreatedVoronoiStructureCarriesTheAtomsAndTheNeighbourRule) {
    // Tetragonal rutile in its conventional cell.
    const CrystallographicInformation rutile = loadCif("cif/libavogadro-data_TiO2-Rutile.cif");
    // 0.05 differs from the default of 0.1, so finding it in the created model proves that the
    // setting was passed on. The boundary ratio is left alone and must arrive as its default of
    // 1.5.
    const Analyzer analyzer = makeAnalyzer(voronoiBlock("Chemical.Bond.Extension.Ratio 0.05\n"));
    const OptimalCrystalStructure optimal = analyzer.readConventionalCifFile(rutile);
    const VoronoiCrystalStructure voronoi = analyzer.createVoronoiCrystalStructure(optimal);

    EXPECT_EQ(voronoi.getUnitCell().getLatticeMatrix(), optimal.getUnitCell().getLatticeMatrix());
    EXPECT_DOUBLE_EQ(voronoi.getChemicalBondExtensionRatio(), 0.05);
    EXPECT_DOUBLE_EQ(voronoi.getChemicalBondBoundaryRatio(), 1.5);
    EXPECT_DOUBLE_EQ(voronoi.getMaximumBondingRadius(), VoronoiCrystalStructure::defaultMaximumBondingRadius);
    // The loop below indexes both lists with the same i, so the sizes must agree before it starts.
    ASSERT_EQ(voronoi.getAtoms().size(), optimal.getAtoms().size());
    for (std::size_t i = 0; i < optimal.getAtoms().size(); ++i) {
        // The atoms are expected in the same order as in the source structure; ion and position
        // are compared exactly because the conversion must not alter them.
        const auto& atom = voronoi.getAtoms()[i];
        EXPECT_EQ(atom.getIon(), optimal.getAtoms()[i].getIon());
        EXPECT_EQ(atom.getPosition(), optimal.getAtoms()[i].getPosition());
        EXPECT_EQ(atom.getSiteOccupancy(), 1.0);
        // With the covalent switch off, both like-charged lists stay empty and the ordinary
        // neighbours alone must account for the coordinations of the source atom.
        EXPECT_TRUE(atom.getLikeChargedNeighbours().empty());
        EXPECT_TRUE(atom.getTranslatedLikeChargedNeighbours().empty());
        EXPECT_EQ(atom.getNeighbours().size(), optimal.getAtoms()[i].getCoordinations().size());
    }

    // Starts from the same structure, whose coordinations were made without covalent bonds. The
    // like-charged neighbours must therefore be found anew by the model and cannot come from the
    // source.
    const VoronoiCrystalStructure covalent =
        makeAnalyzer(voronoiBlock("Create.Covalent.Bonds ON\n")).createVoronoiCrystalStructure(optimal);
    std::size_t likeCharged = 0;
    for (const auto& atom : covalent.getAtoms()) {
        // Like-charged neighbours are split over two lists, so both have to be added to get the
        // full number of an atom.
        likeCharged += atom.getLikeChargedNeighbours().size() + atom.getTranslatedLikeChargedNeighbours().size();
    }
    // Three O neighbours of each of the four O atoms.
    EXPECT_EQ(likeCharged, 12u);
}

TEST(VoronoiCrystallographicAnalyzer, RoundTripThroughTheVoronoiModelKeepsTheStructure) {
    const Analyzer analyzer;
    // Monoclinic and trigonal crystals, from their conventional and their primitive cells.
    for (const char* file : {"libavogadro-data_CuO-Tenorite.cif", "libavogadro-data_Al2O3-Corundum.cif"}) {
        SCOPED_TRACE(file);
        const CrystallographicInformation information = loadCif(std::string("cif/") + file);
        const OptimalCrystalStructure conventional = analyzer.readConventionalCifFile(information);
        // Both cells must lead back to the same conventional structure. For the primitive start
        // this means that the way through the Voronoi model restores the atoms that the smaller
        // cell leaves out, for example from 4 to 8 in tenorite.
        for (const OptimalCrystalStructure& start : {conventional, analyzer.readCifFile(information)}) {
            const OptimalCrystalStructure back =
                analyzer.createConventionalStructure(analyzer.createVoronoiCrystalStructure(start));
            EXPECT_TRUE(back.isSymmetryKnown());
            EXPECT_EQ(back.getSpaceGroupNumber(), conventional.getSpaceGroupNumber());
            EXPECT_EQ(back.getAtoms().size(), conventional.getAtoms().size());
            // The fingerprint is compared in addition to group and atom count, which two different
            // structures could share.
            EXPECT_EQ(back.getFingerprint(), conventional.getFingerprint());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Pruning

TEST(VoronoiCrystallographicAnalyzer, TooShortDistancesOfARealCrystalRejectIt) {
    // Na-Cl in rock salt is 2.820 angstrom.
    const CrystallographicInformation halite = loadCif("cif/libavogadro-data_NaCl-Halite.cif");
    // 2.83 lies just above the shortest distance and 2.81 below just under it, so together they
    // enclose the 2.820 angstrom and would reveal a wrong unit conversion of the bound.
    expectFailure<InvalidOperationException>(
        [&] { makeAnalyzer(analysisBlock("Lower.Bound.of.Feasible.Interatomic.Distance 2.83\n")).readCifFile(halite); },
        {getTypeName<Analyzer>(), "readCifFile", "There is infeasible interatomic distances."});
    // The conventional read reports the same failure, and the method name in it is still
    // readCifFile. Code that looks at the method name cannot tell the two calls apart.
    expectFailure<InvalidOperationException>(
        [&] {
            makeAnalyzer(analysisBlock("Lower.Bound.of.Feasible.Interatomic.Distance 2.83\n"))
                .readConventionalCifFile(halite);
        },
        {getTypeName<Analyzer>(), "readCifFile", "There is infeasible interatomic distances."});
    EXPECT_EQ(makeAnalyzer(analysisBlock("Lower.Bound.of.Feasible.Interatomic.Distance 2.81\n"))
                  .readConventionalCifFile(halite)
                  .getAtoms()
                  .size(),
              8u);
}

// The lines go into the analysis block only, so bonding keys of the other block would have no
// effect here.
struct PruningCase {
    std::string file;
    std::string lines;
    std::map<std::string, std::size_t> conventionalFormula;  // empty: the crystal is rejected
    // Not looked at when the formula is empty, since the test returns after checking the
    // rejection.
    std::map<std::string, std::vector<std::size_t>> coordinations;
};

// The settings are printed with the file because the same file appears in several cases.
void PrintTo(const PruningCase& test, std::ostream* stream) { *stream << test.file << " / " << test.lines; }

// Rock salt variants (tests/data/analyzer): Na split over the 24 places 0.70 angstrom around its
// site with occupancy 1/6 (neighbouring places 0.99 angstrom apart); Na with vacancies (0.9);
// F on the Na site, both fully occupied.
const std::vector<PruningCase> pruningCases = {
    // the split places compete within 1.0 angstrom: every Na goes, the Cl lattice stays
    {"NaCl-split-Na-site.cif", "", {{"Cl", 4}}, {{"Cl", {0}}}},
    // below 0.99 angstrom nothing competes; the places are 0.99 apart, above the lower bound
    {"NaCl-split-Na-site.cif",
     "Space.Group.Precision 0.1\nPartial.Occupation.Atomic.Position.Precision 0.6\n",
     {{"Na", 24}, {"Cl", 4}},
     {{"Na", {1}}, {"Cl", {6}}}},
    // ... unless the lower bound lies above 0.99 angstrom
    {"NaCl-split-Na-site.cif",
     "Partial.Occupation.Atomic.Position.Precision 0.6\nLower.Bound.of.Feasible.Interatomic.Distance 1.2\n",
     {},
     {}},
    // a partially occupied atom without a partially occupied partner stays
    {"NaCl-Na-vacancies.cif", "", {{"Na", 4}, {"Cl", 4}}, {{"Na", {6}}, {"Cl", {6}}}},
    // overlapping atoms both go
    {"NaCl-F-on-Na-site.cif", "", {{"Cl", 4}}, {{"Cl", {0}}}},
    // without the overlap removal the short-distance test rejects the crystal
    {"NaCl-F-on-Na-site.cif", "Atomic.Position.Precision 0\n", {}, {}},
};

class PruningTest : public testing::TestWithParam<PruningCase> {};

TEST_P(PruningTest, CrystalIsPrunedOrRejected) {
    const PruningCase& test = GetParam();
    const CrystallographicInformation information = loadCif("analyzer/" + test.file);
    const Analyzer analyzer = makeAnalyzer(analysisBlock(test.lines));
    if (test.conventionalFormula.empty()) {
        // Both ways of reading must reject the crystal, and with the same exception.
        for (const auto& call : std::vector<std::function<void()>>{
                 [&] { analyzer.readCifFile(information); }, [&] { analyzer.readConventionalCifFile(information); }}) {
            expectFailure<InvalidOperationException>(
                call, {getTypeName<Analyzer>(), "readCifFile", "There is infeasible interatomic distances."});
        }
        return;
    }
    const OptimalCrystalStructure structure = analyzer.readConventionalCifFile(information);
    // The cases that are not rejected keep group 225, because atoms are removed from whole sets of
    // equivalent sites and the Cl lattice left behind has this symmetry too.
    EXPECT_EQ(structure.getSpaceGroupNumber().getValue(), 225);
    // The 24 Na of the split case are six places around each of the four sites. Being 0.70
    // angstrom from the site, adjacent places are 0.70 * 1.414 = 0.99 apart, so they compete at
    // the default precision of 1.0 and survive at 0.6.
    EXPECT_EQ(countElements(structure), test.conventionalFormula);
    EXPECT_EQ(coordinationNumbers(structure), test.coordinations);
}

INSTANTIATE_TEST_SUITE_P(VoronoiCrystallographicAnalyzer, PruningTest, testing::ValuesIn(pruningCases));

// Na and Cl are 2.82 angstrom apart, within the precision of 3.0, and overlapping atoms are both
// removed, so the cell is left empty. Reading must then fail and not return a structure without
// atoms.
TEST(VoronoiCrystallographicAnalyzer, CrystalWithNoAtomLeftFailsInsteadOfPassing) {
    // Every atom of rock salt has a partner within 3 angstrom.
    const Analyzer analyzer = makeAnalyzer(analysisBlock("Atomic.Position.Precision 3.0\n"));
    const CrystallographicInformation halite = loadCif("cif/libavogadro-data_NaCl-Halite.cif");
    // Only the common base type is required, so the test does not depend on which step notices the
    // empty cell or on its message.
    EXPECT_THROW(analyzer.readConventionalCifFile(halite), IException);
    EXPECT_THROW(analyzer.readCifFile(halite), IException);
}

}  // namespace
