// The pair rules: charge classes, the list of a pair, the bounds of each list and the walk over the lists.
#include "RavidurirazoDozeridOvireravu/StructureModel/PairRules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanTestSupport.hpp"

namespace {

using namespace BooleanTest;
using RavidurirazoDozeridOvireravu::StructureModel::AlgebraicAtom;
using RavidurirazoDozeridOvireravu::StructureModel::AtomPair;
using RavidurirazoDozeridOvireravu::StructureModel::ChargeClass;
using RavidurirazoDozeridOvireravu::StructureModel::PairBounds;
using RavidurirazoDozeridOvireravu::StructureModel::PairList;
namespace Rules = RavidurirazoDozeridOvireravu::StructureModel;

// Opposite signs count in either order, and two anions are as much like charges as two cations.
// One neutral partner is enough for mixed, and two neutral atoms are mixed as well.
TEST(PairRulesTest, ChargeClassesFollowTheSigns) {
    EXPECT_EQ(Rules::classifyCharges(ion("Na+"), ion("Cl-")), ChargeClass::opposite);
    EXPECT_EQ(Rules::classifyCharges(ion("Cl-"), ion("Mg2+")), ChargeClass::opposite);
    EXPECT_EQ(Rules::classifyCharges(ion("O2-"), ion("Cl-")), ChargeClass::like);
    EXPECT_EQ(Rules::classifyCharges(ion("Mg2+"), ion("Na+")), ChargeClass::like);
    EXPECT_EQ(Rules::classifyCharges(ion("Si"), ion("O2-")), ChargeClass::mixed);
    EXPECT_EQ(Rules::classifyCharges(ion("Na+"), ion("C")), ChargeClass::mixed);
    EXPECT_EQ(Rules::classifyCharges(ion("Si"), ion("C")), ChargeClass::mixed);
}

// The list of a pair from the two ions and the partner set that holds the bond, in the cell and to an image;
// a bond of the other kind does not count.
TEST(PairRulesTest, ChargesAndBondSetsChooseTheList) {
    // Two ions, the relation recorded between them and the list expected. With related false
    // nothing is recorded, and the pair must fall into the list for unbonded atoms.
    struct Case {
        const char* first;
        const char* second;
        Relation relation;
        bool related;
        PairList list;
    };
    // The charge class picks the bond set that matters. Opposite charges look at ionic bonds, so a
    // covalent bond between Na+ and Cl- still gives ionicExclusion. Like charges look at covalent
    // bonds and otherwise repel, as Na+ with Mg2+ does despite an ionic bond. Mixed pairs look at
    // covalent bonds and otherwise get covalentExclusion.
    const Case cases[] = {
        {"Na+", "Cl-", Relation::ionicBond, true, PairList::ionicBond},
        {"Na+", "Cl-", Relation::covalentBond, true, PairList::ionicExclusion},
        {"Na+", "Cl-", Relation::ionicBond, false, PairList::ionicExclusion},
        {"O2-", "S2-", Relation::covalentBond, true, PairList::covalentBond},
        {"O2-", "S2-", Relation::ionicRepulsion, true, PairList::ionicRepulsion},
        {"Na+", "Mg2+", Relation::ionicBond, true, PairList::ionicRepulsion},
        {"Si", "O2-", Relation::covalentBond, true, PairList::covalentBond},
        {"Si", "C", Relation::ionicBond, true, PairList::covalentExclusion},
        {"Si", "C", Relation::covalentBond, false, PairList::covalentExclusion},
    };
    // A translation with a zero, a negative and a positive component, so that a mix-up of axes or
    // signs would miss the recorded partner.
    const LatticeTranslation image{0, -1, 1};
    for (const Case& c : cases) {
        for (const LatticeTranslation& t : {LatticeTranslation{}, image}) {
            SCOPED_TRACE(std::string(c.first) + " " + c.second + (t.isZero() ? " in the cell" : " to an image"));
            // Built anew for each run, so a relation recorded for the cell cannot answer for the
            // image.
            std::vector<BooleanAtom> atoms{makeAtom(c.first), makeAtom(c.second)};
            if (c.related) relate(atoms, 0, 1, t, c.relation);
            // A partner in the cell is given by its plain index, a partner in another cell by
            // index and translation. The index has its type spelt out because a bare 1 would be an
            // int.
            const PairList list = t.isZero() ? Rules::pairListOf(atoms[0], atoms[1], std::uint16_t{1})
                                             : Rules::pairListOf(atoms[0], atoms[1], TranslatedAtomIndex(1, t));
            EXPECT_EQ(list, c.list);
        }
    }
}

// Bonds keep Σmin..Σmax of their kind, exclusions x·Σmax of their kind, repulsions Σrep, whatever x is.
TEST(PairRulesTest, EachListHasItsBounds) {
    // Sums for this pair: covalent 1.0 + 0.5 = 1.5 to 1.5 + 2.5 = 4.0, ionic 1.25 + 3.0 = 4.25 to
    // 2.0 + 4.0 = 6.0, repulsion 0.75 + 1.5 = 2.25. These values are exact in binary, so the
    // bounds can be compared with EXPECT_EQ.
    const AlgebraicAtom a({}, CovalentRadius(1.0, 1.5), IonicRadius(1.25, 2.0), IonicRepulsionRadius(0.75));
    const AlgebraicAtom b({}, CovalentRadius(0.5, 2.5), IonicRadius(3.0, 4.0), IonicRepulsionRadius(1.5));
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        PairList list;
        double lower;
        double upper;
    };
    // The factor 1.5 enters the exclusions only: 1.5 * 4.0 = 6.0 and 1.5 * 6.0 = 9.0. Lists that
    // only keep atoms apart have no upper limit.
    const Case cases[] = {{PairList::covalentBond, 1.5, 4.0},
                          {PairList::covalentExclusion, 1.5 * 4.0, infinity},
                          {PairList::ionicBond, 4.25, 6.0},
                          {PairList::ionicExclusion, 1.5 * 6.0, infinity},
                          {PairList::ionicRepulsion, 2.25, infinity}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.list));
        const PairBounds bounds = Rules::pairBounds(c.list, a, b, 1.5);
        EXPECT_EQ(bounds.lower, c.lower);
        EXPECT_EQ(bounds.upper, c.upper);
        // A bond list is exactly one with a finite upper bound, so the two ways of telling bonds
        // apart must agree.
        EXPECT_EQ(Rules::isBondList(c.list), c.upper != infinity);
    }
    // The record keeps the pair's indices and stores the bounds squared, here 4.25 * 4.25 =
    // 18.0625 and 6.0 * 6.0 = 36.
    const Rules::BoundedPair<AtomPair> record(AtomPair(2, 5), Rules::pairBounds(PairList::ionicBond, a, b, 1.5));
    EXPECT_EQ(record.i, 2);
    EXPECT_EQ(record.j, 5);
    EXPECT_EQ(record.lowerSquared, 4.25 * 4.25);
    EXPECT_EQ(record.upperSquared, 36.0);
}

// Ten lists of distinct lengths, the translated ones after the in-cell ones; a visit that returns false ends
// the walk.
struct TenLists {
    // Index 0 to 4 stands for covalent bond, covalent exclusion, ionic bond, ionic exclusion and
    // ionic repulsion, in the cell and translated alike. The getters below give the walk the names
    // it calls.
    std::vector<AtomPair> inCell[5];
    std::vector<AtomPairTranslation> translated[5];
    const std::vector<AtomPair>& getCovalentBondPairs() const { return inCell[0]; }
    const std::vector<AtomPair>& getCovalentExclusionPairs() const { return inCell[1]; }
    const std::vector<AtomPair>& getIonicBondPairs() const { return inCell[2]; }
    const std::vector<AtomPair>& getIonicExclusionPairs() const { return inCell[3]; }
    const std::vector<AtomPair>& getIonicRepulsionPairs() const { return inCell[4]; }
    const std::vector<AtomPairTranslation>& getTranslatedCovalentBondPairs() const { return translated[0]; }
    const std::vector<AtomPairTranslation>& getTranslatedCovalentExclusionPairs() const { return translated[1]; }
    const std::vector<AtomPairTranslation>& getTranslatedIonicBondPairs() const { return translated[2]; }
    const std::vector<AtomPairTranslation>& getTranslatedIonicExclusionPairs() const { return translated[3]; }
    const std::vector<AtomPairTranslation>& getTranslatedIonicRepulsionPairs() const { return translated[4]; }
};

TEST(PairRulesTest, TheWalkTakesTheTenListsInOrder) {
    TenLists lists;
    // Lengths 1 to 5 in the cell and 6 to 10 for the translated lists: no two are equal, so the
    // size alone tells which list was visited.
    for (std::size_t k = 0; k < 5; ++k) {
        lists.inCell[k].resize(k + 1);
        lists.translated[k].resize(k + 6);
    }
    std::vector<std::string> visits;
    // Writes a visit as list number, "b" for a bond list, and size. The list and the bond flag are
    // read from the type of the tag, so they are known at compile time. The result is false only
    // for the list with 8 pairs.
    const auto record = [&visits](auto tag, const auto& pairs) {
        visits.push_back(std::to_string(static_cast<int>(decltype(tag)::list)) + (decltype(tag)::bond ? "b" : "") +
                         ":" + std::to_string(pairs.size()));
        return pairs.size() != 8;
    };
    // The outer lambda drops the result of record and returns nothing, so the walk cannot be
    // stopped and reports true after ten visits.
    EXPECT_TRUE(Rules::forEachPairList(lists, [&record](auto tag, const auto& pairs) { record(tag, pairs); }));
    // "2b:8" is the translated ionic bond list: list number 2, a bond, 8 pairs. The numbers run
    // from 0 to 4 twice, first in the cell and then translated.
    EXPECT_EQ(visits,
              (std::vector<std::string>{"0b:1", "1:2", "2b:3", "3:4", "4:5", "0b:6", "1:7", "2b:8", "3:9", "4:10"}));
    visits.clear();
    // Passed directly, record returns false at the list of 8 pairs. That is the eighth visit, so
    // the last two lists are not reached and the walk itself returns false.
    EXPECT_FALSE(Rules::forEachPairList(lists, record));
    EXPECT_EQ(visits.size(), 8u);
}

}  // namespace
