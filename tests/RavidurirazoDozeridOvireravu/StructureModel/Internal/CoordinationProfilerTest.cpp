// Coordination profilers: enforcement of coordination numbers, pruning of coordinations and linkings, and
// the linking keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/PredictionTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/BooleanAtomicGraphCreator.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CoordinationFeasibilityCaches.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/RandomSeedSource.hpp"

namespace {

using namespace PredictionTest;
using BooleanTest::relate;
using BooleanTest::Relation;
using RavidurirazoDozeridOvireravu::StructureModel::PolyhedraLinking;
using RavidurirazoDozeridOvireravu::StructureModel::PolyhedraLinkingKey;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::BooleanAtomicGraph;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::BooleanAtomicGraphCreator;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::CoordinationFeasibilityCaches;
using RoviVuzarod::Crystallography::UnitCell;

class CoordinationProfilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoordinationFeasibilityCaches::clearForTesting();
        System::RandomSeedSource::useFixedSeed(7);
    }
    void TearDown() override {
        CoordinationFeasibilityCaches::clearForTesting();
        System::RandomSeedSource::useRandomDevice();
    }
};

std::set<TranslatedAtomIndex> partnersOf(const BooleanAtom& atom) {
    std::set<TranslatedAtomIndex> partners;
    for (const std::uint16_t j : atom.covalentBonds) partners.emplace(j, LatticeTranslation());
    for (const std::uint16_t j : atom.ionicBonds) partners.emplace(j, LatticeTranslation());
    partners.insert(atom.translatedCovalentBonds.begin(), atom.translatedCovalentBonds.end());
    partners.insert(atom.translatedIonicBonds.begin(), atom.translatedIonicBonds.end());
    return partners;
}

BooleanAtomicSpecies neutralSpecies(int atomicNumber, std::int16_t covalentNumber = -1) {
    namespace C = RavidurirazoDozeridOvireravu::StructureModel::Constraints;
    BooleanAtomicSpecies species;
    species.ion = RoviVuzarod::Generic::IonicAtomicNumber(RoviVuzarod::Generic::AtomicNumber(atomicNumber), 0);
    species.coordinationNumberConstraint = C::CoordinationNumberConstraint(covalentNumber, 0);
    species.covalentRadius = C::CovalentRadius(1.2, 1.6);
    return species;
}

// A centre (atom 0) at (1, 1, 1) of a cubic cell of 16 bohr with six partners: in the cell along +x, +y, +z
// at 2, 2.25 and 2.5 bohr (atoms 1 to 3), and images in the cells below along -x, -y, -z at 2.125, 2.375
// and 2.5 bohr (atoms 4 to 6). All lengths are exact in binary, so the two farthest are exactly equal.
// Ionic: Ti4+ with O2- partners and the number as its ionic one. Covalent: neutral Si with neutral O
// partners and the number as its covalent one.
void buildSixPartners(BooleanCrystalStructure& structure, std::int16_t number, bool covalent) {
    const auto centre = covalent ? neutralSpecies(14, number) : ionicSpecies("Ti4+", 0, number, 0.5, 2.0, 0.6);
    const auto partner = covalent ? neutralSpecies(8) : ionicSpecies("O2-", 0, -1, 0.5, 2.0, 0.6);
    std::vector<BooleanAtom> atoms;
    atoms.emplace_back(centre, Vector{1.0, 1.0, 1.0});
    atoms.emplace_back(partner, Vector{3.0, 1.0, 1.0});
    atoms.emplace_back(partner, Vector{1.0, 3.25, 1.0});
    atoms.emplace_back(partner, Vector{1.0, 1.0, 3.5});
    atoms.emplace_back(partner, Vector{14.875, 1.0, 1.0});
    atoms.emplace_back(partner, Vector{1.0, 14.625, 1.0});
    atoms.emplace_back(partner, Vector{1.0, 1.0, 14.5});
    structure.setStructure(UnitCell(cubicLattice(16.0)), std::move(atoms));
    std::vector<BooleanAtom>& placed = structure.getAtoms();
    const Relation bond = covalent ? Relation::covalentBond : Relation::ionicBond;
    for (std::uint16_t j = 1; j <= 3; ++j) relate(placed, 0, j, LatticeTranslation(), bond);
    relate(placed, 0, 4, LatticeTranslation(-1, 0, 0), bond);
    relate(placed, 0, 5, LatticeTranslation(0, -1, 0), bond);
    relate(placed, 0, 6, LatticeTranslation(0, 0, -1), bond);
}

TEST_F(CoordinationProfilerTest, EnforcementDropsTheFarthestBondsFirst) {
    struct Case {
        std::int16_t number;
        std::set<std::uint16_t> kept;
    };
    // With 4 the two bonds at 2.5 bohr go: the translated one first (a tie), then the in-cell one.
    const Case cases[] = {{-1, {1, 2, 3, 4, 5, 6}},
                          {6, {1, 2, 3, 4, 5, 6}},
                          {7, {1, 2, 3, 4, 5, 6}},
                          {4, {1, 2, 4, 5}},
                          {2, {1, 4}},
                          {0, {}}};
    for (const bool covalent : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((covalent ? "covalent " : "ionic ") + std::to_string(c.number));
            BooleanCrystalStructure structure;
            buildSixPartners(structure, c.number, covalent);
            structure.enforceCoordinationNumbers();
            const std::vector<BooleanAtom>& atoms = structure.getAtoms();
            std::set<std::uint16_t> kept;
            for (const TranslatedAtomIndex& p : partnersOf(atoms[0])) kept.insert(p.index);
            EXPECT_EQ(kept, c.kept);
            // A removed bond is gone from the partner as well.
            for (std::uint16_t j = 1; j <= 6; ++j) {
                EXPECT_EQ(partnersOf(atoms[j]).size(), c.kept.count(j)) << j;
            }
        }
    }
}

TEST_F(CoordinationProfilerTest, EnforcementTakesFromTheListThatHasEntries) {
    // Two partners on top of the centre: both squared distances are 0 and no translated partner exists.
    const auto titanium = ionicSpecies("Ti4+", 0, 1, 0.5, 2.0, 0.6);
    const auto oxygen = ionicSpecies("O2-", 0, -1, 0.5, 2.0, 0.6);
    BooleanCrystalStructure structure;
    std::vector<BooleanAtom> atoms(3, BooleanAtom(oxygen, Vector{2.0, 2.0, 2.0}));
    atoms[0] = BooleanAtom(titanium, Vector{2.0, 2.0, 2.0});
    structure.setStructure(UnitCell(cubicLattice(8.0)), std::move(atoms));
    relate(structure.getAtoms(), 0, 1, LatticeTranslation(), Relation::ionicBond);
    relate(structure.getAtoms(), 0, 2, LatticeTranslation(), Relation::ionicBond);
    structure.enforceCoordinationNumbers();
    EXPECT_EQ(structure.getAtoms()[0].ionicBonds.size(), 1u);
    EXPECT_TRUE(structure.getAtoms()[0].translatedIonicBonds.empty());
}

// Neutral C (atom 0) bonded covalently to its own images along a and to Si (atom 1) in the cell.
void buildChain(BooleanCrystalStructure& structure) {
    Matrix lattice = cubicLattice(12.0);
    lattice(0, 0) = 3.0;
    std::vector<BooleanAtom> atoms{BooleanAtom(neutralSpecies(6), Vector{1.0, 1.0, 1.0}),
                                   BooleanAtom(neutralSpecies(14), Vector{1.0, 4.0, 1.0})};
    structure.setStructure(UnitCell(lattice), std::move(atoms));
    relate(structure.getAtoms(), 0, 0, LatticeTranslation(1, 0, 0), Relation::covalentBond);
    relate(structure.getAtoms(), 0, 1, LatticeTranslation(), Relation::covalentBond);
}

BooleanAtomicGraph graphOf(const BooleanCrystalStructure& structure, std::uint16_t centre,
                           const std::vector<TranslatedAtomIndex>& partners) {
    BooleanAtomicGraphCreator creator;
    creator.setSourceAtom(centre, partners, structure.getAtoms());
    return creator.createGraph();
}

TEST_F(CoordinationProfilerTest, PruningStopsWithoutPartnersAndDropsOwnImagesInPairs) {
    BooleanCrystalStructure probe;
    buildChain(probe);
    const TranslatedAtomIndex up(0, LatticeTranslation(1, 0, 0));
    const TranslatedAtomIndex down(0, LatticeTranslation(-1, 0, 0));
    const TranslatedAtomIndex other(1, LatticeTranslation());
    // Every coordination that atom 0 can really have is declared infeasible, the empty one included.
    for (const auto& partners :
         std::vector<std::vector<TranslatedAtomIndex>>{{other, up, down}, {up, down}, {other}, {}}) {
        CoordinationFeasibilityCaches::insertCoordinationComposition(graphOf(probe, 0, partners), false);
    }
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        System::RandomSeedSource::useFixedSeed(seed);
        BooleanCrystalStructure structure;
        buildChain(structure);
        const std::size_t known = structure.getCoordinationCompositionConstraints().getInfeasibleGraphs().size() +
                                  structure.getCoordinationCompositionConstraints().getFeasibleGraphs().size();
        structure.pruneInfeasibleCoordinations();
        const std::vector<BooleanAtom>& atoms = structure.getAtoms();
        // The loop ends with the last partner; an own-image bond leaves with its mirror.
        EXPECT_TRUE(partnersOf(atoms[0]).empty()) << seed;
        EXPECT_TRUE(partnersOf(atoms[1]).empty()) << seed;
        // Only real coordinations were asked about: an entry left behind by an own-image bond would have
        // asked about a graph with a partner that no longer exists (C with Si and one C, or with one C),
        // which is not cached and would have been checked and recorded.
        const std::size_t asked = structure.getCoordinationCompositionConstraints().getInfeasibleGraphs().size() +
                                  structure.getCoordinationCompositionConstraints().getFeasibleGraphs().size();
        EXPECT_EQ(asked, known) << seed;
    }
}

// Arrangements that differ only in a partner's ion, or only in a bond between two partners, keep their own
// cached verdicts when the same structure asks about them one after the other, each twice.
TEST_F(CoordinationProfilerTest, RepeatedQuestionsKeepTheVerdictOfTheirOwnArrangement) {
    const auto titanium = ionicSpecies("Ti4+", 0, -1, 0.5, 2.0, 0.6);
    const auto oxygen = ionicSpecies("O2-", -1, -1, 0.5, 2.0, 0.6);
    const auto chlorine = ionicSpecies("Cl-", -1, -1, 0.5, 2.0, 0.6);
    // Ti 0 with O 1; Ti 2 with Cl 3; Ti 4 with O 5 and O 6; Ti 7 with O 8 and O 9, bonded to each other.
    const auto build = [&](BooleanCrystalStructure& structure) {
        std::vector<BooleanAtom> atoms;
        for (const auto* species :
             {&titanium, &oxygen, &titanium, &chlorine, &titanium, &oxygen, &oxygen, &titanium, &oxygen, &oxygen}) {
            atoms.emplace_back(*species, Vector{1.0 + 2.0 * static_cast<double>(atoms.size()), 1.0, 1.0});
        }
        structure.setStructure(UnitCell(cubicLattice(30.0)), std::move(atoms));
        std::vector<BooleanAtom>& placed = structure.getAtoms();
        const LatticeTranslation home;
        for (const auto& [i, j] :
             std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0, 1}, {2, 3}, {4, 5}, {4, 6}, {7, 8}, {7, 9}}) {
            relate(placed, i, j, home, Relation::ionicBond);
        }
        relate(placed, 8, 9, home, Relation::covalentBond);
    };
    const auto partners = [](std::initializer_list<std::uint16_t> indices) {
        std::vector<TranslatedAtomIndex> list;
        for (const std::uint16_t j : indices) list.emplace_back(j, LatticeTranslation());
        return list;
    };
    BooleanCrystalStructure probe;
    build(probe);
    CoordinationFeasibilityCaches::insertCoordinationComposition(graphOf(probe, 0, partners({1})), false);
    CoordinationFeasibilityCaches::insertCoordinationComposition(graphOf(probe, 2, partners({3})), true);
    CoordinationFeasibilityCaches::insertCoordinationComposition(graphOf(probe, 4, partners({5, 6})), false);
    CoordinationFeasibilityCaches::insertCoordinationComposition(graphOf(probe, 7, partners({8, 9})), true);

    BooleanCrystalStructure structure;
    build(structure);
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(structure.isCoordinationFeasible(0, partners({1}))) << round;
        EXPECT_TRUE(structure.isCoordinationFeasible(2, partners({3}))) << round;
        EXPECT_FALSE(structure.isCoordinationFeasible(4, partners({5, 6}))) << round;
        EXPECT_TRUE(structure.isCoordinationFeasible(7, partners({8, 9}))) << round;
    }
    // Every answer came from the cache.
    EXPECT_EQ(structure.getCoordinationCompositionConstraints().getFeasibleGraphs().size(), 2u);
    EXPECT_EQ(structure.getCoordinationCompositionConstraints().getInfeasibleGraphs().size(), 2u);
}

// A search for infeasible atoms repeats the verdict of the last one only for an atom that keeps its partner list
// and whose partners and itself keep their ions and bonds: Ti 0 with O 1 and O 2, declared infeasible, changed in
// a way that leaves the partner list of Ti 0 as it was but gives a graph declared feasible.
TEST_F(CoordinationProfilerTest, RepeatedAtomSearchSeesChangedPartnersAndIons) {
    const LatticeTranslation home;
    const std::vector<TranslatedAtomIndex> partners{TranslatedAtomIndex(1, home), TranslatedAtomIndex(2, home)};
    const auto build = [&](BooleanCrystalStructure& structure) {
        std::vector<BooleanAtom> atoms{BooleanAtom(ionicSpecies("Ti4+", 0, -1, 0.5, 2.0, 0.6), Vector{5, 5, 5}),
                                       BooleanAtom(ionicSpecies("O2-", 0, -1, 0.5, 2.0, 0.6), Vector{7, 5, 5}),
                                       BooleanAtom(ionicSpecies("O2-", 0, -1, 0.5, 2.0, 0.6), Vector{5, 7, 5})};
        structure.setStructure(UnitCell(cubicLattice(20.0)), std::move(atoms));
        for (const TranslatedAtomIndex& partner : partners) {
            relate(structure.getAtoms(), 0, partner.index, home, Relation::ionicBond);
        }
    };
    struct Case {
        const char* name;
        void (*change)(std::vector<BooleanAtom>&);
    };
    const Case cases[] = {
        {"O 1 and O 2 bonded to each other",
         [](std::vector<BooleanAtom>& atoms) { relate(atoms, 1, 2, LatticeTranslation(), Relation::covalentBond); }},
        {"F- in place of O 2",
         [](std::vector<BooleanAtom>& atoms) { atoms[2].ion = ionicSpecies("F-", 0, -1, 0.5, 2.0, 0.6).ion; }},
        {"Zr4+ in place of Ti 0",
         [](std::vector<BooleanAtom>& atoms) { atoms[0].ion = ionicSpecies("Zr4+", 0, -1, 0.5, 2.0, 0.6).ion; }},
    };
    const auto centreInfeasible = [](BooleanCrystalStructure& structure) {
        const std::vector<std::uint16_t> infeasible = structure.getInfeasibleAtomIndices();
        return std::find(infeasible.begin(), infeasible.end(), 0) != infeasible.end();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinationFeasibilityCaches::clearForTesting();
        BooleanCrystalStructure probe;
        build(probe);
        CoordinationFeasibilityCaches::insertCoordinationComposition(graphOf(probe, 0, probe.getPartnerList(0)), false);
        c.change(probe.getAtoms());
        CoordinationFeasibilityCaches::insertCoordinationComposition(graphOf(probe, 0, probe.getPartnerList(0)), true);

        BooleanCrystalStructure structure;
        build(structure);
        EXPECT_TRUE(centreInfeasible(structure));
        BooleanCrystalStructure copy = structure;
        c.change(structure.getAtoms());
        EXPECT_EQ(structure.getPartnerList(0), copy.getPartnerList(0));
        EXPECT_FALSE(centreInfeasible(structure));
        // The copy keeps the bonds, and the answer, of the state it was copied in.
        EXPECT_TRUE(centreInfeasible(copy));
    }
}

std::vector<PolyhedraLinking> linkingsOf(BooleanCrystalStructure& structure) {
    structure.updatePolyhedraLinkings();
    std::vector<PolyhedraLinking> linkings = structure.getPolyhedraLinkings();
    structure.clearPolyhedraLinkings();
    return linkings;
}

// Atoms 0 to 6 of one element in a large cell; bonds are entered by the test.
void buildLinkingFixture(BooleanCrystalStructure& structure) {
    const auto oxygen = ionicSpecies("O2-", 0, -1, 0.5, 2.0, 0.6);
    const auto titanium = ionicSpecies("Ti4+", 0, -1, 0.5, 2.0, 0.6);
    std::vector<BooleanAtom> atoms;
    atoms.emplace_back(oxygen, Vector{5.0, 5.0, 5.0});
    for (int k = 1; k < 7; ++k) atoms.emplace_back(titanium, Vector{5.0 + k, 6.0, 7.0});
    structure.setStructure(UnitCell(cubicLattice(20.0)), std::move(atoms));
}

TEST_F(CoordinationProfilerTest, LinkingKeysAndBridges) {
    using Key = PolyhedraLinkingKey;
    const LatticeTranslation home;
    {
        BooleanCrystalStructure structure;
        buildLinkingFixture(structure);
        relate(structure.getAtoms(), 0, 2, home, Relation::ionicBond);
        relate(structure.getAtoms(), 0, 5, home, Relation::ionicBond);
        const auto linkings = linkingsOf(structure);
        ASSERT_EQ(linkings.size(), 1u);
        EXPECT_EQ(linkings[0].first, Key(2, 5, home));
        EXPECT_EQ(linkings[0].second, std::vector<TranslatedAtomIndex>{TranslatedAtomIndex(0, home)});
        EXPECT_TRUE(structure.getPolyhedraLinkings().empty());
    }
    {
        BooleanCrystalStructure structure;
        buildLinkingFixture(structure);
        relate(structure.getAtoms(), 0, 5, home, Relation::ionicBond);
        relate(structure.getAtoms(), 0, 2, LatticeTranslation(1, 0, 0), Relation::ionicBond);
        const auto linkings = linkingsOf(structure);
        ASSERT_EQ(linkings.size(), 1u);
        EXPECT_EQ(linkings[0].first, Key(2, 5, LatticeTranslation(-1, 0, 0)));
        EXPECT_EQ(linkings[0].second,
                  std::vector<TranslatedAtomIndex>{TranslatedAtomIndex(0, LatticeTranslation(-1, 0, 0))});
    }
    {
        // A centre linked with its own image; the O centre and its image are linked through the Ti as well.
        BooleanCrystalStructure structure;
        buildLinkingFixture(structure);
        relate(structure.getAtoms(), 0, 3, home, Relation::ionicBond);
        relate(structure.getAtoms(), 0, 3, LatticeTranslation(0, 0, -1), Relation::ionicBond);
        const auto linkings = linkingsOf(structure);
        ASSERT_EQ(linkings.size(), 2u);
        EXPECT_EQ(linkings[0].first, Key(0, 0, LatticeTranslation(0, 0, 1)));
        EXPECT_EQ(linkings[0].second, std::vector<TranslatedAtomIndex>{TranslatedAtomIndex(3, home)});
        EXPECT_EQ(linkings[1].first, Key(3, 3, LatticeTranslation(0, 0, 1)));
        EXPECT_EQ(linkings[1].second,
                  std::vector<TranslatedAtomIndex>{TranslatedAtomIndex(0, LatticeTranslation(0, 0, 1))});
    }
    {
        // Three shared bridges: one face sharing; two images of the same pair of centres: two keys.
        BooleanCrystalStructure structure;
        const auto oxygen = ionicSpecies("O2-", 0, -1, 0.5, 2.0, 0.6);
        const auto titanium = ionicSpecies("Ti4+", 0, -1, 0.5, 2.0, 0.6);
        std::vector<BooleanAtom> atoms{BooleanAtom(titanium, Vector{1, 1, 1}), BooleanAtom(titanium, Vector{3, 1, 1})};
        for (int k = 0; k < 3; ++k) atoms.emplace_back(oxygen, Vector{2.0, 1.0 + k, 2.0});
        structure.setStructure(UnitCell(cubicLattice(20.0)), std::move(atoms));
        for (std::uint16_t o = 2; o < 5; ++o) {
            relate(structure.getAtoms(), 0, o, home, Relation::ionicBond);
            relate(structure.getAtoms(), 1, o, home, Relation::ionicBond);
        }
        // The Ti centres share a face; every two O centres share the edge of the two Ti.
        const auto linkings = linkingsOf(structure);
        ASSERT_EQ(linkings.size(), 4u);
        EXPECT_EQ(linkings[0].first, Key(0, 1, home));
        EXPECT_EQ(linkings[0].second.size(), 3u);
        for (std::size_t k = 1; k < 4; ++k) {
            EXPECT_EQ(linkings[k].second,
                      (std::vector<TranslatedAtomIndex>{TranslatedAtomIndex(0, home), TranslatedAtomIndex(1, home)}));
        }
        EXPECT_EQ(linkings[1].first, Key(2, 3, home));
        EXPECT_EQ(linkings[3].first, Key(3, 4, home));
    }
}

TEST_F(CoordinationProfilerTest, LinkingWithTheHomeCellAsTranslatedPartnerThrows) {
    BooleanCrystalStructure structure;
    buildLinkingFixture(structure);
    relate(structure.getAtoms(), 0, 2, LatticeTranslation(), Relation::ionicBond);
    structure.getAtoms()[0].translatedIonicBonds.insert(TranslatedAtomIndex(2, LatticeTranslation()));
    try {
        structure.updatePolyhedraLinkings();
        FAIL() << "no exception";
    } catch (const System::ExceptionServices::InvalidOperationException& e) {
        EXPECT_EQ(e.getMethodName(), "addPolyhedraLinkings");
        EXPECT_EQ(e.getMessage(), "A translated bonded index is in the original cell.");
    }
}

BooleanAtomicGraph linkingGraphOf(const BooleanCrystalStructure& structure, const PolyhedraLinkingKey& key,
                                  const std::vector<TranslatedAtomIndex>& bridges) {
    BooleanAtomicGraphCreator creator;
    creator.setSourceAtom(key.a, bridges, structure.getAtoms());
    creator.addAdditionalSourceAtom(TranslatedAtomIndex(key.b, key.translation), structure.getAtoms());
    return creator.createGraph();
}

TEST_F(CoordinationProfilerTest, InfeasibleLinkingLosesItsBridgeToOneCentre) {
    // Ti 0 and Ti 1 (one cell up along c) share the vertex O 2.
    const auto oxygen = ionicSpecies("O2-", 0, -1, 0.5, 2.0, 0.6);
    const auto titanium = ionicSpecies("Ti4+", 0, -1, 0.5, 2.0, 0.6);
    const LatticeTranslation home;
    const LatticeTranslation up(0, 0, 1);
    const auto build = [&](BooleanCrystalStructure& structure) {
        std::vector<BooleanAtom> atoms{BooleanAtom(titanium, Vector{2, 2, 1}), BooleanAtom(titanium, Vector{2, 2, 3}),
                                       BooleanAtom(oxygen, Vector{2, 2, 2})};
        Matrix lattice = cubicLattice(6.0);
        lattice(2, 2) = 4.0;
        structure.setStructure(UnitCell(lattice), std::move(atoms));
        relate(structure.getAtoms(), 0, 2, home, Relation::ionicBond);
        relate(structure.getAtoms(), 1, 2, LatticeTranslation(0, 0, -1), Relation::ionicBond);
    };
    BooleanCrystalStructure probe;
    build(probe);
    const PolyhedraLinkingKey key(0, 1, up);
    const auto linkings = linkingsOf(probe);
    ASSERT_EQ(linkings.size(), 1u);
    ASSERT_EQ(linkings[0].first, key);
    // The linking is infeasible with its bridge and without: the loop must stop when no bridge is left.
    for (const auto& bridges : std::vector<std::vector<TranslatedAtomIndex>>{{TranslatedAtomIndex(2, home)}, {}}) {
        CoordinationFeasibilityCaches::insertCoordinationLinking(linkingGraphOf(probe, key, bridges), false);
    }
    std::set<bool> firstCentreChosen;
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        System::RandomSeedSource::useFixedSeed(seed);
        BooleanCrystalStructure structure;
        build(structure);
        structure.pruneInfeasiblePolyhedraLinkings();
        const std::vector<BooleanAtom>& atoms = structure.getAtoms();
        const bool toFirst = atoms[2].ionicBonds.contains(0);
        const bool toSecond = atoms[2].translatedIonicBonds.contains(TranslatedAtomIndex(1, up));
        EXPECT_NE(toFirst, toSecond) << seed;
        EXPECT_EQ(atoms[0].ionicBonds.contains(2), toFirst);
        EXPECT_EQ(atoms[1].translatedIonicBonds.contains(TranslatedAtomIndex(2, LatticeTranslation(0, 0, -1))),
                  toSecond);
        firstCentreChosen.insert(toFirst);
        EXPECT_TRUE(structure.getPolyhedraLinkings().empty());
        // Every answer came from the cache: no graph was checked and recorded.
        EXPECT_EQ(structure.getLineSegmentCoordinationLinkingConstraints().getInfeasibleGraphs().size(), 2u);
        EXPECT_TRUE(structure.getLineSegmentCoordinationLinkingConstraints().getFeasibleGraphs().empty());
    }
    // Both centres are chosen over the runs.
    EXPECT_EQ(firstCentreChosen.size(), 2u);
}

// A search for infeasible linkings repeats the verdicts of the last one only for linkings whose atoms keep their
// ions and bonds: a Ti-O-Ti vertex whose graph is declared infeasible, changed in a way that leaves the linking
// and its bridge as they were but gives a graph declared feasible.
TEST_F(CoordinationProfilerTest, RepeatedLinkingSearchSeesChangedBondKindsAndIons) {
    const LatticeTranslation home;
    const LatticeTranslation down(0, 0, -1);
    const PolyhedraLinkingKey key(0, 1, LatticeTranslation(0, 0, 1));
    const std::vector<TranslatedAtomIndex> bridges{TranslatedAtomIndex(2, home)};
    const auto build = [&](BooleanCrystalStructure& structure) {
        std::vector<BooleanAtom> atoms{BooleanAtom(ionicSpecies("Ti4+", 0, -1, 0.5, 2.0, 0.6), Vector{2, 2, 1}),
                                       BooleanAtom(ionicSpecies("Ti4+", 0, -1, 0.5, 2.0, 0.6), Vector{2, 2, 3}),
                                       BooleanAtom(ionicSpecies("O2-", 0, -1, 0.5, 2.0, 0.6), Vector{2, 2, 2})};
        structure.setStructure(UnitCell(cubicLattice(6.0)), std::move(atoms));
        relate(structure.getAtoms(), 0, 2, home, Relation::ionicBond);
        relate(structure.getAtoms(), 1, 2, down, Relation::ionicBond);
    };
    struct Case {
        const char* name;
        void (*change)(std::vector<BooleanAtom>&);
    };
    const Case cases[] = {
        {"Ti0-O2 covalent instead of ionic",
         [](std::vector<BooleanAtom>& atoms) {
             atoms[0].ionicBonds.erase(2);
             atoms[2].ionicBonds.erase(0);
             relate(atoms, 0, 2, LatticeTranslation(), Relation::covalentBond);
         }},
        {"bridge F- instead of O2-",
         [](std::vector<BooleanAtom>& atoms) { atoms[2].ion = ionicSpecies("F-", 0, -1, 0.5, 2.0, 0.6).ion; }},
    };
    const auto infeasibleCount = [](BooleanCrystalStructure& structure) {
        structure.updatePolyhedraLinkings();
        const std::size_t count = structure.getInfeasiblePolyhedraLinkings().size();
        structure.clearPolyhedraLinkings();
        return count;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinationFeasibilityCaches::clearForTesting();
        BooleanCrystalStructure probe;
        build(probe);
        CoordinationFeasibilityCaches::insertCoordinationLinking(linkingGraphOf(probe, key, bridges), false);
        c.change(probe.getAtoms());
        CoordinationFeasibilityCaches::insertCoordinationLinking(linkingGraphOf(probe, key, bridges), true);

        BooleanCrystalStructure structure;
        build(structure);
        EXPECT_EQ(infeasibleCount(structure), 1u);
        BooleanCrystalStructure copy = structure;
        c.change(structure.getAtoms());
        EXPECT_EQ(infeasibleCount(structure), 0u);
        EXPECT_EQ(linkingsOf(structure), linkingsOf(copy));
        // The copy keeps the bonds, and the answer, of the state it was copied in.
        EXPECT_EQ(infeasibleCount(copy), 1u);
        // Every answer came from the declared verdicts.
        EXPECT_EQ(structure.getLineSegmentCoordinationLinkingConstraints().getInfeasibleGraphs().size(), 1u);
        EXPECT_EQ(structure.getLineSegmentCoordinationLinkingConstraints().getFeasibleGraphs().size(), 1u);
    }
}

// Ti 0 and Ti 1 share the edge O 2 - O 3 in the cell; the bonds present are those of the mask, bit k standing
// for the k-th of Ti0-O2, Ti0-O3, Ti1-O2, Ti1-O3.
const std::pair<std::uint16_t, std::uint16_t> edgeBonds[] = {{0, 2}, {0, 3}, {1, 2}, {1, 3}};

void buildSharedEdge(BooleanCrystalStructure& structure, unsigned mask = 15) {
    const auto oxygen = ionicSpecies("O2-", 0, -1, 0.5, 2.0, 0.6);
    const auto titanium = ionicSpecies("Ti4+", 0, -1, 0.5, 2.0, 0.6);
    std::vector<BooleanAtom> atoms{
        BooleanAtom(titanium, Vector{5.0, 5.0, 5.0}), BooleanAtom(titanium, Vector{8.0, 5.0, 5.0}),
        BooleanAtom(oxygen, Vector{6.5, 6.5, 5.0}), BooleanAtom(oxygen, Vector{6.5, 3.5, 5.0})};
    structure.setStructure(UnitCell(cubicLattice(20.0)), std::move(atoms));
    for (unsigned k = 0; k < 4; ++k) {
        if ((mask >> k) & 1u) {
            relate(structure.getAtoms(), edgeBonds[k].first, edgeBonds[k].second, LatticeTranslation(),
                   Relation::ionicBond);
        }
    }
}

// Both linkings of the shared edge are infeasible at first: (Ti0, Ti1) with its bridges O2 and O3, and
// (O2, O3) with its bridges Ti0 and Ti1. The Ti pair comes first and loses bridges until it is feasible (one
// bridge, or none); every removal breaks one Ti-O bond, which makes the O pair feasible (declared so for
// every bond set short of the full one), so the O pair is skipped and keeps its bridges.
TEST_F(CoordinationProfilerTest, LinkingPruningRemovesBridgesOneByOneAndSkipsLinkingsFeasibleByThen) {
    const LatticeTranslation home;
    const PolyhedraLinkingKey titaniumPair(0, 1, home);
    const PolyhedraLinkingKey oxygenPair(2, 3, home);
    const TranslatedAtomIndex o2(2, home), o3(3, home), ti0(0, home), ti1(1, home);
    struct Case {
        const char* name;
        bool oneBridgeFeasible;
        std::size_t bondsLeft;
    };
    for (const Case& c : {Case{"one bridge is enough", true, 3}, Case{"both bridges must go", false, 2}}) {
        SCOPED_TRACE(c.name);
        CoordinationFeasibilityCaches::clearForTesting();
        for (unsigned mask = 0; mask < 16; ++mask) {
            BooleanCrystalStructure probe;
            buildSharedEdge(probe, mask);
            CoordinationFeasibilityCaches::insertCoordinationLinking(linkingGraphOf(probe, oxygenPair, {ti0, ti1}),
                                                                     mask != 15);
        }
        BooleanCrystalStructure probe;
        buildSharedEdge(probe);
        const auto linkings = linkingsOf(probe);
        ASSERT_EQ(linkings.size(), 2u);
        EXPECT_EQ(linkings[0], PolyhedraLinking(titaniumPair, {o2, o3}));
        EXPECT_EQ(linkings[1], PolyhedraLinking(oxygenPair, {ti0, ti1}));
        CoordinationFeasibilityCaches::insertCoordinationLinking(linkingGraphOf(probe, titaniumPair, {o2, o3}), false);
        for (const TranslatedAtomIndex& bridge : {o2, o3}) {
            CoordinationFeasibilityCaches::insertCoordinationLinking(linkingGraphOf(probe, titaniumPair, {bridge}),
                                                                     c.oneBridgeFeasible);
        }

        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            System::RandomSeedSource::useFixedSeed(seed);
            BooleanCrystalStructure structure;
            buildSharedEdge(structure);
            const auto& record = structure.getLineSegmentCoordinationLinkingConstraints();
            const std::size_t known = record.getFeasibleGraphs().size() + record.getInfeasibleGraphs().size();
            structure.pruneInfeasiblePolyhedraLinkings();
            const std::vector<BooleanAtom>& atoms = structure.getAtoms();
            std::size_t left = 0;
            for (const auto& [ti, o] : edgeBonds) {
                const bool bonded = atoms[ti].ionicBonds.contains(o);
                EXPECT_EQ(atoms[o].ionicBonds.contains(ti), bonded) << seed;
                left += bonded ? 1 : 0;
            }
            EXPECT_EQ(left, c.bondsLeft) << seed;
            // Each removed bridge lost its bond to one Ti only.
            for (const std::uint16_t o : {2, 3}) EXPECT_GE(atoms[o].ionicBonds.size(), 1u) << seed;
            // Every question was answered by the declared verdicts.
            EXPECT_EQ(record.getFeasibleGraphs().size() + record.getInfeasibleGraphs().size(), known) << seed;
        }
    }
}

// Ti4+ 0 - O2- 1 - Mg2+ 2: Ti and O start infeasible, Mg feasible. Pruning Ti breaks its only bond, after
// which O with Mg alone is feasible: O keeps that bond although it was listed as infeasible.
TEST_F(CoordinationProfilerTest, AtomMadeFeasibleByEarlierRemovalsKeepsItsBonds) {
    const auto build = [](BooleanCrystalStructure& structure, bool withTitaniumBond) {
        std::vector<BooleanAtom> atoms{BooleanAtom(ionicSpecies("Ti4+", 0, -1, 0.5, 2.0, 0.6), Vector{4.0, 5.0, 5.0}),
                                       BooleanAtom(ionicSpecies("O2-", 0, -1, 0.5, 2.0, 0.6), Vector{6.0, 5.0, 5.0}),
                                       BooleanAtom(ionicSpecies("Mg2+", 0, -1, 0.5, 2.0, 0.6), Vector{8.0, 5.0, 5.0})};
        structure.setStructure(UnitCell(cubicLattice(20.0)), std::move(atoms));
        if (withTitaniumBond) relate(structure.getAtoms(), 0, 1, LatticeTranslation(), Relation::ionicBond);
        relate(structure.getAtoms(), 1, 2, LatticeTranslation(), Relation::ionicBond);
    };
    const TranslatedAtomIndex ti(0, LatticeTranslation()), o(1, LatticeTranslation()), mg(2, LatticeTranslation());
    BooleanCrystalStructure before;
    build(before, true);
    BooleanCrystalStructure after;
    build(after, false);
    CoordinationFeasibilityCaches::insertCoordinationComposition(graphOf(before, 0, {o}), false);
    CoordinationFeasibilityCaches::insertCoordinationComposition(graphOf(before, 1, {ti, mg}), false);
    CoordinationFeasibilityCaches::insertCoordinationComposition(graphOf(before, 2, {o}), true);
    CoordinationFeasibilityCaches::insertCoordinationComposition(graphOf(after, 1, {mg}), true);
    // A partner list taken before Ti was pruned would still name Ti; that question is declared infeasible.
    CoordinationFeasibilityCaches::insertCoordinationComposition(graphOf(after, 1, {ti, mg}), false);

    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        System::RandomSeedSource::useFixedSeed(seed);
        BooleanCrystalStructure structure;
        build(structure, true);
        structure.pruneInfeasibleCoordinations();
        const std::vector<BooleanAtom>& atoms = structure.getAtoms();
        EXPECT_TRUE(partnersOf(atoms[0]).empty()) << seed;
        EXPECT_EQ(partnersOf(atoms[1]), (std::set<TranslatedAtomIndex>{mg})) << seed;
        EXPECT_EQ(partnersOf(atoms[2]), (std::set<TranslatedAtomIndex>{o})) << seed;
    }
}

}  // namespace
