/*
 * Checks that a crystal structure keeps its stored energy in step with its cell and atoms.
 * StableCrystalStructure owns a calculator given as template argument and asks it for a new energy
 * after most changing methods; removeAtoms is the exception and leaves the old value. The charges
 * must therefore be in the calculator before atoms are set. Most tests use rock salt, whose energy
 * per ion pair is known, and one replaces the calculator by a counter to see how often each method
 * computes.
 */
#include "RavidurirazoDozeridOvireravu/Enthalpy/StableCrystalStructure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Analysis/CrystalStabilityEvaluator.hpp"
#include "RavidurirazoDozeridOvireravu/Analysis/VoronoiCrystallographicAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/Enthalpy/DecomposedEnthalpySurface.hpp"
#include "RavidurirazoDozeridOvireravu/Enthalpy/EnthalpyTestCrystals.hpp"
#include "RavidurirazoDozeridOvireravu/Enthalpy/MadelungEnergyCalculator.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace {

using RavidurirazoDozeridOvireravu::Enthalpy::MadelungEnergyCalculator;
using RavidurirazoDozeridOvireravu::Enthalpy::StableCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::OptimalAtom;
using RavidurirazoDozeridOvireravu::StructureModel::OptimalCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::VoronoiAtom;
using RavidurirazoDozeridOvireravu::StructureModel::VoronoiCrystalStructure;
using RoviVuzarod::Crystallography::UnitCell;
using namespace EnthalpyTest;

using Stable = StableCrystalStructure<MadelungEnergyCalculator>;

constexpr double rockSaltConstant = 1.747564594633;
constexpr double a = 10.6592;

void chargeRockSalt(Stable& structure) {
    structure.getEnergyCalculator().getIonChargeDictionary()[Ion("Na+")] = 1;
    structure.getEnergyCalculator().getIonChargeDictionary()[Ion("Cl-")] = -1;
}

std::vector<OptimalAtom> atomsOf(const Crystal& crystal, double scale = 1.0) {
    std::vector<OptimalAtom> atoms;
    for (const auto& [ion, position] : crystal.atoms) atoms.emplace_back(Ion(ion), scale * position);
    return atoms;
}

// Rock salt with its energy set through the overrides.
Stable makeRockSalt() {
    Stable structure;
    // The charges come first because setUnitCell and setAtoms below compute the energy at once.
    chargeRockSalt(structure);
    const Crystal crystal = rockSaltConventional(a, "Na+", "Cl-");
    structure.setUnitCell(UnitCell(crystal.cell));
    structure.setAtoms(atomsOf(crystal));
    return structure;
}

// This is -1.747565 / 5.3296, about -0.3279; the cell of eight atoms therefore has about -1.3116.
double pairEnergy() { return -rockSaltConstant / (a / 2); }

TEST(StableCrystalStructure, EnergyFollowsEveryChangeOfCellAndAtoms) {
    Stable structure;
    EXPECT_EQ(structure.getMadelungEnergy(), 0.0);
    // The assignment must bring the energy along, and the charges too, since the conversions below
    // compute anew.
    structure = makeRockSalt();
    EXPECT_NEAR(structure.getMadelungEnergy(), 4 * pairEnergy(), 1e-6);

    // Primitive cell: one ion pair.
    structure.convertToPrimitiveStructure();
    // The crystal is the same but the cell holds 2 atoms instead of 8, hence a quarter of the
    // energy.
    ASSERT_EQ(structure.getAtoms().size(), 2u);
    EXPECT_NEAR(structure.getMadelungEnergy(), pairEnergy(), 1e-6);
    structure.reduceUnitCell();
    EXPECT_NEAR(structure.getMadelungEnergy(), pairEnergy(), 1e-6);
    structure.convertToConventionalStructure(0.1);
    ASSERT_EQ(structure.getAtoms().size(), 8u);
    EXPECT_NEAR(structure.getMadelungEnergy(), 4 * pairEnergy(), 1e-6);
    // Symmetry is identified first because sorting uses the site labels. None of the three steps
    // changes the crystal, so the energy must stay.
    structure.identifySymmetry();
    structure.sortAtoms();
    structure.wrapAtomsIntoCell();
    EXPECT_NEAR(structure.getMadelungEnergy(), 4 * pairEnergy(), 1e-6);

    // Twice the size, half the energy; the copying form of setAtoms.
    const Crystal large = rockSaltConventional(2 * a, "Na+", "Cl-");
    // Until setAtoms runs, the new cell is combined with the old atoms. Their charges still
    // cancel, so the energy in between can be computed.
    structure.setUnitCell(UnitCell(large.cell));
    const std::vector<OptimalAtom> atoms = atomsOf(large);
    structure.setAtoms(atoms);
    // The energy goes as 1 / r, so four pairs at twice the distance equal two at the old one.
    EXPECT_NEAR(structure.getMadelungEnergy(), 2 * pairEnergy(), 1e-6);

    structure.clear();
    EXPECT_EQ(structure.getMadelungEnergy(), 0.0);
}

TEST(StableCrystalStructure, EnergyOfARealCrystalScalesWithTheCellContent) {
    // Corundum: hexagonal cell of 30 atoms, rhombohedral primitive cell of 10.
    const auto information = RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(
        std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "cif" / "libavogadro-data_Al2O3-Corundum.cif");
    VoronoiCrystalStructure voronoi(information);
    voronoi.identifyNeighbours();
    Stable structure;
    // Al2O3 with 30 atoms in the cell gives 12 * 3 - 18 * 2 = 0, a neutral cell.
    structure.getEnergyCalculator().getIonChargeDictionary()[Ion("Al3+")] = 3;
    structure.getEnergyCalculator().getIonChargeDictionary()[Ion("O2-")] = -2;
    structure.import(voronoi);
    ASSERT_EQ(structure.getAtoms().size(), 30u);
    // The independent reference value of this cell.
    const double conventional = -41.76883617292688;
    EXPECT_NEAR(structure.getMadelungEnergy(), conventional, 1e-6 * std::fabs(conventional));
    structure.convertToPrimitiveStructure(0.01);
    ASSERT_EQ(structure.getAtoms().size(), 10u);
    // A third of the atoms gives a third of the energy, about -13.9229; the tolerance is still
    // that of the large cell.
    EXPECT_NEAR(structure.getMadelungEnergy(), conventional / 3, 1e-6 * std::fabs(conventional));
}

TEST(StableCrystalStructure, RemovingAtomsLeavesTheEnergyOfTheLastUpdate) {
    Stable structure = makeRockSalt();
    const double before = structure.getMadelungEnergy();
    // The four sodium ions left would carry +4 with every atom matched, which the calculator
    // refuses. No energy is computed here, so nothing is thrown and the old value stays exactly
    // equal.
    structure.removeAtoms(Ion("Cl-"));
    EXPECT_EQ(structure.getAtoms().size(), 4u);
    EXPECT_EQ(structure.getMadelungEnergy(), before);
    structure.removeAtoms(RoviVuzarod::Generic::ElementSymbol("Na"));
    // The line above has removed the last atoms, so this form runs on an empty structure.
    structure.removeAtoms(RoviVuzarod::Generic::AtomicNumber(11));
    EXPECT_TRUE(structure.getAtoms().empty());
    EXPECT_EQ(structure.getMadelungEnergy(), before);
    // The next method that does update finds no atoms and sets the energy to zero.
    structure.wrapAtomsIntoCell();
    EXPECT_EQ(structure.getMadelungEnergy(), 0.0);
}

TEST(StableCrystalStructure, AFailedOperationKeepsTheEnergyOfTheLastUpdate) {
    Stable structure = makeRockSalt();
    const double before = structure.getMadelungEnergy();
    // A precision of zero or below is refused, and the stored energy must survive that.
    EXPECT_THROW(structure.reduceUnitCell(0.0), System::ExceptionServices::ArgumentOutOfRangeException);
    EXPECT_THROW(structure.identifySymmetry(-1.0), System::ExceptionServices::ArgumentOutOfRangeException);
    EXPECT_EQ(structure.getMadelungEnergy(), before);
    // The change is made, the energy cannot be computed for it.
    structure.getEnergyCalculator().getIonChargeDictionary()[Ion("Cl-")] = -2;
    EXPECT_THROW(structure.setAtoms(atomsOf(rockSaltConventional(2 * a, "Na+", "Cl-"))),
                 System::ExceptionServices::InvalidOperationException);
    EXPECT_EQ(structure.getMadelungEnergy(), before);
}

TEST(StableCrystalStructure, CopiesCarryTheEnergyAndTheCalculator) {
    Stable original = makeRockSalt();
    const Stable copy(original);
    // Emptying the original would reveal any state that the two still share.
    original.clear();
    original.getEnergyCalculator().getIonChargeDictionary().clear();
    EXPECT_NEAR(copy.getMadelungEnergy(), 4 * pairEnergy(), 1e-6);
    EXPECT_EQ(copy.getAtoms().size(), 8u);
    EXPECT_EQ(copy.getEnergyCalculator().getIonChargeDictionary().size(), 2u);
    EXPECT_EQ(copy.getEnergyCalculator().getIndexChargePairDictionary().size(), 8u);
}

// Counts the energy calculations a structure asks for.
struct CountingCalculator {
    int calls = 0;
    double calculateEnergy(const OptimalCrystalStructure& structure) {
        ++calls;
        // Returning the atom count makes the stored energy tell how many atoms were present at the
        // last update.
        return static_cast<double>(structure.getAtoms().size());
    }
};

TEST(StableCrystalStructure, SortAndImportUpdateThroughTheOverridesAndOnceMore) {
    StableCrystalStructure<CountingCalculator> structure;
    const Crystal crystal = rockSaltConventional(a, "Na+", "Cl-");
    structure.setUnitCell(UnitCell(crystal.cell));
    structure.setAtoms(atomsOf(crystal));
    // Sorting needs the site labels.
    structure.identifySymmetry();
    // The calls made during set-up have counted too, so the count starts again.
    structure.getEnergyCalculator().calls = 0;
    structure.sortAtoms();
    // One comes from an overridden method that sorting goes through, the other from sortAtoms
    // itself.
    EXPECT_EQ(structure.getEnergyCalculator().calls, 2);

    VoronoiCrystalStructure voronoi;
    std::vector<VoronoiAtom> atoms;
    for (const auto& [ion, position] : crystal.atoms) atoms.emplace_back(Ion(ion), position);
    voronoi.setStructure(UnitCell(crystal.cell), std::move(atoms));
    voronoi.identifyNeighbours();
    structure.getEnergyCalculator().calls = 0;
    structure.import(voronoi);
    // clear, setUnitCell, setAtoms, then the end of import.
    EXPECT_EQ(structure.getEnergyCalculator().calls, 4);
    // All eight atoms were in place at the last update.
    EXPECT_EQ(structure.getMadelungEnergy(), 8.0);

    // The forms with the default precision compute once.
    structure.getEnergyCalculator().calls = 0;
    structure.identifySymmetry();
    EXPECT_EQ(structure.getEnergyCalculator().calls, 1);
    structure.removeAtoms(Ion("Na+"));
    // The removal adds no call: four atoms are left, yet the stored 8 stays.
    EXPECT_EQ(structure.getEnergyCalculator().calls, 1);
    EXPECT_EQ(structure.getMadelungEnergy(), 8.0);
}

TEST(CrystalStabilityEvaluator, HoldsDefaultCalculatorsAndAnEmptySurface) {
    const RavidurirazoDozeridOvireravu::Analysis::CrystalStabilityEvaluator evaluator;
    const RavidurirazoDozeridOvireravu::Analysis::CrystalStabilityEvaluator copy(evaluator);
    // The evaluator and its surface each hold a calculator, and both must reach the copy with
    // default settings.
    for (const MadelungEnergyCalculator* calculator :
         {&copy.getEnergyCalculator(), &copy.getEnthalpySurface().getEnergyCalculator()}) {
        EXPECT_TRUE(calculator->getUsesLikeChargedNeighbours());
        EXPECT_TRUE(calculator->getIonChargeDictionary().empty());
        EXPECT_TRUE(calculator->getSpeciesChargeDictionary().empty());
        EXPECT_EQ(calculator->getEwaldParameter(), 1.0);
    }
    EXPECT_TRUE(copy.getEnthalpySurface().getStableCrystalStructures().empty());
    // 0.7 angstrom.
    EXPECT_DOUBLE_EQ(copy.getEnthalpySurface().getCrystallographicAnalyzer().getSpaceGroupPrecision(),
                     1.3228082872380391);
}

}  // namespace
