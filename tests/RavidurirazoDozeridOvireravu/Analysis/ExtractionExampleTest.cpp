// The example parameter file of an extraction run, put to the analyzers in the order of the extraction manager.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "RavidurirazoDozeridOvireravu/Analysis/AtomicEnvironmentAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/Analysis/ChemicalCompositionAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/Analysis/ExtractionAnalyzerTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/Analysis/GeometricalFrustrationAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/Analysis/SubstructureAnalyzer.hpp"

namespace {

using namespace RavidurirazoDozeridOvireravu::Analysis;
using namespace ExtractionTest;

// Reads the whole file into memory, starting two levels above the test data directory. If the file
// cannot be opened the text stays empty, and the expectations on the block contents then fail.
System::IO::StreamReader exampleParameters() {
    std::ifstream file(std::string(TAVRIN_TEST_DATA_DIR) + "/../../examples/extraction.txt");
    std::stringstream text;
    text << file.rdbuf();
    return System::IO::StreamReader(text.str());
}

// Holds one analyzer per stage, all initialised from the same parameters, each picking out its own
// settings. The assigner also carries state from crystal to crystal: judge runs it on the current
// structure, and the later questions read its result. The substructure analyzer takes no part in
// the verdict; a test calls it after a crystal has been accepted.
struct Extraction {
    VoronoiCrystallographicAnalyzer crystallographicAnalyzer;
    AtomicEnvironmentAnalyzer environmentAnalyzer;
    ChemicalCompositionAnalyzer compositionAnalyzer;
    GeometricalFrustrationAnalyzer frustrationAnalyzer;
    SubstructureAnalyzer substructureAnalyzer;
    SuperChemicalElementAssigner assigner;

    explicit Extraction(const System::IO::StreamReader& parameters) {
        crystallographicAnalyzer.initialize(parameters);
        environmentAnalyzer.initialize(parameters);
        compositionAnalyzer.initialize(parameters);
        frustrationAnalyzer.initialize(parameters);
        substructureAnalyzer.initialize(parameters);
        assigner.initialize(parameters);
    }

    // The first question that rejects the crystal, or "accepted".
    std::string judge(const CrystallographicInformation& information) {
        // Counts ions from the listed sites, weighted by their multiplicity, so that a composition
        // can be rejected before any structure is built.
        ChemicalCompositionAnalyzer::IonicComposition sites;
        for (const auto& site : information.getAtomSites()) {
            sites.add(RoviVuzarod::Generic::IonicAtomicNumber(site.getAtomicNumber(), site.getFormalCharge()),
                      site.siteMultiplicity());
        }
        if (!compositionAnalyzer.isFeasibleChemicalComposition(sites)) return "composition of the sites";
        // Each ion needs at least one symbol from the definitions, judged by the ion alone.
        // Whether its surroundings also fit is decided later by the assigner.
        for (const auto& entry : sites) {
            if (assigner.getIonicAtomicNumberAnalyzer().getSuperAtomicSymbols(entry.first).empty()) return "ions";
        }
        if (compositionAnalyzer.isInfeasibleChemicalComposition(sites, assigner.getIonicAtomicNumberAnalyzer())) {
            return "infeasible ions";
        }
        const OptimalCrystalStructure optimal = crystallographicAnalyzer.readCifFile(information);
        const VoronoiCrystalStructure voronoi = crystallographicAnalyzer.createVoronoiCrystalStructure(optimal);
        // Must come before the remaining symbol questions, which look up candidates by the atoms
        // of this very structure.
        assigner.assignSuperChemicalElements(voronoi);
        // An atom can lose its last candidate here although its ion passed above, because the
        // assignment also takes its neighbours into account.
        for (const auto& entry : assigner.getSuperAtomicSymbolDictionary()) {
            if (entry.second.empty()) return "candidates";
        }
        const auto group = optimal.getSpaceGroupNumber().getValue();
        // Both bounds belong to the allowed range.
        if (group < crystallographicAnalyzer.getMinimumSpaceGroupNumber().getValue() ||
            group > crystallographicAnalyzer.getMaximumSpaceGroupNumber().getValue()) {
            return "space group";
        }
        if (!environmentAnalyzer.isFeasible(optimal)) return "environments";
        // The composition is judged a second time, now with one count per atom of the built cell.
        // Totals can differ from the site count: a face-centred cell holds four times the atoms of
        // its primitive cell, 56 against 14 for spinel.
        ChemicalCompositionAnalyzer::IonicComposition atoms;
        for (const auto& atom : voronoi.getAtoms()) atoms.add(atom.getIon(), 1);
        if (!compositionAnalyzer.isFeasibleChemicalComposition(atoms)) return "composition";
        // The order of these questions decides which word is returned when several would reject,
        // and the tests compare that word.
        if (!compositionAnalyzer.hasNecessarySuperChemicalElements(voronoi, assigner)) return "necessary";
        if (compositionAnalyzer.hasInfeasibleSuperChemicalElements(voronoi, assigner)) return "infeasible";
        if (!compositionAnalyzer.isFeasibleSuperChemicalSystem(voronoi, assigner)) return "system";
        if (!compositionAnalyzer.hasSuperChemicalSubcomposition(voronoi, assigner)) return "subcomposition";
        if (!frustrationAnalyzer.isFeasible(voronoi, assigner)) return "frustration";
        return "accepted";
    }
};

TEST(ExtractionExample, ReadsEveryBlockOfTheExampleFile) {
    const Extraction extraction(exampleParameters());
    EXPECT_EQ(extraction.environmentAnalyzer.getMaximumNumberOfAtomicEnvironments(), 3u);
    EXPECT_EQ(extraction.compositionAnalyzer.getSuperSubcompositions().size(), 1u);
    EXPECT_EQ(extraction.compositionAnalyzer.getFeasibleSuperChemicalSystem().toString(), "A_B_X");
    EXPECT_EQ(extraction.frustrationAnalyzer.getVertexSharingPairs().size(), 1u);
    EXPECT_EQ(extraction.frustrationAnalyzer.getEdgeSharingPairs().size(), 1u);
    EXPECT_TRUE(extraction.frustrationAnalyzer.getFaceSharingPairs().empty());
    EXPECT_EQ(extraction.substructureAnalyzer.getFeasibleSuperChemicalSystem().toString(), "B");
    // 195 is the first cubic space group, so crystals of lower symmetry are turned away.
    EXPECT_EQ(extraction.crystallographicAnalyzer.getMinimumSpaceGroupNumber().getValue(), 195);
}

TEST(ExtractionExample, KeepsSpinelAndFilesItsPyrochloreSubstructure) {
    Extraction extraction(exampleParameters());
    const CrystallographicInformation information = loadInformation(spinel);
    ASSERT_EQ(extraction.judge(information), "accepted");

    // The structures built inside judge are gone when it returns, so they are built again and the
    // assigner is run on the new Voronoi structure before the substructure is taken from it.
    const OptimalCrystalStructure optimal = extraction.crystallographicAnalyzer.readCifFile(information);
    const VoronoiCrystalStructure voronoi = extraction.crystallographicAnalyzer.createVoronoiCrystalStructure(optimal);
    extraction.assigner.assignSuperChemicalElements(voronoi);
    const VoronoiCrystalStructure substructure =
        extraction.substructureAnalyzer.createSubstructure(voronoi, extraction.assigner);
    // The example's substructure system is B alone, which leaves the four Al of the primitive
    // cell. Their pyrochlore net keeps the space group of spinel, 227.
    EXPECT_EQ(substructure.getAtoms().size(), 4u);
    EXPECT_EQ(
        extraction.crystallographicAnalyzer.createConventionalStructure(substructure).getSpaceGroupNumber().getValue(),
        227);
}

TEST(ExtractionExample, RejectsOtherCrystals) {
    Extraction extraction(exampleParameters());
    // SrTiO3 has three species and so gets past the composition of its sites; corundum, with Al3+
    // and O2-, does not.
    EXPECT_EQ(extraction.judge(loadInformation(perovskite)), "ions");                    // Ti4+ is neither A nor B
    EXPECT_EQ(extraction.judge(loadInformation(corundum)), "composition of the sites");  // two species
    // A tetrahedral cation of charge 3+ can only be B, which needs six neighbours: it keeps no candidate.
    CrystallographicInformation inverse = loadInformation(spinel);
    // Only the Mg sites have charge 2+, so they alone are raised. Mg3+, Al3+ and O2- are still
    // three species, and each still has a symbol by its ion, so the crystal gets as far as the
    // assignment.
    for (auto& site : inverse.getAtomSites()) {
        if (site.getFormalCharge() == 2) site.setFormalCharge(3);
    }
    EXPECT_EQ(extraction.judge(inverse), "candidates");
}

}  // namespace
