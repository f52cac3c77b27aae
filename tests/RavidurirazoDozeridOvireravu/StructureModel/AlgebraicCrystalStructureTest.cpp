// Import of the algebraic crystal from a Boolean structure and its distance tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanTestSupport.hpp"

namespace {

using namespace BooleanTest;
using RavidurirazoDozeridOvireravu::StructureModel::AlgebraicAtom;
using RavidurirazoDozeridOvireravu::StructureModel::AlgebraicCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::AtomPair;
using RavidurirazoDozeridOvireravu::StructureModel::isSquaredDistanceBeyondExclusion;
using RavidurirazoDozeridOvireravu::StructureModel::isSquaredDistanceWithinBondWindow;
using RavidurirazoDozeridOvireravu::StructureModel::PairList;
using RavidurirazoDozeridOvireravu::StructureModel::pairListOf;

// The non-empty lists in their order: "ib{0-1} tie{0-1(-1,0,0)}", "-" when all are empty.
std::string listsOf(const AlgebraicCrystalStructure& s) {
    std::string result;
    // Appends one list as name{items} and skips it when empty, so an expected string also proves
    // that the lists it leaves out are empty. Items and lists are separated by one space, with
    // none in front of the first.
    const auto add = [&](const char* name, const auto& list) {
        if (list.empty()) return;
        std::string items;
        for (const auto& pair : list) {
            items.append(items.empty() ? "" : " ").append(std::to_string(pair.i)).append("-");
            items.append(std::to_string(pair.j));
            // Pairs inside the cell have no translation to print. The branch must be constexpr
            // because the generic lambda is instantiated for both pair types, and a plain if would
            // not compile for the type without that member.
            if constexpr (std::is_same_v<std::decay_t<decltype(pair)>, AtomPairTranslation>) {
                items.append(text(pair.translation));
            }
        }
        result.append(result.empty() ? "" : " ").append(name).append("{").append(items).append("}");
    };
    // The order of these calls fixes the order in the expected strings: covalent before ionic, and
    // pairs inside the cell before translated ones, marked by t.
    add("cb", s.getCovalentBondPairs());
    add("ce", s.getCovalentExclusionPairs());
    add("ib", s.getIonicBondPairs());
    add("ie", s.getIonicExclusionPairs());
    add("ir", s.getIonicRepulsionPairs());
    add("tcb", s.getTranslatedCovalentBondPairs());
    add("tce", s.getTranslatedCovalentExclusionPairs());
    add("tib", s.getTranslatedIonicBondPairs());
    add("tie", s.getTranslatedIonicExclusionPairs());
    add("tir", s.getTranslatedIonicRepulsionPairs());
    return result.empty() ? "-" : result;
}

// A Boolean structure with x = 1.5, T = 4, C = 2, traced and constrained.
TestConstrainer constrained(const Matrix& lattice, const std::vector<AtomSpec>& specs) {
    // The order matters: the ratio and the atoms go in before tracing, the constrained pairs are
    // chosen from the traced ones, and the last step enters the bonds and repulsions in the atoms'
    // partner sets, which the import reads.
    TestConstrainer structure;
    structure.setExclusiveRadiusRatio(1.5);
    setAtoms(structure, lattice, specs);
    structure.traceInteratomicDistances();
    structure.updateConstrainedPairs();
    structure.constrainInteratomicDistances();
    return structure;
}

// Radius sums: cmin 2, cmax 3, imin 3, imax 4, rep 2.5. In a cell of 32 bohr the in-cell cut-offs are
// 12 (ionic exclusion), 5 (repulsion) and 9 (covalent exclusion); bonds form within 8 (ionic) and 6
// (covalent). Each case lists the pairs and isFeasible at a few (e, x); e = 3 doubles every lower bound.
TEST(AlgebraicCrystalStructureTest, ImportListsEveryPairKindAndIsFeasibleTestsIt) {
    // One bohr as a fraction of the 32 bohr cell. Being a power of two it is exact in binary, so
    // pairs placed right on a cut-off, such as 8 and 20 for a distance of 12, do not drift to
    // either side.
    const double b = 1.0 / 32.0;
    // One call of isFeasible and its expected answer. The ratio here is independent of the 1.5
    // used for the import: it changes the exclusion distance under test but not which pairs are
    // listed.
    struct Verdict {
        double errorRate;
        double ratio;
        bool feasible;
    };
    struct Case {
        const char* name;
        Matrix lattice;
        std::vector<AtomSpec> atoms;
        const char* lists;
        std::vector<Verdict> verdicts;
    };
    const Matrix cell = cubic(32.0);
    // Ionic bond: 7 bohr lies within 8, so the pair is bonded; at e = 0 it exceeds the upper bound
    // 4, at e = 1 the bound is 4 x 2 = 8 and it passes. Ionic exclusion: 10 bohr lies between 8
    // and 12; the distance needed is 4x, which is 6, 10 and 12 for the three ratios, so equality
    // still passes. A pair at exactly 12 is not listed, so even x = 100 is feasible. The 0 after a
    // position forbids covalent bonds, which turns a close like pair into a repulsion.
    const std::vector<Case> cases = {
        {"ionic bond",
         cell,
         {{"Na+", Vector{8 * b, .25, .25}}, {"Cl-", Vector{15 * b, .25, .25}}},
         "ib{0-1}",
         {{0, 1.5, false}, {1, 1.5, true}}},
        {"ionic exclusion",
         cell,
         {{"Na+", Vector{8 * b, .25, .25}}, {"Cl-", Vector{18 * b, .25, .25}}},
         "ie{0-1}",
         {{0, 1.5, true}, {0, 2.5, true}, {0, 3, false}}},
        {"ionic pair at the exclusion cut-off",
         cell,
         {{"Na+", Vector{8 * b, .25, .25}}, {"Cl-", Vector{20 * b, .25, .25}}},
         "-",
         {{0, 100, true}}},
        {"like pair bonded covalently",
         cell,
         {{"Mg2+", Vector{8 * b, .25, .25}}, {"Mg2+", Vector{12 * b, .25, .25}}},
         "cb{0-1}",
         {{0, 1.5, false}, {0.5, 1.5, true}}},
        {"like pair repelled",
         cell,
         {{"Na+", Vector{8 * b, .25, .25}, 0}, {"Na+", Vector{12 * b, .25, .25}, 0}},
         "ir{0-1}",
         {{0, 1.5, true}, {3, 1.5, false}}},
        {"like pair beyond the repulsion cut-off",
         cell,
         {{"Na+", Vector{8 * b, .25, .25}, 0}, {"Na+", Vector{22 * b, .25, .25}, 0}},
         "-",
         {{3, 1.5, true}}},
        {"covalent bond",
         cell,
         {{"Si", Vector{8 * b, .25, .25}}, {"O2-", Vector{13 * b, .25, .25}}},
         "cb{0-1}",
         {{0, 1.5, false}, {1, 1.5, true}}},
        {"covalent exclusion",
         cell,
         {{"Si", Vector{8 * b, .25, .25}}, {"Si", Vector{15 * b, .25, .25}}},
         "ce{0-1}",
         {{0, 1.5, true}, {0, 3, false}}},
        {"translated ionic bond",
         cell,
         {{"Na+", Vector{1 * b, .25, .25}}, {"Cl-", Vector{29 * b, .25, .25}}},
         "tib{0-1(-1,0,0)}",
         {{0, 1.5, true}, {3, 1.5, false}}},
        {"translated ionic exclusion",
         cell,
         {{"Na+", Vector{1 * b, .25, .25}}, {"Cl-", Vector{25 * b, .25, .25}}},
         "tie{0-1(-1,0,0)}",
         {{0, 1.5, true}, {0, 3, false}}},
        {"own image bonded covalently",
         rows(Vector{5, 0, 0}, Vector{0, 20, 0}, Vector{0, 0, 20}),
         {{"Si", Vector{.5, .5, .5}}},
         "tcb{0-0(1,0,0)}",
         {{0, 1.5, false}, {1, 1.5, true}}},
        {"own image excluded",
         rows(Vector{7, 0, 0}, Vector{0, 20, 0}, Vector{0, 0, 20}),
         {{"Si", Vector{.5, .5, .5}}},
         "tce{0-0(1,0,0)}",
         {{0, 1.5, true}, {0, 3, false}}},
        {"own image repelled",
         rows(Vector{4, 0, 0}, Vector{0, 20, 0}, Vector{0, 0, 20}),
         {{"Na+", Vector{.5, .5, .5}, 0}},
         "tir{0-0(1,0,0)}",
         {{0, 1.5, true}, {3, 1.5, false}}},
        {"three atoms in index order",
         cell,
         {{"Cl-", Vector{1 * b, .25, .25}, 0}, {"Na+", Vector{8 * b, .25, .25}}, {"Cl-", Vector{15 * b, .25, .25}, 0}},
         "ib{0-1 1-2}",
         {{0, 1.5, false}, {1, 1.5, true}}},
        {"one atom alone", cell, {{"Na+", Vector{.5, .5, .5}}}, "-", {{0, 1.5, true}, {5, 10, true}}},
    };
    // In the translated cases the atoms are 28 and 24 bohr apart in the cell, but the image one
    // cell back is 4 or 8 bohr away. At 4 the pair is bonded and e = 3 raises the lower bound from
    // 3 to 6, which fails. At exactly 8 it is an exclusion, since the bonding limit leaves out its
    // end. An atom's own image is listed once, as (1,0,0), without the opposite (-1,0,0).
    for (const Case& c : cases) {
        const TestConstrainer boolean = constrained(c.lattice, c.atoms);
        AlgebraicCrystalStructure algebraic;
        algebraic.import(boolean);
        EXPECT_EQ(listsOf(algebraic), c.lists) << c.name;
        // The verdicts share one import, since the lists stay as they are while e and x vary.
        for (const Verdict& v : c.verdicts) {
            EXPECT_EQ(algebraic.isFeasible(v.errorRate, v.ratio), v.feasible)
                << c.name << " at e = " << v.errorRate << ", x = " << v.ratio;
        }
    }
}

TEST(AlgebraicCrystalStructureTest, ImportReplacesEverythingAndCopiesTheAtoms) {
    // Each radius has its own value, 1.1 to 1.5 for the first atom and 2.1 to 2.5 for the second,
    // so a copy that mixed up two fields or two atoms would fail the comparisons below.
    const Matrix skewed = rows(Vector{30, 0, 0}, Vector{4, 31, 0}, Vector{-3, 5, 33});
    TestConstrainer boolean = constrained(skewed, {{"Na+", Vector{.1, .2, .3}, 0, 6, 1.1, 1.2, 1.3, 1.4, 1.5},
                                                   {"Cl-", Vector{.15, .2, .3}, 2, -1, 2.1, 2.2, 2.3, 2.4, 2.5}});
    AlgebraicCrystalStructure algebraic;
    // Leftovers of an earlier import are replaced.
    algebraic.import(constrained(
        cubic(32.0), {{"Si", Vector{.25, .25, .25}}, {"Si", Vector{.4, .25, .25}}, {"O2-", Vector{.3, .25, .25}}}));
    // Guards the test itself: without pairs from the first import, their replacement would prove
    // nothing. That import also had three atoms, so the second one has to shrink the per-atom
    // lists to two.
    ASSERT_NE(listsOf(algebraic), "-");
    // A force other than zero, so that the check for a zero force after the next import can tell a
    // reset from a value left over.
    algebraic.getAtoms()[0].force = Vector{1, 2, 3};

    algebraic.import(boolean);
    EXPECT_EQ(algebraic.getUnitCell().getLatticeMatrix(), skewed);
    ASSERT_EQ(algebraic.getAtoms().size(), 2u);
    EXPECT_TRUE(algebraic.hasOneEntryPerAtom());
    for (std::size_t i = 0; i < 2; ++i) {
        const AlgebraicAtom& atom = algebraic.getAtoms()[i];
        const BooleanAtom& source = boolean.getAtoms()[i];
        EXPECT_EQ(atom.position, source.position);
        EXPECT_EQ(atom.force, Vector{});
        EXPECT_EQ(atom.covalentRadius.getMinimum(), source.covalentRadius.getMinimum());
        EXPECT_EQ(atom.covalentRadius.getMaximum(), source.covalentRadius.getMaximum());
        EXPECT_EQ(atom.ionicRadius.getMinimum(), source.ionicRadius.getMinimum());
        EXPECT_EQ(atom.ionicRadius.getMaximum(), source.ionicRadius.getMaximum());
        EXPECT_EQ(atom.ionicRepulsionRadius.get(), source.ionicRepulsionRadius.get());
        // Species and coordination constraints are kept in lists parallel to the atoms rather than
        // in the atom, so index i must mean the same atom in each of them.
        EXPECT_EQ(algebraic.getSpecies()[i], source.ion);
        EXPECT_EQ(algebraic.getCoordinationNumberConstraints()[i], source.coordinationNumberConstraint);
    }
    // 1.5 apart along a: bonded within C·Σimax = 7.6, so an ionic bond pair of the skewed cell.
    EXPECT_EQ(listsOf(algebraic), "ib{0-1}");

    // The template's set operations leave the lists; the Boolean side can see the mismatch.
    algebraic.getAtoms().emplace_back();
    // Three atoms now face two entries in the parallel lists. After setEmptyStructure it is no
    // atoms against two entries, and only a new import brings the sizes together again.
    EXPECT_FALSE(algebraic.hasOneEntryPerAtom());
    algebraic.setEmptyStructure(algebraic.getUnitCell());
    EXPECT_FALSE(algebraic.hasOneEntryPerAtom());
    algebraic.import(boolean);
    EXPECT_TRUE(algebraic.hasOneEntryPerAtom());
}

// Many images bonded on a skewed cell, every third bond then dropped from both atoms: each translated pair
// lands in the list its atom's partner sets give it, in the order of the constrained list.
TEST(AlgebraicCrystalStructureTest, TranslatedPairsFollowThePartnerSetsOfManyBonds) {
    // The cell is about as wide as the bonding distances, so five atoms have many bonded images,
    // including several images of the same partner that differ in the translation alone.
    const Matrix skewed = rows(Vector{7, 0, 0}, Vector{1.5, 6.5, 0}, Vector{-1, 2, 8});
    TestConstrainer boolean = constrained(skewed, {{"Na+", Vector{.1, .2, .3}},
                                                   {"Cl-", Vector{.6, .5, .4}},
                                                   {"Si", Vector{.3, .8, .7}},
                                                   {"Cl-", Vector{.9, .1, .6}},
                                                   {"Si", Vector{.5, .4, .1}}});
    std::size_t dropped = 0;
    std::size_t kept = 0;
    // Erasing inside this loop is possible because it walks the list of constrained pairs, while
    // the bonds are removed from the atoms' partner sets, which are separate containers.
    for (const AtomPairTranslation& pair : boolean.getConstrainedPairs()) {
        auto& first = boolean.getAtoms()[pair.i];
        auto& second = boolean.getAtoms()[pair.j];
        auto& firstSet = first.translatedIonicBonds.contains({pair.j, pair.translation})
                             ? first.translatedIonicBonds
                             : first.translatedCovalentBonds;
        // The second atom's set must be of the same kind as the first's, so the choice is made by
        // comparing addresses instead of searching again.
        auto& secondSet =
            &firstSet == &first.translatedIonicBonds ? second.translatedIonicBonds : second.translatedCovalentBonds;
        // Constrained pairs that are not bonded are skipped without being counted, so the rule of
        // three below runs over bonds alone: the first, fourth, seventh and so on are dropped.
        if (!firstSet.contains({pair.j, pair.translation})) continue;
        if ((dropped + kept) % 3 == 0) {
            firstSet.erase({pair.j, pair.translation});
            // Seen from the second atom, the first lies at the opposite translation. Both entries
            // have to go, or the two atoms would disagree about the bond.
            secondSet.erase({pair.i, -pair.translation});
            ++dropped;
        } else {
            ++kept;
        }
    }
    // Ensures that enough bonds of either fate exist for the comparison to mean something.
    ASSERT_GT(kept, 12u);
    ASSERT_GT(dropped, 6u);

    AlgebraicCrystalStructure algebraic;
    algebraic.import(boolean);
    // One bucket per PairList value, used directly as index, so the enumerators must stay within 0
    // to 4; a further kind needs a larger array.
    std::vector<AtomPairTranslation> expected[5];
    const auto& atoms = boolean.getAtoms();
    for (const AtomPairTranslation& pair : boolean.getConstrainedPairs()) {
        // The expected list comes from the partner sets as edited above, not from distances, so a
        // dropped bond is no longer expected among the bonds although its atoms are as close as
        // before.
        const PairList list = pairListOf(atoms[pair.i], atoms[pair.j], TranslatedAtomIndex(pair.j, pair.translation));
        expected[static_cast<int>(list)].push_back(pair);
    }
    // Joins the pairs into one string, so that a difference in order fails as well as a missing
    // pair, and the failure message shows both lists.
    const auto listed = [](const std::vector<AtomPairTranslation>& pairs) {
        std::string result;
        for (const AtomPairTranslation& pair : pairs) result += text(pair) + " ";
        return result;
    };
    EXPECT_EQ(listed(algebraic.getTranslatedCovalentBondPairs()),
              listed(expected[static_cast<int>(PairList::covalentBond)]));
    EXPECT_EQ(listed(algebraic.getTranslatedCovalentExclusionPairs()),
              listed(expected[static_cast<int>(PairList::covalentExclusion)]));
    EXPECT_EQ(listed(algebraic.getTranslatedIonicBondPairs()), listed(expected[static_cast<int>(PairList::ionicBond)]));
    EXPECT_EQ(listed(algebraic.getTranslatedIonicExclusionPairs()),
              listed(expected[static_cast<int>(PairList::ionicExclusion)]));
    EXPECT_EQ(listed(algebraic.getTranslatedIonicRepulsionPairs()),
              listed(expected[static_cast<int>(PairList::ionicRepulsion)]));
    // Rules out that these comparisons passed with two empty lists.
    EXPECT_FALSE(algebraic.getTranslatedIonicBondPairs().empty());
    EXPECT_FALSE(algebraic.getTranslatedCovalentBondPairs().empty());
    EXPECT_FALSE(algebraic.getTranslatedIonicExclusionPairs().empty());
}

// Windows and exclusion distances include their bounds; e = 1 drops the lower bound, e = 2 restores it.
TEST(AlgebraicCrystalStructureTest, WindowsIncludeTheirBounds) {
    struct Case {
        double distance, lower, upper, errorRate;
        bool inside;
    };
    // The window runs from lower x |1 - e| to upper x (1 + e). For 2 to 3 at e = 0.5 that is 1 to
    // 4.5, so 1.0 and 4.5 are inside while 0.9375 and 4.5625 are outside. The distances are
    // multiples of 1/16, whose squares are exact in a double, so the bounds can be tested without
    // a tolerance.
    const Case windows[] = {
        {2.0, 2.0, 3.0, 0.0, true},     {1.9375, 2.0, 3.0, 0.0, false}, {3.0, 2.0, 3.0, 0.0, true},
        {3.0625, 2.0, 3.0, 0.0, false}, {0.0, 2.0, 3.0, 1.0, true},     {6.0, 2.0, 3.0, 1.0, true},
        {1.9375, 2.0, 3.0, 2.0, false}, {2.0, 2.0, 3.0, 2.0, true},     {1.0, 2.0, 3.0, 0.5, true},
        {0.9375, 2.0, 3.0, 0.5, false}, {4.5, 2.0, 3.0, 0.5, true},     {4.5625, 2.0, 3.0, 0.5, false},
    };
    for (const Case& c : windows) {
        EXPECT_EQ(isSquaredDistanceWithinBondWindow(c.distance * c.distance, c.lower, c.upper, c.errorRate), c.inside)
            << c.distance << " in [" << c.lower << ", " << c.upper << "] at e = " << c.errorRate;
    }
    // The exclusion distance 3 shrinks to 1.5 at e = 0.5, squared 2.25, which still passes. At e =
    // 1 it is zero and coinciding atoms pass; at e = 2 it is 3 again, and 8 is less than 9.
    EXPECT_TRUE(isSquaredDistanceBeyondExclusion(2.25, 3.0, 0.5));
    EXPECT_FALSE(isSquaredDistanceBeyondExclusion(2.25 - 1.0 / 64, 3.0, 0.5));
    EXPECT_TRUE(isSquaredDistanceBeyondExclusion(0.0, 3.0, 1.0));
    EXPECT_FALSE(isSquaredDistanceBeyondExclusion(8.0, 3.0, 2.0));

    // The member forms measure the same distances in the cell, directly and to an image.
    TestConstrainer boolean =
        constrained(cubic(32.0), {{"Na+", Vector{.25, .25, .25}}, {"Cl-", Vector{.25 - 3.0 / 32, .25, .25}}});
    AlgebraicCrystalStructure algebraic;
    algebraic.import(boolean);
    // The bounds are passed in rather than taken from the atoms' radii, so 3 can be set exactly on
    // a bound and then 1/16 past it.
    EXPECT_TRUE(algebraic.isWithinBondWindow(0, 1, 3.0, 4.0, 0.0));
    EXPECT_FALSE(algebraic.isWithinBondWindow(0, 1, 3.0625, 4.0, 0.0));
    EXPECT_TRUE(algebraic.isBeyondExclusionDistance(0, 1, 3.0, 0.0));
    EXPECT_FALSE(algebraic.isBeyondExclusionDistance(0, 1, 3.0625, 0.0));
    const TranslatedAtomIndex image(1, LatticeTranslation(1, 0, 0));  // 29 away
    EXPECT_TRUE(algebraic.isTranslatedWithinBondWindow(0, image, 29.0, 29.0, 0.0));
    EXPECT_FALSE(algebraic.isTranslatedWithinBondWindow(0, image, 28.0, 28.9375, 0.0));
    EXPECT_TRUE(algebraic.isTranslatedBeyondExclusionDistance(0, image, 29.0, 0.0));
    EXPECT_FALSE(algebraic.isTranslatedBeyondExclusionDistance(0, image, 29.0625, 0.0));
}

}  // namespace
