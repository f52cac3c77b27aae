// Radii, coordination-number constraints, algebraic and Boolean atoms of the prediction models.
#include <gtest/gtest.h>

#include <string>

#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtom.hpp"
#include "RoviVuzarod/Generic/ChemicalComposition.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace {

using namespace RavidurirazoDozeridOvireravu::StructureModel;
using Constraints::CoordinationNumberConstraint;
using Constraints::CovalentRadius;
using Constraints::IonicRadius;
using Constraints::IonicRepulsionRadius;
using RoviVuzarod::Generic::IonicAtomicNumber;
using System::ExceptionServices::ArgumentOutOfRangeException;
using Vector = AlgebraicAtom::Vector;

// Checks the value types that atoms of the prediction models are built from, then the algebraic
// and Boolean atoms themselves. The range tests pass constructor and setter calls to messageOf,
// which turns an ArgumentOutOfRangeException into its message and a normal return into an empty
// string, so one string comparison covers both refusal and acceptance. An exception of another
// type passes through and fails the test. The atom tests then follow displacement, species used as
// keys, copying and the conversion from an algebraic to a Boolean atom.
template <typename F>
std::string messageOf(F&& make) {
    try {
        make();
    } catch (const ArgumentOutOfRangeException& e) {
        return e.getMessage();
    }
    return "";
}

TEST(AtomicRadiusTest, RangeChecksInOrder) {
    struct Case {
        double minimum, maximum;
        const char* message;
    };
    // The rows fix the order of the checks. The bounds (-1, -2) and (1, -2) are reversed as well
    // as negative, yet the message about the sign is expected, so the signs are checked before the
    // bounds are compared. Equal bounds pass.
    const Case cases[] = {
        {2.0, 1.0, "Maximum value is less than minimum value."},
        {-1.0, -2.0, "Minimum value is negative."},
        {1.0, -2.0, "Maximum value is negative."},
        {1.5, 1.5, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { CovalentRadius(c.minimum, c.maximum); }), c.message);
        EXPECT_EQ(messageOf([&] { IonicRadius(c.minimum, c.maximum); }), c.message);
    }
    const IonicRadius radius(1.2, 2.5);
    EXPECT_EQ(radius.getMinimum(), 1.2);
    EXPECT_EQ(radius.getMaximum(), 2.5);
}

TEST(AtomicRadiusTest, RepulsionRadiusKeepsOldValueOnFailure) {
    IonicRepulsionRadius radius(2.0);
    EXPECT_EQ(messageOf([&] { radius.set(-0.5); }), "Minimum value is negative.");
    EXPECT_EQ(radius.get(), 2.0);
    try {
        radius.set(-1.0);
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.getMethodName(), "set");
        // The reported class name has to contain AtomicRadius although the object is an
        // IonicRepulsionRadius.
        EXPECT_NE(e.getClassName().find("AtomicRadius"), std::string::npos);
    }
}

TEST(CoordinationNumberConstraintTest, BelowMinusOneIsRefused) {
    // Each of the two numbers is checked on its own: -2 is refused as the first, the lowest
    // std::int16_t as the second.
    EXPECT_NE(messageOf([] { CoordinationNumberConstraint(-2, 4); }), "");
    EXPECT_NE(messageOf([] { CoordinationNumberConstraint(0, -32768); }), "");
    // Zero forbids a kind of bond while -1 still allows it, so -1 must not be read as "none".
    const CoordinationNumberConstraint none(0, -1);
    EXPECT_FALSE(none.allowsCovalentBonds());
    EXPECT_TRUE(none.allowsIonicBonds());
}

TEST(AlgebraicAtomTest, DisplaceClampsAndClearsForce) {
    AlgebraicAtom atom;
    atom.position = Vector{1.0, 2.0, 3.0};
    atom.force = Vector{0.3, 0.0, 0.4};  // length 0.5
    // The limit 1.0 is above the force length, so the whole force is added as the step: 1.0 + 0.3
    // and 3.0 + 0.4.
    atom.displace(1.0);
    EXPECT_EQ(atom.position, (Vector{1.3, 2.0, 3.4}));
    EXPECT_EQ(atom.force, Vector{});

    atom.force = Vector{3.0, 0.0, 4.0};  // length 5, clamped to 0.5
    // The step is scaled by 0.5 / 5 to (0.3, 0, 0.4), which leads to 1.3 + 0.3 = 1.6 and 3.4 + 0.4
    // = 3.8. The scaling may round, hence the tolerance.
    atom.displace(0.5);
    EXPECT_NEAR(atom.position[0], 1.6, 1e-15);
    EXPECT_NEAR(atom.position[2], 3.8, 1e-15);

    const Vector before = atom.position;
    atom.force = Vector{1.0, 1.0, 1.0};
    // A limit of zero moves nothing but still uses up the force, so a later call cannot apply it.
    atom.displace(0.0);
    EXPECT_EQ(atom.position, before);
    EXPECT_EQ(atom.force, Vector{});
}

TEST(BooleanAtomTest, SpeciesKeyIsTheIonAlone) {
    RoviVuzarod::Generic::ChemicalComposition<BooleanAtomicSpecies> composition;
    BooleanAtomicSpecies octahedral{IonicAtomicNumber("Ti4+"), CoordinationNumberConstraint(0, 6),
                                    CovalentRadius(2.0, 2.5), IonicRadius(1.1, 1.4), IonicRepulsionRadius(2.0)};
    BooleanAtomicSpecies tetrahedral = octahedral;
    tetrahedral.coordinationNumberConstraint = CoordinationNumberConstraint(0, 4);
    composition.add(octahedral, 1);
    composition.add(tetrahedral, 2);
    // Both species carry Ti4+, so the second add raises the count of the first entry to 1 + 2 = 3.
    // The stored key remains the species added first, with coordination number 6 and not 4.
    EXPECT_EQ(composition.size(), 1u);
    EXPECT_EQ(composition.getCount(octahedral), 3);
    EXPECT_EQ(composition.begin()->first.coordinationNumberConstraint.getIonicCoordinationNumber(), 6);
}

TEST(BooleanAtomTest, CopiesAreIndependentAndTranslationsAreDistinctKeys) {
    const BooleanAtomicSpecies species{IonicAtomicNumber("O2-"), CoordinationNumberConstraint(0, 3),
                                       CovalentRadius(1.0, 1.2), IonicRadius(2.3, 2.7), IonicRepulsionRadius(2.4)};
    BooleanAtom atom(species, Vector{0.5, 0.5, 0.5});
    EXPECT_EQ(atom.ionicRadius.getMaximum(), 2.7);
    atom.ionicBonds.insert(3);
    atom.translatedIonicBonds.insert({7, {0, -1, 1}});
    atom.translatedIonicBonds.insert({7, {0, 1, -1}});
    EXPECT_EQ(atom.translatedIonicBonds.size(), 2u);

    BooleanAtom copy = atom;
    copy.ionicBonds.erase(3);
    copy.translatedIonicBonds.clear();
    EXPECT_TRUE(atom.hasIonicBond(3));
    EXPECT_EQ(atom.translatedIonicBonds.size(), 2u);

    AlgebraicAtom relaxed(Vector{1.0, 0.0, 0.0}, CovalentRadius(0.5, 0.6), IonicRadius(0.7, 0.8),
                          IonicRepulsionRadius(0.9));
    // Position and radii come from the algebraic atom, which is built without ion or coordination
    // numbers; these are passed beside it. Bonds are not carried over, so the new atom starts with
    // none.
    const BooleanAtom back(atom.ion, atom.coordinationNumberConstraint, relaxed);
    EXPECT_EQ(back.position, relaxed.position);
    EXPECT_EQ(back.ionicRepulsionRadius.get(), 0.9);
    EXPECT_TRUE(back.ionicBonds.empty());
}

}  // namespace
