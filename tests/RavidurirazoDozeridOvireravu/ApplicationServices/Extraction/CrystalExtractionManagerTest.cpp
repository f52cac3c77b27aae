// Settings, pre-check and acceptance test of the crystal extraction manager.
#include <gtest/gtest.h>

#include <string>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/Extraction/CrystalExtractionManager.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "System/ExceptionServices/TypeName.hpp"
#include "System/ExceptionServices/MemberAccessException.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace {

using RavidurirazoDozeridOvireravu::ApplicationServices::ChemicalBondingCriterion;
using RavidurirazoDozeridOvireravu::ApplicationServices::toChemicalBondingCriterion;
using RavidurirazoDozeridOvireravu::ApplicationServices::Extraction::CrystalExtractionManager;
using RoviVuzarod::Crystallography::CrystallographicInformation;
using RoviVuzarod::Crystallography::IO::CifStreamReader;

const std::string dataFolder = TAVRIN_TEST_DATA_DIR;

CrystallographicInformation load(const std::string& name) {
    return CifStreamReader::loadCifFile(dataFolder + "/cif/" + name);
}

// Builds a manager from parameter text. An empty text leaves every setting at its default, and
// exceptions of initialize reach the test.
CrystalExtractionManager makeManager(const std::string& parameters) {
    CrystalExtractionManager manager;
    manager.initialize(System::IO::StreamReader(parameters));
    return manager;
}

// Accepts metals on one side and chalcogens or halogens on the other. Rutile passes because Ti is
// a metal and O a chalcogen; an ion outside these groups has no definition.
const std::string ionicDefinitions = "&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\nC Metal\nA Chalcogen Halogen\n";
const std::string precision = "&CRYSTALLOGRAPHIC_ANALYSIS_PARAMETERS\nSpace.Group.Precision 0.1\n";

TEST(CrystalExtractionManager, BondingCriterionWords) {
    // The third field is the value expected in the destination after the call. For a refused word
    // this is the value it held before.
    const struct {
        const char* text;
        bool accepted;
        ChemicalBondingCriterion value;
    } cases[] = {
        {"Voronoi_Polyhedra", true, ChemicalBondingCriterion::voronoiPolyhedra},
        {"Voronoi_polyhedra", true, ChemicalBondingCriterion::voronoiPolyhedra},
        {"voronoi_polyhedra", true, ChemicalBondingCriterion::voronoiPolyhedra},
        {"Atomic_Radius", true, ChemicalBondingCriterion::atomicRadius},
        {"Atomic_radius", true, ChemicalBondingCriterion::atomicRadius},
        {"atomic_radius", true, ChemicalBondingCriterion::atomicRadius},
        {"ATOMIC_RADIUS", false, ChemicalBondingCriterion::atomicRadius},
        {"atomic_Radius", false, ChemicalBondingCriterion::atomicRadius},
        {"", false, ChemicalBondingCriterion::atomicRadius},
    };
    for (const auto& c : cases) {
        // A refused word leaves the destination as it was.
        ChemicalBondingCriterion value = ChemicalBondingCriterion::atomicRadius;
        // An accepted word starts from the opposite criterion, so the comparison can hold only if
        // the call wrote the destination. For example, "atomic_radius" starts at voronoiPolyhedra
        // and must end at atomicRadius.
        if (c.accepted) {
            value = c.value == ChemicalBondingCriterion::atomicRadius ? ChemicalBondingCriterion::voronoiPolyhedra
                                                                      : ChemicalBondingCriterion::atomicRadius;
        }
        EXPECT_EQ(toChemicalBondingCriterion(c.text, value), c.accepted) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }

    // Voronoi polyhedra are the default when no criterion is given.
    EXPECT_EQ(makeManager("").getChemicalBondingCriterion(), ChemicalBondingCriterion::voronoiPolyhedra);
    EXPECT_EQ(makeManager("&CRYSTAL_EXTRACTION_COMPUTER_SETTINGS\nChemical.Bonding.Criterion atomic_radius\n")
                  .getChemicalBondingCriterion(),
              ChemicalBondingCriterion::atomicRadius);
    try {
        // Through the settings, a refused word is an error and does not fall back to the default.
        makeManager("&CRYSTAL_EXTRACTION_COMPUTER_SETTINGS\nChemical.Bonding.Criterion VORONOI_POLYHEDRA\n");
        ADD_FAILURE() << "no exception";
    } catch (const System::IO::InvalidFileException& exception) {
        EXPECT_EQ(exception.getClassName(), System::ExceptionServices::getTypeName<CrystalExtractionManager>());
        EXPECT_EQ(exception.getMethodName(), "initialize");
        EXPECT_EQ(exception.getMessage(), "Chemical.Bonding.Criterion is out of definitions.");
    }
}

TEST(CrystalExtractionManager, PreCheckNeedsADefinitionForEveryIon) {
    const CrystallographicInformation calcite = load("libavogadro-data_CaCO3-Calcite.cif");
    const CrystallographicInformation rutile = load("libavogadro-data_TiO2-Rutile.cif");
    // Without definitions no ion is accepted.
    EXPECT_FALSE(makeManager("").isFeasibleCrystallographicInformation(rutile));
    const CrystalExtractionManager manager = makeManager(ionicDefinitions);
    // This acceptance is the baseline: the rejections of rutile below add one constraint each to
    // the same definitions, so that constraint must be their cause.
    EXPECT_TRUE(manager.isFeasibleCrystallographicInformation(rutile));
    // C4+ is neither a metal nor a chalcogen or halogen.
    EXPECT_FALSE(manager.isFeasibleCrystallographicInformation(calcite));
    // An infeasible super chemical element rejects a composition that holds one of its ions.
    EXPECT_FALSE(makeManager(ionicDefinitions + "&CRYSTAL_EXTRACTION_CHEMICAL_COMPOSITION_CONSTRAINTS\n"
                                                "Infeasible.Super.Chemical.Element C\n")
                     .isFeasibleCrystallographicInformation(rutile));
    // The composition limits are asked first.
    EXPECT_FALSE(makeManager(ionicDefinitions + "&CRYSTAL_EXTRACTION_CHEMICAL_COMPOSITION_CONSTRAINTS\n"
                                                "Maximum.Number.of.Chemical.Elements 1\n")
                     .isFeasibleCrystallographicInformation(rutile));

    // An unset multiplicity is an error, not a rejection.
    CrystallographicInformation broken = rutile;
    // A default-constructed site carries no multiplicity. It is added to a copy, so rutile itself
    // stays usable, and the manager is the one that accepted rutile above, so the exception can
    // come only from this site.
    broken.getAtomSites().push_back(RoviVuzarod::Crystallography::AtomSite());
    EXPECT_THROW(manager.isFeasibleCrystallographicInformation(broken),
                 System::ExceptionServices::MemberAccessException);
}

TEST(CrystalExtractionManager, AcceptanceTestAsksTheSpaceGroupRangeAndLeavesNoCandidates) {
    const CrystallographicInformation rutile = load("libavogadro-data_TiO2-Rutile.cif");
    // Runs the whole path for one parameter text: new manager, primitive cell, Voronoi structure,
    // acceptance test. A new manager for each call keeps candidates and settings of one check out
    // of the next.
    const auto check = [&](const std::string& parameters) {
        CrystalExtractionManager manager = makeManager(parameters);
        // The analyzer is the manager's own, so the structures are built with the same settings
        // that the acceptance test uses. It is held by reference and is valid only while the
        // manager lives.
        const auto& analyzer = manager.getVoronoiCrystallographicAnalyzer();
        const auto primitive = analyzer.readCifFile(rutile);
        const auto voronoi = analyzer.createVoronoiCrystalStructure(primitive);
        const bool accepted = manager.isOptimalCrystal(primitive, voronoi);
        // The acceptance test fills the dictionary with candidates while it works. It must be
        // empty again after acceptance and rejection alike, or the next crystal would meet
        // leftovers of this one.
        EXPECT_TRUE(manager.getSuperChemicalElementAssigner().getSuperAtomicSymbolDictionary().empty());
        return accepted;
    };
    // Without a range setting, space group 136 is accepted; the two checks after this one change
    // only the range.
    EXPECT_TRUE(check(ionicDefinitions + precision));
    // Rutile is P4_2/mnm, 136.
    EXPECT_FALSE(check(ionicDefinitions + precision + "Feasible.Space.Group.Range 137 230\n"));
    // Both ends of the range are inclusive: 136 to 136 admits exactly this group, while 137 to 230
    // just misses it.
    EXPECT_TRUE(check(ionicDefinitions + precision + "Feasible.Space.Group.Range 136 136\n"));
    // An ion without a candidate fails the test.
    EXPECT_FALSE(check("&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\nC Metal\n" + precision));
}

}  // namespace
