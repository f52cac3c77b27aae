/*
 * Fills the manager from the run's parameters: the bonding criterion comes from one settings
 * block, while the replacer and the analyzer each receive the whole reader.
 */
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Appraisal/CrystalAppraisalManager.hpp"

#include <string>
#include <typeinfo>

#include "System/IO/InvalidFileException.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal {

void CrystalAppraisalManager::initialize(const System::IO::StreamReader& parameters) {
    // Set back first, so a repeated call without the key ends at this default and not at an
    // earlier value.
    chemicalBondingCriterion = ChemicalBondingCriterion::voronoiPolyhedra;
    const System::IO::StreamReader settings = parameters.getListBlock("&", "CRYSTAL_APPRAISAL_COMPUTER_SETTINGS");
    std::string text;
    // An absent key keeps the default; a text outside the definitions throws before the replacer
    // and analyzer are touched.
    if (settings.tryReadTextValue("Chemical.Bonding.Criterion", text) &&
        !toChemicalBondingCriterion(text, chemicalBondingCriterion)) {
        throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                               "Chemical.Bonding.Criterion is out of definitions.");
    }
    chemicalElementReplacer.initialize(parameters);
    voronoiCrystallographicAnalyzer.initialize(parameters);
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal
