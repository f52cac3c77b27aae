// Helpers of the extraction analyzer tests: real crystals taken the way the extraction manager takes them.
#pragma once

#include <string>

#include "RavidurirazoDozeridOvireravu/Analysis/VoronoiCrystallographicAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperChemicalElementAssigner.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "System/IO/StreamReader.hpp"

namespace ExtractionTest {

using RavidurirazoDozeridOvireravu::Analysis::VoronoiCrystallographicAnalyzer;
using RavidurirazoDozeridOvireravu::ChemicalElements::SuperChemicalElementAssigner;
using RavidurirazoDozeridOvireravu::StructureModel::OptimalCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::VoronoiCrystalStructure;
using RoviVuzarod::Crystallography::CrystallographicInformation;

inline System::IO::StreamReader parameters(const std::string& text) { return System::IO::StreamReader(text); }

inline CrystallographicInformation loadInformation(const std::string& file) {
    return RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(std::string(TAVRIN_TEST_DATA_DIR) + "/cif/" +
                                                                          file);
}

// The analysis settings of the extraction: oppositely charged neighbours, default ratios and precision.
inline VoronoiCrystallographicAnalyzer crystallographicAnalyzer() { return VoronoiCrystallographicAnalyzer(); }

// The analysed crystal: the primitive optimal structure and the Voronoi structure built from it.
struct Crystal {
    OptimalCrystalStructure optimal;
    VoronoiCrystalStructure voronoi;
};

inline Crystal analyse(const CrystallographicInformation& information) {
    const VoronoiCrystallographicAnalyzer analyzer = crystallographicAnalyzer();
    Crystal crystal;
    crystal.optimal = analyzer.readCifFile(information);
    crystal.voronoi = analyzer.createVoronoiCrystalStructure(crystal.optimal);
    return crystal;
}

inline Crystal analyse(const std::string& file) { return analyse(loadInformation(file)); }

// An assigner initialised from the text and run on the structure.
inline SuperChemicalElementAssigner assign(const VoronoiCrystalStructure& structure, const std::string& text) {
    SuperChemicalElementAssigner assigner;
    assigner.initialize(parameters(text));
    assigner.assignSuperChemicalElements(structure);
    return assigner;
}

inline const char* const halite = "libavogadro-data_NaCl-Halite.cif";
inline const char* const perovskite = "libavogadro-data_SrTiO3-Tausonite.cif";
inline const char* const spinel = "literature_spinel.cif";
inline const char* const rutile = "libavogadro-data_TiO2-Rutile.cif";
inline const char* const corundum = "libavogadro-data_Al2O3-Corundum.cif";
inline const char* const bixbyite = "libavogadro-data_Y2O3.cif";

}  // namespace ExtractionTest
