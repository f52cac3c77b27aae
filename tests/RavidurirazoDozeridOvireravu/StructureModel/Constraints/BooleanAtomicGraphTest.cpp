// Boolean atomic graphs: key texts, hashes, node order and independence of where an arrangement sits.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/RealBooleanCrystals.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/BooleanAtomicGraph.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/BooleanAtomicGraphCreator.hpp"
#include "System/Fnv1aHash.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace {

using namespace BooleanTest;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::BooleanAtomicGraph;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::BooleanAtomicGraphCreator;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::BooleanAtomicGraphHash;
using System::Fnv1aHash;
using System::ExceptionServices::ArgumentOutOfRangeException;
using Keys = std::vector<TranslatedAtomIndex>;

// The zero translation. Passing it to relate() enters the partner in the in-cell sets instead of
// the translated ones.
constexpr LatticeTranslation home{};

// Builds the graph of one centre and the given partners with a fresh creator, so no state carries
// over between calls. Translations are relative to the centre in the home cell.
BooleanAtomicGraph starGraph(const std::vector<BooleanAtom>& atoms, std::uint16_t centre, const Keys& partners) {
    BooleanAtomicGraphCreator creator;
    creator.setSourceAtom(centre, partners, atoms);
    return creator.createGraph();
}

// The first centre and its bridges must be registered before the second centre is added. The
// second centre's translation is counted from the first one's cell, as are those of the bridges.
BooleanAtomicGraph linkingGraph(const std::vector<BooleanAtom>& atoms, std::uint16_t first, const Keys& bridges,
                                const TranslatedAtomIndex& second) {
    BooleanAtomicGraphCreator creator;
    creator.setSourceAtom(first, bridges, atoms);
    creator.addAdditionalSourceAtom(second, atoms);
    return creator.createGraph();
}

// Suits graphs whose sorting settles. Nodes that tie with swapped labels do not end in sorted
// order, so the test for that case compares the hash alone.
void expectSortedWithHashOfText(const BooleanAtomicGraph& graph) {
    const auto& nodes = graph.getNodes();
    EXPECT_TRUE(std::is_sorted(nodes.begin(), nodes.end()));
    for (const auto& node : nodes) {
        EXPECT_TRUE(std::is_sorted(node.covalentNeighbours.begin(), node.covalentNeighbours.end()));
        EXPECT_TRUE(std::is_sorted(node.ionicNeighbours.begin(), node.ionicNeighbours.end()));
    }
    EXPECT_EQ(graph.getHash(), Fnv1aHash::compute(graph.getKeyText()));
}

TEST(BooleanAtomicGraphTest, WorkedExampleAndLoneCentre) {
    std::vector<BooleanAtom> atoms{makeAtom("Na+"), makeAtom("O2-"), makeAtom("O2-")};
    // Both bonds stay in the home cell, so the two oxygens differ in nothing but their index.
    relate(atoms, 0, 1, home, Relation::ionicBond);
    relate(atoms, 0, 2, home, Relation::ionicBond);

    const BooleanAtomicGraph graph = starGraph(atoms, 0, {{1, home}, {2, home}});
    // Labels are positions in the sorted node list, not atom indices or the order of registration.
    // The sodium is registered first but sorts behind both oxygens, so it becomes node 2: each
    // oxygen lists 2 and the sodium lists 0 and 1. A dash closes every label, while an empty list
    // leaves nothing after its colon.
    EXPECT_EQ(graph.getKeyText(), "IAN:O2-__CBI:__IBI:2-IAN:O2-__CBI:__IBI:2-IAN:Na1+__CBI:__IBI:0-1-");
    // FNV-1a of that text, computed outside this code base.
    EXPECT_EQ(graph.getHash(), 0x6e3e8ddf84fc455bULL);
    ASSERT_EQ(graph.getNodes().size(), 3u);
    EXPECT_EQ(graph.getNodes()[2].ionicNeighbours, (std::vector<std::uint16_t>{0, 1}));
    EXPECT_TRUE(graph.getNodes()[2].covalentNeighbours.empty());

    // Atom 0 still has its two bonds in the atom list, but neither partner is registered here.
    // Bonds to atoms outside the arrangement add neither nodes nor edges.
    const BooleanAtomicGraph lone = starGraph(atoms, 0, {});
    EXPECT_EQ(lone.getKeyText(), "IAN:Na1+__CBI:__IBI:");
    EXPECT_EQ(lone.getHash(), 0x4176eda79357bed4ULL);
}

// A TiO4F2 octahedron placed twice: at other atom indices and translations, with every partner order.
TEST(BooleanAtomicGraphTest, StarKeyDoesNotDependOnPartnerOrderOrPlace) {
    std::vector<BooleanAtom> first{makeAtom("Ti4+"), makeAtom("O2-"), makeAtom("F-"), makeAtom("O2-"),
                                   makeAtom("O2-"),  makeAtom("F-"),  makeAtom("O2-")};
    // Six different atoms, most of them in neighbouring cells. A partner's index and translation
    // together name it, and the same pairs are used to enter the bonds and to build the star.
    Keys firstPartners{{1, home}, {2, {1, 0, 0}}, {3, {0, -1, 0}}, {4, home}, {5, {0, 0, 1}}, {6, {-1, 1, 0}}};
    for (const auto& p : firstPartners) relate(first, 0, p.index, p.translation, Relation::ionicBond);
    // Repulsions are no edges.
    relate(first, 1, 3, {0, -1, 0}, Relation::ionicRepulsion);
    relate(first, 2, 5, {-1, 0, 1}, Relation::ionicRepulsion);

    // The same ligands under other indices, with the centre now at index 4. The extra sodium is no
    // partner and must leave no trace in the graph.
    std::vector<BooleanAtom> second{makeAtom("O2-"),  makeAtom("O2-"), makeAtom("F-"),  makeAtom("Na+"),
                                    makeAtom("Ti4+"), makeAtom("O2-"), makeAtom("O2-"), makeAtom("F-")};
    Keys secondPartners{{7, {0, 0, -1}}, {0, {2, 0, 0}}, {6, home}, {2, {0, 1, 1}}, {1, {-1, -1, 0}}, {5, home}};
    for (const auto& p : secondPartners) relate(second, 4, p.index, p.translation, Relation::ionicBond);
    // A repulsion on the centre itself, to an atom that is not in the star; it must change nothing
    // either.
    relate(second, 4, 3, {1, 0, 0}, Relation::ionicRepulsion);

    // Oxygens take labels 0 to 3, fluorines 4 and 5, and titanium 6, so each ligand points at 6
    // and the centre lists all six ligands.
    const std::string expected =
        "IAN:O2-__CBI:__IBI:6-IAN:O2-__CBI:__IBI:6-IAN:O2-__CBI:__IBI:6-IAN:O2-__CBI:__IBI:6-"
        "IAN:F1-__CBI:__IBI:6-IAN:F1-__CBI:__IBI:6-IAN:Ti4+__CBI:__IBI:0-1-2-3-4-5-";
    const BooleanAtomicGraph reference = starGraph(first, 0, firstPartners);
    EXPECT_EQ(reference.getKeyText(), expected);
    expectSortedWithHashOfText(reference);

    // std::next_permutation runs from the current order to the last one, so it visits all of them
    // only when started from the sorted order.
    std::sort(firstPartners.begin(), firstPartners.end());
    int permutations = 0;
    do {
        const BooleanAtomicGraph graph = starGraph(first, 0, firstPartners);
        // A fatal assertion, so a first mismatch ends the test instead of being reported for up to
        // 720 orders.
        ASSERT_EQ(graph, reference);
        ASSERT_EQ(graph.getHash(), reference.getHash());
        ++permutations;
    } while (std::next_permutation(firstPartners.begin(), firstPartners.end()));
    // Six distinct partners have 6! = 720 orders. The count would fall short if two partners
    // compared equal or the start were not sorted.
    EXPECT_EQ(permutations, 720);

    const BooleanAtomicGraph moved = starGraph(second, 4, secondPartners);
    EXPECT_EQ(moved, reference);
    EXPECT_EQ(moved.getHash(), reference.getHash());

    // The caches look graphs up by the stored hash and node equality.
    std::unordered_set<BooleanAtomicGraph, BooleanAtomicGraphHash> cache{reference};
    EXPECT_TRUE(cache.contains(moved));
    // Dropping the last partner, an oxygen, leaves a star of five that must not be taken for the
    // full octahedron.
    EXPECT_FALSE(cache.contains(starGraph(second, 4, {secondPartners.begin(), secondPartners.end() - 1})));
}

// Two TiO6 octahedra sharing an edge: centre 0 and the image of centre 1 one cell up along c.
TEST(BooleanAtomicGraphTest, LinkingKeyDoesNotDependOnBridgeOrderOrCentreRoles) {
    std::vector<BooleanAtom> atoms{makeAtom("Ti4+"), makeAtom("Ti4+"), makeAtom("O2-"), makeAtom("O2-"),
                                   makeAtom("O2-")};
    const LatticeTranslation up{0, 0, 1};
    relate(atoms, 0, 2, home, Relation::ionicBond);
    // Translations count from atom 1's own cell. Its image at (0,0,1) therefore reaches atom 2 at
    // (0,0,1) + (0,0,-1), the home cell, which is where centre 0 sees it as well.
    relate(atoms, 1, 2, {0, 0, -1}, Relation::ionicBond);
    relate(atoms, 0, 3, {1, 0, 0}, Relation::ionicBond);
    // The same sum for the other bridge: (0,0,1) + (1,0,-1) = (1,0,0), matching the bond of centre
    // 0 to atom 3.
    relate(atoms, 1, 3, {1, 0, -1}, Relation::ionicBond);
    relate(atoms, 0, 4, home, Relation::ionicBond);  // bonded to one centre only: not a bridge
    relate(atoms, 2, 3, {1, 0, 0}, Relation::ionicRepulsion);
    relate(atoms, 0, 1, up, Relation::ionicRepulsion);

    // The oxygens are nodes 0 and 1 and the titaniums nodes 2 and 3. Each bridge lists both
    // centres and each centre both bridges; atom 4 and the repulsions do not show.
    const std::string expected =
        "IAN:O2-__CBI:__IBI:2-3-IAN:O2-__CBI:__IBI:2-3-IAN:Ti4+__CBI:__IBI:0-1-IAN:Ti4+__CBI:__IBI:0-1-";
    const BooleanAtomicGraph graph = linkingGraph(atoms, 0, {{2, home}, {3, {1, 0, 0}}}, {1, up});
    EXPECT_EQ(graph.getKeyText(), expected);
    expectSortedWithHashOfText(graph);

    const BooleanAtomicGraph reversed = linkingGraph(atoms, 0, {{3, {1, 0, 0}}, {2, home}}, {1, up});
    // Taking centre 1 as the first source moves the origin, so everything shifts by (0,0,-1): the
    // bridges go to (0,0,-1) and (1,0,-1) and centre 0 to (0,0,-1).
    const BooleanAtomicGraph swapped = linkingGraph(atoms, 1, {{2, {0, 0, -1}}, {3, {1, 0, -1}}}, {0, -up});
    for (const BooleanAtomicGraph* other : {&reversed, &swapped}) {
        EXPECT_EQ(*other, graph);
        EXPECT_EQ(other->getHash(), graph.getHash());
    }
}

// A bond between two partners is found from both of them; these nodes tie with their labels swapped, so
// the capped re-sorting has to end.
TEST(BooleanAtomicGraphTest, BondBetweenPartnersStandsTwiceInEachList) {
    std::vector<BooleanAtom> atoms{makeAtom("Na+"), makeAtom("O2-"), makeAtom("O2-")};
    relate(atoms, 0, 1, home, Relation::ionicBond);
    relate(atoms, 0, 2, {0, 1, 0}, Relation::ionicBond);
    // The partners sit at home and at (0,1,0), so their difference is the translation of this
    // bond. From atom 1 it leads to (2,(0,1,0)); from that image, (0,-1,0) leads back to
    // (1,(0,0,0)).
    relate(atoms, 1, 2, {0, 1, 0}, Relation::covalentBond);

    const BooleanAtomicGraph graph = starGraph(atoms, 0, {{1, home}, {2, {0, 1, 0}}});
    // The covalent bond is entered once from either end, so each oxygen lists the other twice,
    // while bonds to the centre appear once. Swapping the two oxygens also swaps their labels and
    // yields the same text again, so no further sort could change it.
    EXPECT_EQ(graph.getKeyText(), "IAN:O2-__CBI:1-1-__IBI:2-IAN:O2-__CBI:0-0-__IBI:2-IAN:Na1+__CBI:__IBI:0-1-");
    EXPECT_EQ(graph.getHash(), Fnv1aHash::compute(graph.getKeyText()));
}

// Neutral atoms: one sort leaves Na [2] before Na [0, 1]; the second sort settles the order.
TEST(BooleanAtomicGraphTest, RenumberingThatBreaksTheOrderIsSortedAgain) {
    // Atom 0 is the centre, bonded to a second sodium and an oxygen. The two sodiums share an ion,
    // so their order depends on neighbour labels, which change with the order itself.
    std::vector<BooleanAtom> atoms{makeAtom("Na"), makeAtom("Na"), makeAtom("O")};
    relate(atoms, 0, 1, {0, 0, 1}, Relation::covalentBond);
    relate(atoms, 0, 2, home, Relation::covalentBond);
    const std::string expected = "IAN:O__CBI:1-__IBI:IAN:Na__CBI:0-2-__IBI:IAN:Na__CBI:1-__IBI:";
    // With the sodium partner first, the centre starts with [1,2] and the partners with [0]. The
    // first sort gives oxygen, partner, centre; relabelled, the partner has [2] and the centre
    // [0,1], which is out of order. Sorting again puts the centre second with [0,2] and the
    // partner last with [1], and that order holds.
    for (const Keys& partners : {Keys{{1, {0, 0, 1}}, {2, home}}, Keys{{2, home}, {1, {0, 0, 1}}}}) {
        const BooleanAtomicGraph graph = starGraph(atoms, 0, partners);
        EXPECT_EQ(graph.getKeyText(), expected);
        expectSortedWithHashOfText(graph);
    }
}

// Symmetry-equivalent atoms sit at other indices with partners in other cells, yet give one graph.
TEST(BooleanAtomicGraphTest, EquivalentAtomsOfRealCrystalsShareOneGraph) {
    for (const BooleanCrystal& crystal : {makeRockSalt(2), makeRutile(), makePerovskite()}) {
        // Texts and hashes are collected per ion, which works because atoms of the same ion are
        // equivalent in these crystals.
        std::map<std::string, std::set<std::string>> keysByIon;
        std::map<std::string, std::set<std::uint64_t>> hashesByIon;
        for (std::size_t i = 0; i < crystal.atoms.size(); ++i) {
            const BooleanAtom& atom = crystal.atoms[i];
            Keys partners;
            // In-cell partners are stored as bare indices, so they get the zero translation before
            // joining the translated ones.
            for (const std::uint16_t j : atom.ionicBonds) partners.emplace_back(j, home);
            partners.insert(partners.end(), atom.translatedIonicBonds.begin(), atom.translatedIonicBonds.end());
            const BooleanAtomicGraph graph = starGraph(crystal.atoms, static_cast<std::uint16_t>(i), partners);
            // One node for each partner plus the centre. Two images of one atom are separate
            // partners and must stay separate nodes.
            EXPECT_EQ(graph.getNodes().size(), partners.size() + 1);
            keysByIon[atom.ion.toString()].insert(graph.getKeyText());
            hashesByIon[atom.ion.toString()].insert(graph.getHash());
        }
        for (const auto& [ion, keys] : keysByIon) {
            // A set holding one text means that all atoms of this ion gave the same key.
            EXPECT_EQ(keys.size(), 1u) << ion;
            EXPECT_EQ(hashesByIon[ion].size(), 1u) << ion;
        }
    }
}

TEST(BooleanAtomicGraphTest, IonAndChargeTellGraphsApart) {
    std::vector<BooleanAtom> ionic{makeAtom("Na+"), makeAtom("Cl-")};
    std::vector<BooleanAtom> neutral{makeAtom("Na"), makeAtom("Cl-")};
    // The two structures get identical bonds, so the charge of the sodium is the one thing that
    // can separate their graphs.
    for (auto* atoms : {&ionic, &neutral}) relate(*atoms, 0, 1, {1, 0, 0}, Relation::ionicBond);

    const BooleanAtomicGraph withCharge = starGraph(ionic, 0, {{1, {1, 0, 0}}});
    const BooleanAtomicGraph withoutCharge = starGraph(neutral, 0, {{1, {1, 0, 0}}});
    EXPECT_EQ(withCharge.getKeyText(), "IAN:Na1+__CBI:__IBI:1-IAN:Cl1-__CBI:__IBI:0-");
    // A neutral atom is written without digit or sign, "Na" against "Na1+", so the charge reaches
    // the hash through the text.
    EXPECT_EQ(withoutCharge.getKeyText(), "IAN:Na__CBI:__IBI:1-IAN:Cl1-__CBI:__IBI:0-");
    EXPECT_NE(withCharge, withoutCharge);
    EXPECT_NE(withCharge.getHash(), withoutCharge.getHash());
}

TEST(BooleanAtomicGraphTest, EqualityIgnoresTheStoredHash) {
    // Nodes are built by hand as ion, covalent labels, ionic labels. The two point at each other:
    // sodium at node 1, chlorine at node 0.
    BooleanAtomicGraph::Node na{RoviVuzarod::Generic::IonicAtomicNumber(11, 1), {}, {1}};
    BooleanAtomicGraph::Node cl{RoviVuzarod::Generic::IonicAtomicNumber(17, -1), {}, {0}};
    BooleanAtomicGraph raw({na, cl});
    BooleanAtomicGraph keyed({na, cl});
    // The constructor leaves the hash at 0; it is computed here. A graph used as a key in a hashed
    // container needs this step first, or equal graphs could carry different hashes.
    keyed.updateKey();
    EXPECT_EQ(raw.getHash(), 0u);
    EXPECT_NE(keyed.getHash(), 0u);
    EXPECT_EQ(raw, keyed);
    // Neighbour lists count repeats, so [0,0] differs from [0] although both name the same node.
    cl.ionicNeighbours = {0, 0};
    EXPECT_NE(BooleanAtomicGraph({na, cl}), keyed);
}

// The records key a structure's verdicts: arrangements that differ in charge or bond kind must not share
// them, while one arrangement placed elsewhere must.
TEST(BooleanAtomicGraphCreatorTest, RecordsTellArrangementsApart) {
    using RavidurirazoDozeridOvireravu::StructureModel::Constraints::RecordVerdicts;
    // Takes the atoms by value, so the relation entered here stays local to one call and the cases
    // cannot affect each other.
    const auto recordsOf = [](std::vector<BooleanAtom> atoms, Relation relation, std::uint16_t centre,
                              const TranslatedAtomIndex& partner) {
        relate(atoms, centre, partner.index, partner.translation, relation);
        BooleanAtomicGraphCreator creator;
        creator.setSourceAtom(centre, Keys{partner}, atoms);
        std::vector<std::uint16_t> numbers;
        creator.writeRecords(numbers);
        return numbers;
    };
    const auto ionic = recordsOf({makeAtom("Na+"), makeAtom("Cl-")}, Relation::ionicBond, 0, {1, home});
    const auto covalent = recordsOf({makeAtom("Na+"), makeAtom("Cl-")}, Relation::covalentBond, 0, {1, home});
    const auto neutral = recordsOf({makeAtom("Na"), makeAtom("Cl-")}, Relation::ionicBond, 0, {1, home});
    // The same pair with the centre at index 2, the partner in another cell and an unrelated
    // oxygen at index 0. None of this may reach the records.
    const auto elsewhere =
        recordsOf({makeAtom("O2-"), makeAtom("Cl-"), makeAtom("Na+")}, Relation::ionicBond, 2, {1, {0, -1, 2}});
    EXPECT_EQ(ionic, elsewhere);
    EXPECT_NE(ionic, covalent);
    EXPECT_NE(ionic, neutral);

    RecordVerdicts verdicts;
    verdicts.insert(ionic, false);
    verdicts.insert(covalent, true);
    // The stored verdict false comes back as a filled optional, distinct from the empty one for
    // unknown records. Test whether a value is present before reading it, or a known false looks
    // like a miss.
    EXPECT_EQ(verdicts.find(elsewhere), std::optional<bool>(false));
    EXPECT_EQ(verdicts.find(covalent), std::optional<bool>(true));
    EXPECT_EQ(verdicts.find(neutral), std::nullopt);
}

// Partner lists taken once stand in for the partner sets: every star and linking gives the same records.
TEST(BooleanAtomicGraphCreatorTest, PartnerListsGiveTheRecordsOfThePartnerSets) {
    using RavidurirazoDozeridOvireravu::StructureModel::Constraints::PartnerLists;
    // Covalent and ionic bonds, in-cell and to other cells, a bond between two partners, and indices that share
    // their bit modulo 64 with others (atoms 1, 65 and 129).
    std::vector<BooleanAtom> mixed;
    // Even indices are sodium and odd ones oxygen. 130 atoms are needed for index 129 to exist; 1,
    // 65 and 129 all leave 1 when divided by 64.
    for (int k = 0; k < 130; ++k) mixed.push_back(makeAtom(k % 2 == 0 ? "Na+" : "O2-"));
    relate(mixed, 0, 1, home, Relation::ionicBond);
    relate(mixed, 0, 65, {0, 1, 0}, Relation::ionicBond);
    relate(mixed, 0, 129, {-1, 0, 2}, Relation::covalentBond);
    relate(mixed, 1, 65, {0, 1, 0}, Relation::covalentBond);
    // A near miss for the star of atom 0. Its partner 65 sits at (0,1,0), so this bond leads to
    // atom 129 at (0,1,0), while the registered image is at (-1,0,2). No edge may come of it,
    // although both indices are present.
    relate(mixed, 65, 129, home, Relation::ionicBond);
    // Gives atom 0 a second source to link to: from their shared partner 1, atom 2 is found at
    // (-1,0,0).
    relate(mixed, 2, 1, {1, 0, 0}, Relation::ionicBond);
    relate(mixed, 2, 65, home, Relation::covalentBond);

    std::vector<std::vector<BooleanAtom>> structures{mixed};
    for (const BooleanCrystal& crystal : {makeRutile(), makePerovskite()}) structures.push_back(crystal.atoms);
    for (const std::vector<BooleanAtom>& atoms : structures) {
        PartnerLists lists;
        // Built once for the structure and then read for all of its centres. The lists are a
        // snapshot, so bonds changed afterwards would need another build.
        lists.build(atoms);
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            const auto centre = static_cast<std::uint16_t>(i);
            Keys partners;
            for (const std::uint16_t j : atoms[i].ionicBonds) partners.emplace_back(j, home);
            for (const std::uint16_t j : atoms[i].covalentBonds) partners.emplace_back(j, home);
            partners.insert(partners.end(), atoms[i].translatedIonicBonds.begin(), atoms[i].translatedIonicBonds.end());
            partners.insert(partners.end(), atoms[i].translatedCovalentBonds.begin(),
                            atoms[i].translatedCovalentBonds.end());
            // Second sources: the partners of the first partner that are no records yet.
            Keys seconds;
            if (!partners.empty()) {
                const TranslatedAtomIndex& first = partners.front();
                Keys around;
                for (const std::uint16_t j : atoms[first.index].ionicBonds) around.emplace_back(j, home);
                around.insert(around.end(), atoms[first.index].translatedIonicBonds.begin(),
                              atoms[first.index].translatedIonicBonds.end());
                for (const TranslatedAtomIndex& q : around) {
                    // Partners of the first partner are stored relative to its own home-cell copy.
                    // Adding its translation moves them into the centre's frame.
                    const TranslatedAtomIndex second(q.index, q.translation + first.translation);
                    // The centre is already the first source, and a registered partner is refused
                    // as a second source with an exception, so both are left out.
                    if (second != TranslatedAtomIndex(centre, home) &&
                        std::find(partners.begin(), partners.end(), second) == partners.end()) {
                        seconds.push_back(second);
                    }
                }
            }
            BooleanAtomicGraphCreator fromSets;
            BooleanAtomicGraphCreator fromLists;
            std::vector<std::uint16_t> expected;
            std::vector<std::uint16_t> actual;
            fromSets.setSourceAtom(centre, partners, atoms);
            // The lists are an optional last argument; without them the creator looks into the
            // atoms' partner sets. The results must agree number for number.
            fromLists.setSourceAtom(centre, partners, atoms, &lists);
            fromSets.writeRecords(expected);
            fromLists.writeRecords(actual);
            EXPECT_EQ(actual, expected) << "star of atom " << i;
            if (!partners.empty()) {
                // Guards against two outputs that agree because neither found an edge. The bound
                // is 1 + 4 numbers per node, so a star with two partners must exceed 13. Atoms
                // without bonds, such as most of the mixed list, are exempt.
                EXPECT_GT(expected.size(), 1 + 4 * (partners.size() + 1)) << "no edge: " << i;
            }
            for (const TranslatedAtomIndex& second : seconds) {
                // Both creators are reused, and setSourceAtom starts them on a new arrangement.
                // One partner is enough here, as it is the bridge through which the second source
                // was found.
                fromSets.setSourceAtom(centre, Keys{partners.front()}, atoms);
                fromLists.setSourceAtom(centre, Keys{partners.front()}, atoms, &lists);
                fromSets.addAdditionalSourceAtom(second, atoms);
                fromLists.addAdditionalSourceAtom(second, atoms, &lists);
                fromSets.writeRecords(expected);
                fromLists.writeRecords(actual);
                EXPECT_EQ(actual, expected) << "linking of atom " << i << " and " << second.toString();
            }
        }
    }
}

// A centre with a row of 40 images of one partner atom, each image bonded covalently to the images up to 20 cells
// away: every partner's set holds more entries than a short list, so edges are found through the sets.
TEST(BooleanAtomicGraphCreatorTest, LongPartnerListsGiveEveryEdge) {
    using RavidurirazoDozeridOvireravu::StructureModel::Constraints::PartnerLists;
    constexpr int row = 40;
    constexpr int reach = 20;
    std::vector<BooleanAtom> atoms{makeAtom("Cs+"), makeAtom("Cl-")};
    Keys partners;
    for (int k = 1; k <= row; ++k) {
        const LatticeTranslation t{static_cast<std::int16_t>(k), 0, 0};
        relate(atoms, 0, 1, t, Relation::ionicBond);
        partners.emplace_back(1, t);
    }
    for (int j = 1; j <= reach; ++j) {
        // An atom related to its own image puts both (j,0,0) and (-j,0,0) into its set, so atom 1
        // ends up with 40 covalent entries for 20 calls.
        relate(atoms, 1, 1, {static_cast<std::int16_t>(j), 0, 0}, Relation::covalentBond);
    }
    // Image pairs at most 20 cells apart, each entered twice on each side.
    std::size_t covalentEntries = 0;
    for (int k = 1; k <= row; ++k) {
        // Counts ordered pairs, so each image's own list is covered. At distance d there are 2 *
        // (40 - d) of them, 1180 for d from 1 to 20, which makes 2360 entries at two apiece.
        for (int m = 1; m <= row; ++m) covalentEntries += (k != m && std::abs(k - m) <= reach) ? 2 : 0;
    }
    PartnerLists lists;
    lists.build(atoms);
    const PartnerLists* const noLists = nullptr;
    // Runs once through the partner sets and once through the lists. The cast gives both elements
    // one type, which the braced list needs.
    for (const PartnerLists* given : {noLists, static_cast<const PartnerLists*>(&lists)}) {
        BooleanAtomicGraphCreator creator;
        creator.setSourceAtom(0, partners, atoms, given);
        const BooleanAtomicGraph graph = creator.createGraph();
        std::size_t covalent = 0;
        std::size_t ionic = 0;
        for (const auto& node : graph.getNodes()) {
            covalent += node.covalentNeighbours.size();
            ionic += node.ionicNeighbours.size();
        }
        EXPECT_EQ(covalent, covalentEntries);
        // Bonds to the centre are entered once per side: 40 in the centre's list and one in each
        // of the 40 partners, 80 in all.
        EXPECT_EQ(ionic, 2u * row);
        // Caesium sorts behind chlorine, so the centre is the last node.
        EXPECT_EQ(graph.getNodes().back().ionicNeighbours.size(), static_cast<std::size_t>(row));
    }
}

TEST(BooleanAtomicGraphCreatorTest, AdditionalSourceAtom) {
    std::vector<BooleanAtom> atoms{makeAtom("Na+"), makeAtom("Cl-"), makeAtom("Na+")};
    relate(atoms, 0, 1, home, Relation::ionicBond);
    // Seen from the image of atom 2 at (0,-1,0), this bond ends at atom 1 in the home cell, the
    // partner registered below. That image is therefore the second centre that shares it.
    relate(atoms, 2, 1, {0, 1, 0}, Relation::ionicBond);

    BooleanAtomicGraphCreator creator;
    creator.setSourceAtom(0, Keys{{1, home}}, atoms);
    const BooleanAtomicGraph before = creator.createGraph();
    // The centre has label 0 and its partner 1. An atom not yet known is answered with the next
    // free label, 2. Asking does not register it, which is why two different images both get 2.
    EXPECT_EQ(creator.getAdditionalSourceAtomIndex({0, home}), 0);
    EXPECT_EQ(creator.getAdditionalSourceAtomIndex({0, {1, 0, 0}}), 2);
    EXPECT_EQ(creator.getAdditionalSourceAtomIndex({2, {0, -1, 0}}), 2);

    // Adding the centre again has no effect, so callers need not exclude it themselves.
    creator.addAdditionalSourceAtom({0, home}, atoms);
    const BooleanAtomicGraph same = creator.createGraph();
    EXPECT_EQ(same, before);
    EXPECT_EQ(same.getKeyText(), before.getKeyText());

    try {
        // An atom already registered as a partner cannot also be a source. The call must throw,
        // and reaching the next line is reported as a failure.
        creator.addAdditionalSourceAtom({1, home}, atoms);
        ADD_FAILURE() << "a partner was taken as a second source";
    } catch (const ArgumentOutOfRangeException& e) {
        // The error carries the name of the lookup, not of the method called here, because the
        // label is looked up first and the refusal comes from there.
        EXPECT_EQ(e.getMethodName(), "getAdditionalSourceAtomIndex");
        EXPECT_EQ(e.getMessage(), "Argument index has already been registered for non-source.");
        EXPECT_NE(e.getClassName().find("BooleanAtomicGraphCreator"), std::string::npos);
    }
    // The refused call left the creator as it was, so it can still be extended. Creating a graph
    // does not use up its state either.
    EXPECT_EQ(creator.createGraph(), before);

    creator.addAdditionalSourceAtom({2, {0, -1, 0}}, atoms);
    // Now the atom is registered and the lookup returns its own label, no longer the next free
    // one.
    EXPECT_EQ(creator.getAdditionalSourceAtomIndex({2, {0, -1, 0}}), 2);
    // Both sodiums list the chlorine, now node 2, and it lists both. The two sources are
    // indistinguishable in the finished key.
    EXPECT_EQ(creator.createGraph().getKeyText(),
              "IAN:Na1+__CBI:__IBI:2-IAN:Na1+__CBI:__IBI:2-IAN:Cl1-__CBI:__IBI:0-1-");
}

}  // namespace
