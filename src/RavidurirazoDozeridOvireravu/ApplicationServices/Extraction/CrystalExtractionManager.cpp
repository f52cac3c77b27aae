/*
 * Decides for an extraction worker whether a crystal is taken. The parameter file sets the bonding
 * criterion and the analyzers; after that one test judges the ions of a CIF file's site list, and
 * a second, costlier one judges the structures built from the crystal. Both stop at the first
 * refusal. The second test fills the assigner's candidates for the length of one question, so a
 * manager must not be used by two threads at once.
 */
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Extraction/CrystalExtractionManager.hpp"

#include <string>

#include "RoviVuzarod/Generic/ChemicalComposition.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "RoviVuzarod/Generic/OxidationState.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Extraction {

using RoviVuzarod::Generic::IonicAtomicNumber;
using IonicComposition = RoviVuzarod::Generic::ChemicalComposition<IonicAtomicNumber>;

void CrystalExtractionManager::initialize(const System::IO::StreamReader& parameters) {
    // Set again on each call, so that a settings block without the key gives voronoiPolyhedra and
    // not the criterion of an earlier call. A text that was read but cannot be converted throws.
    chemicalBondingCriterion = ChemicalBondingCriterion::voronoiPolyhedra;
    const System::IO::StreamReader settings = parameters.getListBlock("&", "CRYSTAL_EXTRACTION_COMPUTER_SETTINGS");
    std::string text;
    if (settings.tryReadTextValue("Chemical.Bonding.Criterion", text) &&
        !toChemicalBondingCriterion(text, chemicalBondingCriterion)) {
        throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                               "Chemical.Bonding.Criterion is out of definitions.");
    }
    atomicEnvironmentAnalyzer.initialize(parameters);
    chemicalCompositionAnalyzer.initialize(parameters);
    geometricalFrustrationAnalyzer.initialize(parameters);
    substructureAnalyzer.initialize(parameters);
    voronoiCrystallographicAnalyzer.initialize(parameters);
    superChemicalElementAssigner.initialize(parameters);
}

bool CrystalExtractionManager::isFeasibleCrystallographicInformation(
    const RoviVuzarod::Crystallography::CrystallographicInformation& information) const {
    IonicComposition composition;
    for (const auto& site : information.getAtomSites()) {
        // The count is the site's multiplicity, so a site of multiplicity 8 enters as 8 atoms. The
        // formal charge is part of the ion handed over, since the definitions below judge ions and
        // not bare elements.
        composition.add(IonicAtomicNumber(site.getAtomicNumber(), site.getFormalCharge()), site.siteMultiplicity());
    }
    if (!chemicalCompositionAnalyzer.isFeasibleChemicalComposition(composition)) {
        return false;
    }
    const auto& definitions = superChemicalElementAssigner.getIonicAtomicNumberAnalyzer();
    for (const auto& [ion, count] : composition) {
        // One admitting definition is enough for an ion, but every ion needs one. Without any
        // definitions, a composition that holds an ion is therefore refused.
        bool admitted = false;
        for (const auto& [symbol, constraints] : definitions.getDefinitions()) {
            if (constraints.isFeasibleIonicAtomicNumber(ion)) {
                admitted = true;
                break;
            }
        }
        if (!admitted) {
            return false;
        }
    }
    return !chemicalCompositionAnalyzer.isInfeasibleChemicalComposition(composition, definitions);
}

bool CrystalExtractionManager::isOptimalCrystal(const StructureModel::OptimalCrystalStructure& optimal,
                                                const StructureModel::VoronoiCrystalStructure& voronoi) {
    // The candidates are emptied on every way out, an exception included.
    struct ClearCandidates {
        ChemicalElements::SuperChemicalElementAssigner& assigner;
        ~ClearCandidates() { assigner.clearSuperAtomicSymbolDictionary(); }
    } clearCandidates{superChemicalElementAssigner};
    // The answer is worked out before the guard's destructor runs, so the tests still see the
    // candidates.
    return answerOptimalCrystal(optimal, voronoi);
}

bool CrystalExtractionManager::answerOptimalCrystal(const StructureModel::OptimalCrystalStructure& optimal,
                                                    const StructureModel::VoronoiCrystalStructure& voronoi) {
    // Must come first: the loop below reads the dictionary that this call fills, and the later
    // tests are handed the same assigner.
    superChemicalElementAssigner.assignSuperChemicalElements(voronoi);
    for (const auto& [atomIndex, symbols] : superChemicalElementAssigner.getSuperAtomicSymbolDictionary()) {
        // A single atom left without a candidate symbol refuses the whole crystal.
        if (symbols.empty()) {
            return false;
        }
    }
    const auto& spaceGroupNumber = optimal.getSpaceGroupNumber();
    // Both bounds belong to the range: with 16 and 74, the numbers 16 and 74 pass while 15 and 75
    // are refused.
    if (spaceGroupNumber < voronoiCrystallographicAnalyzer.getMinimumSpaceGroupNumber() ||
        voronoiCrystallographicAnalyzer.getMaximumSpaceGroupNumber() < spaceGroupNumber) {
        return false;
    }
    if (!atomicEnvironmentAnalyzer.isFeasible(optimal)) {
        return false;
    }
    IonicComposition composition;
    for (const auto& atom : voronoi.getAtoms()) {
        // The Voronoi structure lists its atoms one by one, so each counts 1 here, unlike the
        // sites of the CIF file, which count with their multiplicity.
        composition.add(atom.getIon(), 1);
    }
    // Evaluated from left to right up to the first refusal. The infeasible test is negated because
    // a true answer from it means that the crystal is refused.
    return chemicalCompositionAnalyzer.isFeasibleChemicalComposition(composition) &&
           chemicalCompositionAnalyzer.hasNecessarySuperChemicalElements(voronoi, superChemicalElementAssigner) &&
           !chemicalCompositionAnalyzer.hasInfeasibleSuperChemicalElements(voronoi, superChemicalElementAssigner) &&
           chemicalCompositionAnalyzer.isFeasibleSuperChemicalSystem(voronoi, superChemicalElementAssigner) &&
           chemicalCompositionAnalyzer.hasSuperChemicalSubcomposition(voronoi, superChemicalElementAssigner) &&
           geometricalFrustrationAnalyzer.isFeasible(voronoi, superChemicalElementAssigner);
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Extraction
