// Coordination linking structure: shifted copies and their relations by copy index in a triclinic cell.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/Internal/CoordinationLinkingStructure.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace {

using namespace BooleanTest;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::Internal::CoordinationLinkingStructure;
using RoviVuzarod::Crystallography::UnitCell;
using System::ExceptionServices::ArgumentOutOfRangeException;
using Keys = std::vector<TranslatedAtomIndex>;
using IndexSet = BooleanAtom::IndexSet;
using RavidurirazoDozeridOvireravu::StructureModel::AtomIndexBitSet;

constexpr LatticeTranslation home{};

// The order of the partners fixes the copy indices that the tests expect: 0 is the centre, 1 is O1
// at home, 2 is O1 along a, and 3 is O2 at -b + c. Reordering them changes every expected index
// set.
class CoordinationLinkingStructureTest : public ::testing::Test {
protected:
    const Vector a{10.0, 0.0, 0.0};
    const Vector b{2.0, 9.0, 0.0};
    const Vector c{1.0, -1.5, 8.0};
    UnitCell cell;
    std::vector<BooleanAtom> atoms;
    // Centre 0; O1 in the home cell and one cell along a; O2 one cell down b and up c.
    const Keys partners{{1, home}, {1, {1, 0, 0}}, {2, {0, -1, 1}}};

    void SetUp() override {
        UnitCell::Matrix lattice;
        lattice.setRow(0, a);
        lattice.setRow(1, b);
        lattice.setRow(2, c);
        cell = UnitCell(lattice);
        atoms = {makeAtom("Ti4+", Vector{1.0, 1.0, 1.0}), makeAtom("O2-", Vector{3.0, 0.5, 2.0}),
                 makeAtom("O2-", Vector{2.5, 7.0, -1.0}), makeAtom("Ti4+", Vector{5.0, 4.0, 3.0})};
        // O1 gets limits and radii of its own, so that the first test can tell whether a copy
        // carries over the species data and not just the position.
        atoms[1] = BooleanAtom(
            BooleanAtomicSpecies{atoms[1].ion,
                                 {-1, 4},
                                 {0.5, 1.0},
                                 {2.0, 2.5},
                                 RavidurirazoDozeridOvireravu::StructureModel::Constraints::IonicRepulsionRadius(3.0)},
            atoms[1].position);
        for (const auto& p : partners) relate(atoms, 0, p.index, p.translation, Relation::ionicBond);
        // A relation joins two copies when the difference of their cells equals its translation.
        // Here (1,0,0) - (0,0,0) matches, so copies 1 and 2 repel each other.
        relate(atoms, 1, 1, {1, 0, 0}, Relation::ionicRepulsion);   // O1 and its image along a: both copies
        relate(atoms, 1, 1, {0, 1, 0}, Relation::ionicRepulsion);   // image along b: no copy
        relate(atoms, 1, 2, {0, -1, 1}, Relation::ionicRepulsion);  // O1 home and O2 copy
        // From O1 at home this needs O2 at home, and from O1 along a it needs O2 at (1,0,0).
        // Neither is a copy, so the relation must vanish.
        relate(atoms, 1, 2, home, Relation::ionicRepulsion);        // O2 home: no copy
        // The translation is the cell of the O2 copy minus that of O1: (0,-1,1) - (1,0,0) =
        // (-1,-1,1). It therefore joins copies 2 and 3, not copy 1.
        relate(atoms, 1, 2, {-1, -1, 1}, Relation::covalentBond);   // O1 along a and O2 copy
        // Second centre one cell up c, bonded to O1 home and to the O2 copy.
        relate(atoms, 3, 1, {0, 0, -1}, Relation::ionicBond);
        // Counted from the second centre at (0,0,1), this reaches (0,0,1) + (0,-1,0) = (0,-1,1),
        // the cell of the O2 copy.
        relate(atoms, 3, 2, {0, -1, 0}, Relation::ionicBond);
        relate(atoms, 0, 3, {0, 0, 1}, Relation::ionicRepulsion);
    }
};

// Relations among copies are expected as plain copy indices, so the translated sets must be empty
// even where the source atoms were related across cells.
void expectOnlyInCell(const BooleanAtom& atom, const IndexSet& covalent, const IndexSet& ionic,
                      const AtomIndexBitSet& repulsions) {
    EXPECT_EQ(atom.covalentBonds, covalent);
    EXPECT_EQ(atom.ionicBonds, ionic);
    EXPECT_EQ(atom.ionicRepulsions, repulsions);
    EXPECT_TRUE(atom.translatedCovalentBonds.empty());
    EXPECT_TRUE(atom.translatedIonicBonds.empty());
    EXPECT_TRUE(atom.translatedIonicRepulsions.empty());
}

void expectNear(const Vector& actual, const Vector& expected) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], 1e-12) << k;
}

TEST_F(CoordinationLinkingStructureTest, CopiesSitAtTheirImagesWithTheRelationsAmongThem) {
    CoordinationLinkingStructure linking;
    linking.setSourceAtom(0, partners, cell, atoms);
    const auto& copies = linking.getAtoms();
    // The assertion stops the test here if the count is wrong, because the checks below index
    // copies 0 to 3 directly.
    ASSERT_EQ(copies.size(), 4u);
    // The flag is 0 for a source and 1 for a partner; the flags, the keys and the atoms share one
    // index.
    EXPECT_EQ(linking.getSourceFlags(), (std::vector<std::int32_t>{0, 1, 1, 1}));
    EXPECT_EQ(linking.getKeys(), (Keys{{0, home}, {1, home}, {1, {1, 0, 0}}, {2, {0, -1, 1}}}));

    expectNear(copies[0].position, atoms[0].position);
    expectNear(copies[1].position, atoms[1].position);
    expectNear(copies[2].position, atoms[1].position + a);
    // With numbers: (2.5, 7, -1) - (2, 9, 0) + (1, -1.5, 8) = (1.5, -3.5, 7).
    expectNear(copies[3].position, atoms[2].position - b + c);

    expectOnlyInCell(copies[0], {}, {1, 2, 3}, {});
    expectOnlyInCell(copies[1], {}, {0}, {2, 3});
    expectOnlyInCell(copies[2], {3}, {0}, {1});
    expectOnlyInCell(copies[3], {2}, {0}, {1});

    EXPECT_EQ(copies[1].ion, atoms[1].ion);
    EXPECT_EQ(copies[1].coordinationNumberConstraint, atoms[1].coordinationNumberConstraint);
    EXPECT_EQ(copies[1].covalentRadius.getMaximum(), 1.0);
    EXPECT_EQ(copies[1].ionicRadius.getMinimum(), 2.0);
    EXPECT_EQ(copies[1].ionicRepulsionRadius.get(), 3.0);

    // A new start forgets the earlier copies.
    linking.setSourceAtom(3, Keys{{1, {0, 0, -1}}}, cell, atoms);
    ASSERT_EQ(linking.getAtoms().size(), 2u);
    expectNear(linking.getAtoms()[1].position, atoms[1].position - c);
    // Atom 3 is also bonded to O2 and repelled by atom 0, but neither is a copy now, so only the
    // bond to copy 1 remains.
    expectOnlyInCell(linking.getAtoms()[0], {}, {1}, {});
}

TEST_F(CoordinationLinkingStructureTest, SecondSource) {
    CoordinationLinkingStructure linking;
    linking.setSourceAtom(0, partners, cell, atoms);
    // The centre is already registered as a source, so adding it again is accepted and appends
    // nothing.
    linking.addAdditionalSourceAtom({0, home}, cell, atoms);
    EXPECT_EQ(linking.getAtoms().size(), 4u);

    try {
        linking.addAdditionalSourceAtom({1, {1, 0, 0}}, cell, atoms);
        ADD_FAILURE() << "a partner was taken as a second source";
    } catch (const ArgumentOutOfRangeException& e) {
        // The exception names the index lookup, not the method called here: adding a source goes
        // through that lookup, which rejects a key registered as a partner.
        EXPECT_EQ(e.getMethodName(), "getAdditionalSourceAtomIndex");
        EXPECT_EQ(e.getMessage(), "Argument index has already been registered for non-source.");
        EXPECT_NE(e.getClassName().find("CoordinationLinkingStructure"), std::string::npos);
    }
    // The refused call must leave the list of copies as it was.
    EXPECT_EQ(linking.getAtoms().size(), 4u);

    const TranslatedAtomIndex second{3, {0, 0, 1}};
    // For a key not yet registered the lookup gives the next free index, here 4 after copies 0 to
    // 3, and registers nothing. Once the atom is added, the same call finds it at that index.
    EXPECT_EQ(linking.getAdditionalSourceAtomIndex(second), 4);
    linking.addAdditionalSourceAtom(second, cell, atoms);
    EXPECT_EQ(linking.getAdditionalSourceAtomIndex(second), 4);
    const auto& copies = linking.getAtoms();
    ASSERT_EQ(copies.size(), 5u);
    EXPECT_EQ(linking.getSourceFlags().back(), 0);
    EXPECT_EQ(linking.getKeys().back(), second);
    expectNear(copies[4].position, atoms[3].position + c);
    // The new source is linked to the copies already present, and the checks below expect the
    // reverse entries too: copy 0 gains the repulsion, copies 1 and 3 gain the bond, and their
    // earlier relations stay.
    expectOnlyInCell(copies[4], {}, {1, 3}, {0});
    expectOnlyInCell(copies[0], {}, {1, 2, 3}, {4});
    expectOnlyInCell(copies[1], {}, {0, 4}, {2, 3});
    expectOnlyInCell(copies[3], {2}, {0, 4}, {1});
}

}  // namespace
