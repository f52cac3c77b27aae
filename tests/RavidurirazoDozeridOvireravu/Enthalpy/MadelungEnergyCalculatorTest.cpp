/*
 * Checks the electrostatic energy of ionic crystals and the rules that give each atom its charge.
 * A calculator is filled with charges per ion or per species, calculateEnergy assigns one charge
 * to each atom index and sums, and the charges, splitting parameter and cut-offs stay in the
 * calculator for later queries. Energies are held against Madelung constants and a reference file;
 * the other tests cover the order in which charges are looked up, the balancing of unmatched
 * atoms, neutrality, per-atom potentials and copying.
 */
#include "RavidurirazoDozeridOvireravu/Enthalpy/MadelungEnergyCalculator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Enthalpy/EnthalpyTestCrystals.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/ExceptionServices/TypeName.hpp"

namespace {

using RavidurirazoDozeridOvireravu::Enthalpy::MadelungEnergyCalculator;
using RavidurirazoDozeridOvireravu::StructureModel::OptimalAtom;
using RavidurirazoDozeridOvireravu::StructureModel::OptimalCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::VoronoiAtom;
using RavidurirazoDozeridOvireravu::StructureModel::VoronoiCrystalStructure;
using namespace EnthalpyTest;

// Madelung constants per ion pair for E = -M q^2 / r, r the nearest-neighbour distance.
constexpr double rockSaltConstant = 1.747564594633;
constexpr double caesiumChlorideConstant = 1.762674773070;
constexpr double zincBlendeConstant = 1.638055053388;

// An ion listed twice keeps its last charge. Ions left out get no entry, which later makes them
// share the balance of the cell.
MadelungEnergyCalculator withIonCharges(std::initializer_list<std::pair<const char*, double>> charges) {
    MadelungEnergyCalculator calculator;
    for (const auto& [ion, charge] : charges) {
        calculator.getIonChargeDictionary()[Ion(ion)] = charge;
    }
    return calculator;
}

struct MadelungCase {
    const char* name;
    Crystal crystal;
    double pairs;     // ion pairs in the cell
    double distance;  // nearest-neighbour distance, bohr
    double charge;    // |q| of both ions
    double constant;
};

// Rock salt, caesium chloride and zinc blende in cubic, rhombohedral, oblique, rotated and left-handed cells.
std::vector<MadelungCase> madelungCases() {
    // The nearest-neighbour distances that follow are 5.3296 for rock salt, 6.7414 for caesium
    // chloride and 4.4272 for zinc blende.
    const double a = 10.6592;  // NaCl, bohr
    const double s = 7.7843;   // CsCl
    const double z = 10.2242;  // ZnS
    const Crystal caesiumChloride{makeMatrix({s, 0, 0}, {0, s, 0}, {0, 0, s}),
                                  {{"Cs+", {0, 0, 0}}, {"Cl-", {s / 2, s / 2, s / 2}}}};
    // The anion lies at (-0.5, 0.5, 0.5) in units of the cell rows, so this case also covers an
    // atom outside its cell.
    const Crystal rockSaltPrimitive = fccPair(a, "Na+", "Cl-", {a / 2, 0, 0});
    const Crystal zincBlendePrimitive = fccPair(z, "Zn2+", "S2-", {z / 4, z / 4, z / 4});
    return {
        {"rock salt, cubic", rockSaltConventional(a, "Na+", "Cl-"), 4, a / 2, 1, rockSaltConstant},
        {"rock salt, rhombohedral", rockSaltPrimitive, 1, a / 2, 1, rockSaltConstant},
        {"rock salt, rhombohedral, left-handed", leftHanded(rockSaltPrimitive), 1, a / 2, 1, rockSaltConstant},
        {"rock salt, oblique, rotated", rotated(sheared(rockSaltPrimitive), 0.7, 0.3), 1, a / 2, 1, rockSaltConstant},
        {"rock salt, cubic, rotated, left-handed", leftHanded(rotated(rockSaltConventional(a, "Na+", "Cl-"), 1.1, 2.0)),
         4, a / 2, 1, rockSaltConstant},
        {"caesium chloride, cubic", caesiumChloride, 1, s * std::sqrt(3.0) / 2, 1, caesiumChlorideConstant},
        {"caesium chloride, oblique, left-handed", leftHanded(sheared(caesiumChloride)), 1, s * std::sqrt(3.0) / 2, 1,
         caesiumChlorideConstant},
        {"zinc blende, cubic, charges 2", zincBlendeConventional(z, "Zn2+", "S2-"), 4, z * std::sqrt(3.0) / 4, 2,
         zincBlendeConstant},
        {"zinc blende, rhombohedral, rotated", rotated(zincBlendePrimitive, -0.4, 1.3), 1, z * std::sqrt(3.0) / 4, 2,
         zincBlendeConstant},
        {"zinc blende, oblique, left-handed", leftHanded(sheared(zincBlendePrimitive)), 1, z * std::sqrt(3.0) / 4, 2,
         zincBlendeConstant},
    };
}

TEST(MadelungEnergyCalculator, GivesTheMadelungConstantsOfBinaryStructuresInAnySetting) {
    for (const MadelungCase& c : madelungCases()) {
        SCOPED_TRACE(c.name);
        // Each crystal lists a cation first and an anion second, so the first two atoms name both
        // ions.
        const std::string cation = c.crystal.atoms[0].first;
        const std::string anion = c.crystal.atoms[1].first;
        MadelungEnergyCalculator calculator = withIonCharges({{cation.c_str(), c.charge}, {anion.c_str(), -c.charge}});
        const double energy = calculator.calculateEnergy(toStructure(c.crystal));
        // Solves E = -M q^2 / r for M, with E per ion pair. The cubic rock salt cell has about
        // -1.31159, which divided by -4 and multiplied by 5.3296 gives 1.747565; for zinc blende
        // the division by q^2 = 4 takes out the doubled charges.
        const double constant = -energy / c.pairs * c.distance / (c.charge * c.charge);
        EXPECT_NEAR(constant, c.constant, 1e-6 * c.constant);
    }
}

TEST(MadelungEnergyCalculator, StoresTheSplittingParameterAndCutoffsOfTheLastSum) {
    const double a = 10.6592;
    MadelungEnergyCalculator calculator = withIonCharges({{"Na+", 1}, {"Cl-", -1}});
    calculator.calculateEnergy(toStructure(rockSaltConventional(a, "Na+", "Cl-")));
    const double volume = a * a * a;
    // The 8 is the number of ions in the cell. With the volume a^3 the sixth root reduces to
    // sqrt(2) / a = 0.13268, and alpha comes to about 0.1244.
    const double alpha = std::sqrt(M_PI) * std::pow(8.0 / (volume * volume), 1.0 / 6.0) / 1.8897261246257702;
    EXPECT_NEAR(calculator.getEwaldParameter(), alpha, 1e-15);
    // Both tails at 10^-6.
    EXPECT_NEAR(std::exp(-std::pow(alpha * calculator.getRealSpaceCutoff(), 2)), 1e-6, 1e-12);
    // For this alpha the cut-offs are about 29.87 and 0.925.
    EXPECT_NEAR(std::exp(-std::pow(calculator.getReciprocalSpaceCutoff() / (2 * alpha), 2)), 1e-6, 1e-12);
}

// Energies of real crystals against an independent Ewald summation of the same cells and formal charges.
TEST(MadelungEnergyCalculator, MatchesReferenceEwaldEnergiesOfRealCrystals) {
    const std::filesystem::path folder = std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "cif";
    std::ifstream reference(folder / "reference.jsonl");
    ASSERT_TRUE(reference.is_open());
    // Minimal lookup that relies on exactly one space after the colon: for the key "file" it skips
    // the eight characters of quoted name, colon and space and returns the rest of the line. A
    // missing key gives an empty string.
    const auto valueAfter = [](const std::string& line, const std::string& key) {
        const std::size_t at = line.find("\"" + key + "\": ");
        return at == std::string::npos ? std::string() : line.substr(at + key.size() + 4);
    };
    std::string line;
    int compared = 0;
    while (std::getline(reference, line)) {
        std::string file = valueAfter(line, "file");
        file = file.substr(1, file.find('"', 1) - 1);
        const std::string energyText = valueAfter(line, "energy_hartree_per_cell");
        ASSERT_FALSE(energyText.empty()) << file;
        // std::stod stops at the first character that cannot belong to the number, so the rest of
        // the line may follow it.
        const double expected = std::stod(energyText);
        SCOPED_TRACE(file);

        const auto information = RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(folder / file);
        const VoronoiCrystalStructure voronoi(information);
        OptimalCrystalStructure structure;
        structure.setUnitCell(voronoi.getUnitCell());
        std::vector<OptimalAtom> atoms;
        // A new calculator per crystal keeps the charges of earlier files out of the dictionary.
        MadelungEnergyCalculator calculator;
        for (const VoronoiAtom& atom : voronoi.getAtoms()) {
            atoms.emplace_back(atom.getIon(), atom.getPosition());
            // Atoms of the same ion write to the same entry, and since each ion present gets one,
            // no atom is left to the balancing rule.
            calculator.getIonChargeDictionary()[atom.getIon()] = atom.getIon().getOxidationState().getValue();
        }
        structure.setAtoms(std::move(atoms));
        EXPECT_NEAR(calculator.calculateEnergy(structure), expected, 1e-6 * std::fabs(expected));
        ++compared;
    }
    // Without the count, an empty or shortened reference file would pass with little or nothing
    // compared.
    EXPECT_EQ(compared, 87);
}

TEST(MadelungEnergyCalculator, EmptyDictionariesGiveZeroChargesAndZeroEnergy) {
    MadelungEnergyCalculator calculator;
    // All eight atoms are unmatched and share a balance of zero.
    EXPECT_EQ(calculator.calculateEnergy(toStructure(rockSaltConventional(10.6592, "Na+", "Cl-"))), 0.0);
    ASSERT_EQ(calculator.getIndexChargePairDictionary().size(), 8u);
    for (const auto& [index, charge] : calculator.getIndexChargePairDictionary()) {
        EXPECT_EQ(charge, 0.0) << index;
    }
    // An empty structure also has to remove the eight charges left by the call before.
    EXPECT_EQ(calculator.calculateEnergy(OptimalCrystalStructure()), 0.0);
    EXPECT_TRUE(calculator.getIndexChargePairDictionary().empty());
}

TEST(MadelungEnergyCalculator, UnmatchedAtomsShareTheBalanceThatMakesTheCellNeutral) {
    // Fluorite: Ca2+ given, the eight F- share -8.
    const double a = 10.3305;
    Crystal fluorite{makeMatrix({a, 0, 0}, {0, a, 0}, {0, 0, a}), {}};
    const double h = a / 2;
    for (const Vector& f : {Vector{0, 0, 0}, Vector{0, h, h}, Vector{h, 0, h}, Vector{h, h, 0}}) {
        fluorite.atoms.emplace_back("Ca2+", f);
    }
    for (double x : {0.25, 0.75}) {
        for (double y : {0.25, 0.75}) {
            for (double z : {0.25, 0.75}) {
                fluorite.atoms.emplace_back("F-", Vector{x * a, y * a, z * a});
            }
        }
    }
    MadelungEnergyCalculator partial = withIonCharges({{"Ca2+", 2}});
    // With r = 4.47324 the four formula units give about -4.5057.
    const double energy = partial.calculateEnergy(toStructure(fluorite));
    for (const auto& [index, charge] : partial.getIndexChargePairDictionary()) {
        // Calcium was added first and so has the indices 0 to 3; each fluoride gets -8 / 8 = -1.
        EXPECT_DOUBLE_EQ(charge, index < 4 ? 2.0 : -1.0) << index;
    }
    MadelungEnergyCalculator full = withIonCharges({{"Ca2+", 2}, {"F-", -1}});
    EXPECT_DOUBLE_EQ(full.calculateEnergy(toStructure(fluorite)), energy);
    // Fluorite: E = -M / r per formula unit, the charges 2 and -1 within M = 5.03878, r = a sqrt(3) / 4.
    EXPECT_NEAR(-energy / 4 * (a * std::sqrt(3.0) / 4), 5.03878, 2e-5);
}

TEST(MadelungEnergyCalculator, AllMatchedChargesMustBeNeutral) {
    const OptimalCrystalStructure rockSalt = toStructure(rockSaltConventional(10.6592, "Na+", "Cl-"));
    // The total is 4 - 8 = -4, and with both ions matched no atom is left to take up the
    // difference.
    MadelungEnergyCalculator unbalanced = withIonCharges({{"Na+", 1}, {"Cl-", -2}});
    // A plain try block gives access to the contents of the exception, which EXPECT_THROW would
    // not.
    try {
        unbalanced.calculateEnergy(rockSalt);
        FAIL() << "no exception";
    } catch (const System::ExceptionServices::InvalidOperationException& e) {
        EXPECT_EQ(e.getClassName(), System::ExceptionServices::getTypeName<MadelungEnergyCalculator>());
        EXPECT_EQ(e.getMethodName(), "updateIndexChargePairDictionary");
        // The message names the ions with their numbers in the cell, four of each.
        EXPECT_NE(e.getMessage().find("Na1+_4_Cl1-_4"), std::string::npos) << e.getMessage();
    }
    EXPECT_TRUE(unbalanced.getIndexChargePairDictionary().empty());

    // Within the tolerance the charges are accepted as they are.
    MadelungEnergyCalculator nearlyBalanced = withIonCharges({{"Na+", 1 + 2e-6}, {"Cl-", -1}});
    EXPECT_NO_THROW(nearlyBalanced.calculateEnergy(rockSalt));
    MadelungEnergyCalculator outside = withIonCharges({{"Na+", 1 + 3e-6}, {"Cl-", -1}});
    EXPECT_THROW(outside.calculateEnergy(rockSalt), System::ExceptionServices::InvalidOperationException);
}

// Caesium chloride: each ion has 8 oppositely charged and 6 like-charged Voronoi neighbours.
TEST(MadelungEnergyCalculator, SpeciesKeysTakePrecedenceAndFollowTheLikeChargeSwitch) {
    const double s = 7.7843;
    const Crystal crystal{makeMatrix({s, 0, 0}, {0, s, 0}, {0, 0, s}),
                          {{"Cs+", {0, 0, 0}}, {"Cl-", {s / 2, s / 2, s / 2}}}};
    const OptimalCrystalStructure structure = toStructure(crystal);
    MadelungEnergyCalculator::NeighbourComposition anionsOnly;
    anionsOnly.add(RoviVuzarod::Generic::AtomicNumber(17), 8);
    // Starts from a copy, so the two keys differ only in the six caesium neighbours.
    MadelungEnergyCalculator::NeighbourComposition anionsAndCations = anionsOnly;
    anionsAndCations.add(RoviVuzarod::Generic::AtomicNumber(55), 6);

    // Chloride gets no entry and takes the opposite of whatever charge caesium is given.
    MadelungEnergyCalculator calculator = withIonCharges({{"Cs+", 1}});
    calculator.getSpeciesChargeDictionary()[{Ion("Cs+"), anionsOnly}] = 0.5;
    calculator.getSpeciesChargeDictionary()[{Ion("Cs+"), anionsAndCations}] = 0.25;
    // Like-charged neighbours count by default, so the composition holds both elements and the
    // 0.25 key matches; the ion entry of 1 is passed over.
    const double quarter = calculator.calculateEnergy(structure);
    EXPECT_DOUBLE_EQ(calculator.getIndexChargePairDictionary().at(0), 0.25);
    EXPECT_DOUBLE_EQ(calculator.getIndexChargePairDictionary().at(1), -0.25);

    // From here only the eight chlorides count, which selects the other key although both remain
    // in the dictionary.
    calculator.setUsesLikeChargedNeighbours(false);
    // Doubling the charges takes the energy from about -0.01634 to -0.06537.
    const double half = calculator.calculateEnergy(structure);
    EXPECT_DOUBLE_EQ(calculator.getIndexChargePairDictionary().at(0), 0.5);
    EXPECT_DOUBLE_EQ(calculator.getIndexChargePairDictionary().at(1), -0.5);
    // The energy goes with the square of the charges.
    EXPECT_NEAR(half, 4 * quarter, 1e-12);

    // Without a matching key the ion entry applies.
    calculator.getSpeciesChargeDictionary().clear();
    calculator.calculateEnergy(structure);
    EXPECT_DOUBLE_EQ(calculator.getIndexChargePairDictionary().at(0), 1.0);
}

TEST(MadelungEnergyCalculator, SpeciesKeysOrderByIonThenByNeighbourComposition) {
    const MadelungEnergyCalculator::SpeciesKeyLess less;
    const auto composition = [](std::initializer_list<std::pair<int, int>> entries) {
        MadelungEnergyCalculator::NeighbourComposition c;
        for (const auto& [z, n] : entries) c.add(RoviVuzarod::Generic::AtomicNumber(z), n);
        return c;
    };
    const Ion sodium("Na+");
    const Ion iron2("Fe2+");
    const Ion iron3("Fe3+");
    // Ion first, whatever the compositions.
    EXPECT_TRUE(less({sodium, composition({{8, 6}})}, {iron2, composition({{8, 1}})}));
    // The element is the same, so the ion charge decides, although the second key has fewer
    // neighbours.
    EXPECT_TRUE(less({iron2, composition({{8, 6}})}, {iron3, composition({{8, 1}})}));
    // Fewer neighbours first, then the entries in atomic-number order.
    EXPECT_TRUE(less({iron2, composition({{17, 4}})}, {iron2, composition({{8, 6}})}));
    // Both have six neighbours, so the entries decide: four of element 8 come before five.
    EXPECT_TRUE(less({iron2, composition({{8, 4}, {17, 2}})}, {iron2, composition({{8, 5}, {17, 1}})}));
    // Equal counts leave the atomic number to decide, 8 before 9.
    EXPECT_TRUE(less({iron2, composition({{8, 6}})}, {iron2, composition({{9, 6}})}));
    // Equal keys must not be less than one another, as a strict weak ordering requires; otherwise
    // an ordered container could not find them again.
    EXPECT_FALSE(less({iron2, composition({{8, 6}})}, {iron2, composition({{8, 6}})}));
}

TEST(MadelungEnergyCalculator, PerAtomPotentialsAddUpToTheEwaldSum) {
    // Corundum-like oblique cell with four ions.
    Crystal crystal{makeMatrix({9.1, 0.3, -0.2}, {-4.2, 8.0, 0.5}, {1.1, 0.9, 12.9}),
                    {{"Al3+", {0.4, 0.2, 0.8}},
                     {"Al3+", {4.1, 4.4, 6.1}},
                     {"O2-", {2.2, 3.0, 3.3}},
                     {"O2-", {-1.9, 6.2, 9.8}},
                     {"O2-", {5.5, 1.4, 11.0}}}};
    VoronoiCrystalStructure voronoi;
    std::vector<VoronoiAtom> atoms;
    for (const auto& [ion, position] : crystal.atoms) atoms.emplace_back(Ion(ion), position);
    voronoi.setStructure(RoviVuzarod::Crystallography::UnitCell(crystal.cell), std::move(atoms));
    voronoi.identifyNeighbours();
    // Two Al3+ and three O2- give 6 - 6 = 0, so the charges pass the neutrality rule.
    MadelungEnergyCalculator calculator = withIonCharges({{"Al3+", 3}, {"O2-", -2}});
    // No sum has been run yet, so no atom has a charge.
    EXPECT_THROW(calculator.calculateRealSpacePotential(0, voronoi),
                 System::ExceptionServices::InvalidOperationException);

    // This call assigns the charges and has to come before the per-atom potentials.
    const double energy = calculator.calculateEwaldSum(voronoi);
    double sum = 0;
    for (std::uint16_t i = 0; i < 5; ++i) {
        sum += 0.5 * calculator.getIndexChargePairDictionary().at(i) *
               (calculator.calculateRealSpacePotential(i, voronoi) +
                calculator.calculateReciprocalSpacePotential(i, voronoi));
    }
    EXPECT_NEAR(sum, energy, 1e-10 * std::fabs(energy));
    // Valid indices are 0 to 4. With charges now assigned, the exception concerns the index and no
    // longer the state.
    EXPECT_THROW(calculator.calculateReciprocalSpacePotential(5, voronoi),
                 System::ExceptionServices::ArgumentOutOfRangeException);
}

TEST(MadelungEnergyCalculator, CopiesKeepEveryField) {
    MadelungEnergyCalculator calculator = withIonCharges({{"Na+", 1}, {"Cl-", -1}});
    // Differs from the default, so a copy that lost the field would show.
    calculator.setUsesLikeChargedNeighbours(false);
    calculator.calculateEnergy(toStructure(rockSaltConventional(10.6592, "Na+", "Cl-")));
    // Taken after a calculation, so the charges, splitting parameter and cut-offs no longer have
    // their starting values.
    const MadelungEnergyCalculator copy(calculator);
    EXPECT_FALSE(copy.getUsesLikeChargedNeighbours());
    EXPECT_EQ(copy.getIonChargeDictionary(), calculator.getIonChargeDictionary());
    EXPECT_EQ(copy.getIndexChargePairDictionary(), calculator.getIndexChargePairDictionary());
    EXPECT_EQ(copy.getEwaldParameter(), calculator.getEwaldParameter());
    EXPECT_EQ(copy.getRealSpaceCutoff(), calculator.getRealSpaceCutoff());
    EXPECT_EQ(copy.getReciprocalSpaceCutoff(), calculator.getReciprocalSpaceCutoff());

    const MadelungEnergyCalculator fresh;
    EXPECT_TRUE(fresh.getUsesLikeChargedNeighbours());
    EXPECT_EQ(fresh.getEwaldParameter(), 1.0);
    EXPECT_EQ(fresh.getRealSpaceCutoff(), 0.0);
    EXPECT_EQ(fresh.getReciprocalSpaceCutoff(), 0.0);
}

}  // namespace
