// Each example prediction file admits its known prototype: the real crystal meets its bond windows, coordination
// numbers, exclusions and like-ion repulsions (crystals in examples/cif, origins in examples/README.md). The TiO2
// file also keeps rutile when a design starts from it.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Analysis/VoronoiCrystallographicAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Prediction/AtomicEnvironmentConstraintAssigner.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Prediction/CrystalPredictionRequest.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/ServiceInputFile.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/CovalentRadiusTable.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/IonicRadiusTable.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/RadiusTablesTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/Design/CrystalDesignParameters.hpp"
#include "RavidurirazoDozeridOvireravu/Design/CrystalDesigner.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupTypeSearcher.hpp"
#include "System/RandomSeedSource.hpp"
#include "System/Units.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"

namespace {

using RavidurirazoDozeridOvireravu::ApplicationServices::Prediction::AtomicEnvironmentConstraintAssigner;
using RavidurirazoDozeridOvireravu::ApplicationServices::Prediction::CrystalPredictionRequest;
using RavidurirazoDozeridOvireravu::ChemicalElements::Tables::CovalentRadiusTable;
using RavidurirazoDozeridOvireravu::ChemicalElements::Tables::IonicRadiusTable;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtomicSpecies;
using RoviVuzarod::Generic::IonicAtomicNumber;

// Walks up two directories from the test data directory and ends in a slash, so parameter file
// names and "cif/" can be appended directly.
const std::string examples = std::string(TAVRIN_TEST_DATA_DIR) + "/../../examples/";

struct Prototype {
    const char* parameterFile;
    // Bare file name inside examples/cif. It also becomes the test's name suffix, so it has to
    // stay distinct between entries.
    const char* cifFile;
};

// Both tests share this fixture, although only the TEST_P has a parameter.
class ExamplePrototypes : public TavrinTest::EmptyRadiusTables<::testing::TestWithParam<Prototype>> {
protected:
    void SetUp() override {
        EmptyRadiusTables::SetUp();
        // Starts each test from the random device, whatever seed source an earlier test left
        // behind.
        System::RandomSeedSource::useRandomDevice();
    }
    void TearDown() override {
        EmptyRadiusTables::TearDown();
        // Undoes the fixed seed of the rutile test. TearDown also runs after a fatal assertion, so
        // an early exit cannot leak the seed into later tests.
        System::RandomSeedSource::useRandomDevice();
    }
};

// The species of the one combination that an example file requests, by ion, with the requested composition.
struct ExampleSpecies {
    // Amounts as the request states them. They fix a proportion, not the number of atoms in a
    // crystal's cell.
    AtomicEnvironmentConstraintAssigner::IonicComposition requested;
    std::map<IonicAtomicNumber, BooleanAtomicSpecies> species;
};

// Fills the radius tables from the parameter file, then turns its request into one species per
// ion. ASSERT macros need a void function, so a failed check here records the failure and returns
// a result without species. The callers then stop at their own assertions on the species map.
ExampleSpecies readExampleSpecies(const System::IO::StreamReader& parameters) {
    CovalentRadiusTable::load(parameters);
    IonicRadiusTable::load(parameters);

    // The one request line, expanded: every example asks for one combination.
    const auto requestLines = parameters.getListBlock("&", "CRYSTAL_STRUCTURE_PREDICTION").lines;
    ExampleSpecies result;
    if (requestLines.size() != 1u) {
        ADD_FAILURE() << "request lines: " << requestLines.size();
        return result;
    }
    auto& requested = result.requested;
    // Only tokens containing an underscore are read as an ion with its count; the rest of the
    // request line is skipped.
    for (const auto& token : System::IO::StreamReader::splitIntoTokens(requestLines.front())) {
        if (token.find('_') != std::string::npos) {
            const auto [ion, count] = CrystalPredictionRequest::toChemicalComposition(token);
            requested.add(ion, count);
        }
    }
    AtomicEnvironmentConstraintAssigner assigner;
    const auto combinations = assigner.assign(requested);
    // With several combinations an ion could have more than one set of constraints, and there
    // would be no single answer to check the crystal against.
    if (combinations.size() != 1u) {
        ADD_FAILURE() << "combinations: " << combinations.size();
        return result;
    }
    auto& species = result.species;
    for (const auto& [option, count] : combinations.front()) {
        species.emplace(option.ion, option);
        // The distance check below judges bonds by ionic radii and the ionic coordination number
        // alone, so a covalent requirement would go unchecked.
        EXPECT_EQ(option.coordinationNumberConstraint.getCovalentCoordinationNumber(), 0);
    }
    return result;
}

TEST_P(ExamplePrototypes, PrototypeMeetsItsOwnConstraints) {
    const auto parameters =
        RavidurirazoDozeridOvireravu::ApplicationServices::readParameterFile(examples + GetParam().parameterFile);
    RavidurirazoDozeridOvireravu::Design::InteratomicDistanceConstraintParameters distances;
    distances.initialize(parameters.getListBlock("&", "INTERATOMIC_DISTANCE_CONSTRAINTS"));
    const double ratio = distances.getMinimumExclusionDistanceRatio();
    const auto [requested, species] = readExampleSpecies(parameters);

    const auto information =
        RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(examples + "cif/" + GetParam().cifFile);
    const auto structure =
        RavidurirazoDozeridOvireravu::Analysis::VoronoiCrystallographicAnalyzer().readCifFile(information);
    const auto& atoms = structure.getAtoms();
    const auto& lattice = structure.getUnitCell().getLatticeMatrix();

    // The crystal holds the requested ions in the requested proportion.
    std::map<IonicAtomicNumber, std::size_t> counts;
    for (const auto& atom : atoms) {
        // Fatal, because the loops below look species up with at(), which throws for an ion the
        // request does not have.
        ASSERT_TRUE(species.contains(atom.getIon())) << atom.getIon().toString();
        ++counts[atom.getIon()];
    }
    for (const auto& [ion, count] : counts) {
        // Compares proportions by cross-multiplying, which avoids division. For a request of 1 Ti
        // to 2 O and a cell of 6 atoms, 2 Ti give 2 * 3 = 1 * 6 and 4 O give 4 * 3 = 2 * 6. A
        // requested ion missing from the crystal shows up too, since the shares of the others then
        // cannot all match.
        EXPECT_EQ(count * requested.getNumberOfAtoms(), requested.getCount(ion) * atoms.size()) << ion.toString();
    }

    // Cells from -3 to 3 along each axis give 7 * 7 * 7 = 343 images per atom pair. The reach must
    // cover the longest bond and exclusion distance even along a short cell edge, or neighbours
    // would be missed.
    constexpr int reach = 3;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const BooleanAtomicSpecies& a = species.at(atoms[i].getIon());
        const int chargeA = a.ion.getOxidationState().getValue();
        // Counts bonds from atom i's side only; the same bond is counted again for its partner
        // when the outer loop reaches it.
        int bonds = 0;
        for (std::size_t j = 0; j < atoms.size(); ++j) {
            const BooleanAtomicSpecies& b = species.at(atoms[j].getIon());
            // A negative product means charges of opposite sign. Any other pair is held to the
            // repulsion distance.
            const bool opposite = chargeA * b.ion.getOxidationState().getValue() < 0;
            for (int u = -reach; u <= reach; ++u) {
                for (int v = -reach; v <= reach; ++v) {
                    for (int w = -reach; w <= reach; ++w) {
                        // Skips only the atom itself. Its images in other cells stay in, as like
                        // ions that must keep their distance.
                        if (i == j && u == 0 && v == 0 && w == 0) {
                            continue;
                        }
                        double squared = 0.0;
                        for (int k = 0; k < 3; ++k) {
                            // Positions are Cartesian and the rows of the matrix are the cell
                            // vectors, so whole-cell shifts add directly to the difference.
                            const double delta = atoms[j].getPosition()[k] - atoms[i].getPosition()[k] +
                                                 u * lattice(0, k) + v * lattice(1, k) + w * lattice(2, k);
                            squared += delta * delta;
                        }
                        const double d = std::sqrt(squared);
                        // Used only in failure messages. The factor turns bohr into angstrom,
                        // while all comparisons stay in bohr.
                        const std::string pair = a.ion.toString() + "-" + b.ion.toString() + " at " +
                                                 std::to_string(d * 0.529177210903) + " angstrom";
                        if (opposite) {
                            // An opposite pair must be either bonded or clearly apart. With limits
                            // 3.5 and 4.5 and a ratio of 1.2, a distance of 4.0 is a bond and 5.5
                            // passes as excluded, being above 5.4. Both 5.0, in the gap, and 3.0,
                            // too short, fail.
                            const double lower = a.ionicRadius.getMinimum() + b.ionicRadius.getMinimum();
                            const double upper = a.ionicRadius.getMaximum() + b.ionicRadius.getMaximum();
                            if (d > lower && d < upper) {
                                ++bonds;
                            } else {
                                EXPECT_GT(d, ratio * upper) << "neither bonded nor excluded: " << pair;
                            }
                        } else {
                            EXPECT_GT(d, a.ionicRepulsionRadius.get() + b.ionicRepulsionRadius.get())
                                << "like ions too close: " << pair;
                        }
                    }
                }
            }
        }
        // The match is exact, so one neighbour too many fails just as one too few does.
        EXPECT_EQ(bonds, a.coordinationNumberConstraint.getIonicCoordinationNumber())
            << "atom " << i << " " << a.ion.toString();
    }
}

// Rutile is a resting point of the TiO2 file's rules: designs started from the real crystal end feasible and are
// filed as rutile (P4_2/mnm, 136) at the file's symmetry precision of 0.3 angstrom. With an exclusion ratio of 1.3
// second-shell oxygen is squeezed towards titanium and every such design ends as a denser P2_1 cell.
TEST_F(ExamplePrototypes, TiO2DesignStartedFromRutileStaysRutile) {
    using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtom;
    using RavidurirazoDozeridOvireravu::StructureModel::BooleanCrystalStructure;
    // The file is named outright because GetParam() has no value in a TEST_F.
    const auto parameters =
        RavidurirazoDozeridOvireravu::ApplicationServices::readParameterFile(examples + "prediction-TiO2.txt");
    const auto [requested, species] = readExampleSpecies(parameters);
    ASSERT_FALSE(species.empty());
    RavidurirazoDozeridOvireravu::Design::CrystalDesignParameters design;
    design.initialize(parameters);
    RavidurirazoDozeridOvireravu::Design::CrystalDesigner designer;
    designer.setDesignParameters(design);

    const auto information = RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(
        examples + "cif/libavogadro-data_TiO2-Rutile.cif");
    const auto rutile =
        RavidurirazoDozeridOvireravu::Analysis::VoronoiCrystallographicAnalyzer().readCifFile(information);
    ASSERT_EQ(rutile.getAtoms().size(), 6u);
    // Set once for all three starts, not anew for each.
    System::RandomSeedSource::useFixedSeed(5);
    for (int start = 0; start < 3; ++start) {
        std::vector<BooleanAtom> atoms;
        for (const auto& atom : rutile.getAtoms()) {
            // Takes only ion and position from the crystal; the constraints come from the example
            // file's species. The list is rebuilt for each start because it is moved into the
            // structure, which the designer then changes in place.
            atoms.emplace_back(species.at(atom.getIon()), atom.getPosition());
        }
        BooleanCrystalStructure structure;
        structure.setStructure(rutile.getUnitCell(), std::move(atoms));
        designer.designCrystal(structure);
        // Feasibility is judged by the tolerance of the design's own precise optimization, so it
        // is set before isFeasible() is asked.
        structure.setFeasibleErrorRate(
            design.getPreciseOptimizationParameters().getFeasibleGeometricalConstraintErrorRate());
        auto optimal = structure.toOptimalCrystalStructure();
        EXPECT_TRUE(structure.isFeasible()) << "start " << start;
        // The tolerance is written here in angstrom and converted to bohr. It does not follow the
        // parameter file, so a change of precision there needs the same change here.
        optimal.convertToConventionalStructure(System::Units::angstromToBohrByFactor(0.3));
        EXPECT_EQ(optimal.getSpaceGroupNumber().getValue(), 136) << "start " << start;
    }
}

// Rutile and anatase share one parameter file, so its constraints must admit both. Tests are
// therefore named after the CIF file, as the parameter file would give duplicate names.
INSTANTIATE_TEST_SUITE_P(Examples, ExamplePrototypes,
                         ::testing::Values(Prototype{"prediction-NaCl.txt", "libavogadro-data_NaCl-Halite.cif"},
                                           Prototype{"prediction-CsCl.txt", "literature_cscl.cif"},
                                           Prototype{"prediction-TiO2.txt", "libavogadro-data_TiO2-Rutile.cif"},
                                           Prototype{"prediction-TiO2.txt", "libavogadro-data_TiO2-Anatase.cif"},
                                           Prototype{"prediction-SrTiO3.txt", "libavogadro-data_SrTiO3-Tausonite.cif"},
                                           Prototype{"prediction-MgAl2O4.txt", "literature_spinel.cif"}),
                         [](const auto& info) {
                             std::string name = info.param.cifFile;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "libavogadro-data_NaCl-Halite.cif" becomes
                             // "libavogadro_data_NaCl_Halite".
                             name = name.substr(0, name.find('.'));
                             for (char& c : name) {
                                 // The cast matters because std::isalnum is undefined for negative
                                 // char values.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
