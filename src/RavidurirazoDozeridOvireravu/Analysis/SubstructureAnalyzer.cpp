/*
 * Picks out the atoms that have a candidate symbol in the feasible system and rebuilds them as a
 * crystal of their own in the unchanged cell. The settings come from initialize;
 * createSubstructure only reads them, and looks up each atom's candidates in the assigner's
 * dictionary by atom index. The correlation radius becomes the bonding radius of the new crystal,
 * whose neighbours are then searched afresh.
 */
#include "RavidurirazoDozeridOvireravu/Analysis/SubstructureAnalyzer.hpp"

#include <string>
#include <utility>
#include <vector>

#include "System/IO/InvalidFileException.hpp"
#include "System/Units.hpp"

namespace RavidurirazoDozeridOvireravu::Analysis {

namespace {}  // namespace

void SubstructureAnalyzer::initialize(const System::IO::StreamReader& parameters) {
    *this = SubstructureAnalyzer();
    const System::IO::StreamReader block = parameters.getListBlock("&", "CRYSTAL_EXTRACTION_SUBSTRUCTURE_DEFINITION");
    double radius = 0.0;
    if (block.tryReadRealValue("Maximum.Correlation.Radius", radius)) {
        if (radius < 0.0) {
            throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                                   "Maximum.Correlation.Radius is less than zero.");
        }
        // The file gives angstrom and the field holds bohr, so a radius of 5 becomes about 9.4486.
        maximumCorrelationRadius = System::Units::angstromToBohrByRatio(radius);
    }
    block.tryReadRealValue("Maximum.Correlation.Distance.Threshold.Ratio", maximumCorrelationDistanceThresholdRatio);
    std::vector<std::string> tokens;
    // Without this list the system stays empty after the reset, and createSubstructure then
    // selects no atom.
    if (block.tryReadTextListValue("Feasible.Super.Chemical.System", tokens)) {
        for (std::string& token : tokens) feasibleSuperChemicalSystem.insert(SuperAtomicSymbol(std::move(token)));
    }
}

StructureModel::VoronoiCrystalStructure SubstructureAnalyzer::createSubstructure(
    const StructureModel::VoronoiCrystalStructure& structure,
    const ChemicalElements::SuperChemicalElementAssigner& assigner) const {
    const ChemicalElements::SuperAtomicSymbolDictionary& dictionary = assigner.getSuperAtomicSymbolDictionary();
    std::vector<StructureModel::VoronoiAtom> atoms;
    for (std::size_t i = 0; i < structure.getAtoms().size(); ++i) {
        const auto found = dictionary.find(static_cast<std::uint16_t>(i));
        if (found == dictionary.end()) continue;
        // One feasible candidate is enough. The break keeps an atom with two feasible candidates
        // from being added twice.
        for (const SuperAtomicSymbol& candidate : found->second) {
            if (feasibleSuperChemicalSystem.contains(candidate)) {
                const StructureModel::VoronoiAtom& atom = structure.getAtoms()[i];
                StructureModel::VoronoiAtom copy(atom.getIon(), atom.getPosition());
                copy.setSiteOccupancy(atom.getSiteOccupancy());
                atoms.push_back(std::move(copy));
                break;
            }
        }
    }
    StructureModel::VoronoiCrystalStructure substructure;
    // Kept atoms are renumbered by position: atoms 0, 2 and 5 of the crystal become 0, 1 and 2
    // here, so indices of the two structures must not be mixed.
    substructure.setStructure(structure.getUnitCell(), std::move(atoms));
    // The radius has to be set before the neighbour search that it limits.
    substructure.setMaximumBondingRadius(maximumCorrelationRadius);
    substructure.identifyLikeChargedNeighbours();
    return substructure;
}

}  // namespace RavidurirazoDozeridOvireravu::Analysis
