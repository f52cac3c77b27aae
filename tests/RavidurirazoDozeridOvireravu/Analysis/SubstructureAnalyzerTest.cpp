/*
 * Checks how SubstructureAnalyzer reads its block and how it cuts a sublattice out of an analysed
 * crystal. A CIF file is analysed into a Voronoi structure, the assigner gives its atoms symbols,
 * and createSubstructure keeps the atoms whose symbols belong to the configured system and links
 * them anew within the correlation radius. Results are checked on the atoms and links directly and
 * through the space group found for the sublattice. The assigner must have run on the same
 * structure that is handed to createSubstructure.
 */
#include "RavidurirazoDozeridOvireravu/Analysis/SubstructureAnalyzer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "RavidurirazoDozeridOvireravu/Analysis/ExtractionAnalyzerTestSupport.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace {

using RavidurirazoDozeridOvireravu::Analysis::SubstructureAnalyzer;
using namespace ExtractionTest;

const std::string block = "&CRYSTAL_EXTRACTION_SUBSTRUCTURE_DEFINITION\n";
// Cation and Anion go by charge alone, while Titanium goes by element, so Ti4+ carries both Cation
// and Titanium.
const std::string definitions =
    "&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\n"
    "Cation 1+ 2+ 3+ 4+\nAnion 1- 2-\nTitanium Ti\n";
// The parameter file gives radii in ångström and the getters return bohr. The factor is one
// ångström over the Bohr radius, both in metres, about 1.8897, so 4.5 Å is read back as about
// 8.504.
constexpr double bohrPerAngstrom = 1e-10 / 5.29177210903e-11;

SubstructureAnalyzer initialized(const std::string& text) {
    SubstructureAnalyzer analyzer;
    analyzer.initialize(parameters(text));
    return analyzer;
}

// The crystal stays a named local because two calls use it: the assigner and the analyzer must see
// the same atoms.
VoronoiCrystalStructure substructureOf(const std::string& file, const std::string& blockLines) {
    const Crystal crystal = analyse(file);
    return initialized(block + blockLines).createSubstructure(crystal.voronoi, assign(crystal.voronoi, definitions));
}

TEST(SubstructureAnalyzer, ReadsItsOwnBlockWithDefaults) {
    const SubstructureAnalyzer none = initialized("");
    // Without a block the radius is 5 Å, already converted to bohr, and the system is empty.
    EXPECT_DOUBLE_EQ(none.getMaximumCorrelationRadius(), 5.0 * bohrPerAngstrom);
    EXPECT_DOUBLE_EQ(none.getMaximumCorrelationDistanceThresholdRatio(), 1.3);
    EXPECT_TRUE(none.getFeasibleSuperChemicalSystem().empty());

    // The composition block's key of the same name is another setting.
    const SubstructureAnalyzer read = initialized(
        "&CRYSTAL_EXTRACTION_CHEMICAL_COMPOSITION_CONSTRAINTS\nFeasible.Super.Chemical.System Anion\n" + block +
        "Maximum.Correlation.Radius 4.5\n"
        "Maximum.Correlation.Distance.Threshold.Ratio 1.1\n"
        "Feasible.Super.Chemical.System Cation Titanium Cation\n");
    // The radius is converted, whereas the threshold ratio is a plain number and is compared as
    // written.
    EXPECT_DOUBLE_EQ(read.getMaximumCorrelationRadius(), 4.5 * bohrPerAngstrom);
    EXPECT_DOUBLE_EQ(read.getMaximumCorrelationDistanceThresholdRatio(), 1.1);
    // Anion from the other block must not show up here, and the repeated Cation is kept once.
    EXPECT_EQ(read.getFeasibleSuperChemicalSystem().toString(), "Cation_Titanium");
}

TEST(SubstructureAnalyzer, RefusesANegativeCorrelationRadiusWhenRead) {
    try {
        // The refusal comes from reading, before any crystal is involved, and the message must
        // name the class and the key.
        initialized(block + "Maximum.Correlation.Radius -0.5\n");
        FAIL() << "a negative radius was accepted";
    } catch (const System::IO::InvalidFileException& exception) {
        EXPECT_NE(exception.toString().find("SubstructureAnalyzer"), std::string::npos);
        EXPECT_NE(exception.toString().find("Maximum.Correlation.Radius"), std::string::npos);
    }
    // Zero is the boundary and is still accepted.
    EXPECT_DOUBLE_EQ(initialized(block + "Maximum.Correlation.Radius 0\n").getMaximumCorrelationRadius(), 0.0);
}

TEST(SubstructureAnalyzer, KeepsTheAtomsOfTheSystemLinkedToLikeChargedAtoms) {
    const Crystal crystal = analyse(perovskite);
    const SuperChemicalElementAssigner assigner = assign(crystal.voronoi, definitions);
    // A copy taken beforehand, against which the end of the test checks that the source structure
    // was not altered.
    const VoronoiCrystalStructure before = crystal.voronoi;
    const VoronoiCrystalStructure substructure =
        initialized(block + "Maximum.Correlation.Radius 4\nFeasible.Super.Chemical.System Cation\n")
            .createSubstructure(crystal.voronoi, assigner);

    // Sr and Ti remain of the five atoms; the three O carry only Anion and drop out.
    ASSERT_EQ(substructure.getAtoms().size(), 2u);
    EXPECT_EQ(substructure.getUnitCell().getLatticeMatrix(), crystal.voronoi.getUnitCell().getLatticeMatrix());
    // The correlation radius of 4 Å becomes the bonding radius of the new structure, in bohr.
    EXPECT_DOUBLE_EQ(substructure.getMaximumBondingRadius(), 4.0 * bohrPerAngstrom);
    std::size_t next = 0;
    for (const auto& atom : crystal.voronoi.getAtoms()) {
        // Skipping the anions walks the source in step with the substructure, so the comparison
        // also shows that the kept atoms retain their order.
        if (atom.getIon().getOxidationState().getValue() < 0) continue;
        // Stops the test before the index below could run past the end.
        ASSERT_LT(next, substructure.getAtoms().size());
        const auto& copy = substructure.getAtoms()[next++];
        EXPECT_EQ(copy.getIon(), atom.getIon());
        EXPECT_EQ(copy.getPosition(), atom.getPosition());
        EXPECT_EQ(copy.getSiteOccupancy(), atom.getSiteOccupancy());
    }
    // Only like-charged links (Sr2+ and Ti4+ with each other and their images).
    for (const auto& atom : substructure.getAtoms()) {
        EXPECT_TRUE(atom.getOppositelyChargedNeighbours().empty());
        EXPECT_TRUE(atom.getTranslatedOppositelyChargedNeighbours().empty());
        // Links within the cell and links to translated images are added up, because with one Sr
        // and one Ti per cell many partners are images.
        EXPECT_GT(atom.getLikeChargedNeighbours().size() + atom.getTranslatedLikeChargedNeighbours().size(), 0u);
    }
    // The given structure keeps its atoms and bonds.
    ASSERT_EQ(crystal.voronoi.getAtoms().size(), before.getAtoms().size());
    for (std::size_t i = 0; i < before.getAtoms().size(); ++i) {
        EXPECT_EQ(crystal.voronoi.getAtoms()[i].getNeighbours(), before.getAtoms()[i].getNeighbours());
    }
}

TEST(SubstructureAnalyzer, CationSublatticesHaveTheirTextbookSpaceGroups) {
    // Perovskite without O: the CsCl arrangement (Pm-3m); spinel without O: Mg on a diamond and Al on a
    // pyrochlore net (Fd-3m); rutile without O: body-centred tetragonal Ti (I4/mmm).
    const VoronoiCrystallographicAnalyzer analyzer = crystallographicAnalyzer();
    // The radius is not set in these rows, so the default of 5 Å applies. The space group is
    // worked out anew from the cations that remain, which is why rutile gives 139 here.
    const std::pair<const char*, int> expected[] = {{perovskite, 221}, {spinel, 227}, {rutile, 139}};
    for (const auto& [file, spaceGroup] : expected) {
        const VoronoiCrystalStructure substructure = substructureOf(file, "Feasible.Super.Chemical.System Cation\n");
        EXPECT_EQ(analyzer.createConventionalStructure(substructure).getSpaceGroupNumber().getValue(), spaceGroup)
            << file;
    }
}

TEST(SubstructureAnalyzer, LeavesOutAtomsOutsideTheSystem) {
    // Absent has no definition and is ignored next to Titanium, which leaves the single Ti of the
    // cell.
    EXPECT_EQ(substructureOf(perovskite, "Feasible.Super.Chemical.System Titanium Absent\n").getAtoms().size(), 1u);
    // Nothing of the system in the crystal, or no system at all: the cell without atoms.
    for (const char* lines : {"Feasible.Super.Chemical.System Absent\n", ""}) {
        const VoronoiCrystalStructure empty = substructureOf(rutile, lines);
        EXPECT_TRUE(empty.getAtoms().empty()) << lines;
        // The lattice is kept even when no atom is, and is compared with a fresh analysis of the
        // same file.
        EXPECT_EQ(empty.getUnitCell().getLatticeMatrix(), analyse(rutile).voronoi.getUnitCell().getLatticeMatrix());
    }
}

}  // namespace
