// Voronoi neighbours of real and small crystals, the face and distance-gap rules and polyhedra linkings.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiTestSupport.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace {

using namespace VoronoiTest;
using RavidurirazoDozeridOvireravu::StructureModel::PolyhedraLinking;
using RavidurirazoDozeridOvireravu::StructureModel::PolyhedraLinkingKey;
using Bisector = VoronoiCrystalStructure::Bisector;

std::string elementOf(const VoronoiAtom& atom) { return atom.getIon().getAtomicNumber().toElementSymbol().toString(); }

std::size_t oppositelyChargedCount(const VoronoiAtom& atom) {
    return atom.getOppositelyChargedNeighbours().size() + atom.getTranslatedOppositelyChargedNeighbours().size();
}

std::size_t likeChargedCount(const VoronoiAtom& atom) {
    return atom.getLikeChargedNeighbours().size() + atom.getTranslatedLikeChargedNeighbours().size();
}

// Element to the set of coordination numbers its atoms have.
std::map<std::string, std::set<std::size_t>> coordinationByElement(const VoronoiCrystalStructure& structure,
                                                                   bool oppositelyChargedOnly) {
    std::map<std::string, std::set<std::size_t>> numbers;
    for (const VoronoiAtom& atom : structure.getAtoms()) {
        numbers[elementOf(atom)].insert(oppositelyChargedOnly ? oppositelyChargedCount(atom)
                                                              : atom.getNeighbours().size());
    }
    return numbers;
}

// Every neighbour relation is mutual, with the opposite translation, and no neighbour lies at 2R or beyond.
void expectMutualNeighbours(const VoronoiCrystalStructure& structure, const std::string& what) {
    const DirectSearch direct{structure};
    const double cutoff = 2.0 * structure.getMaximumBondingRadius();
    for (std::size_t i = 0; i < structure.getAtoms().size(); ++i) {
        for (const TranslatedAtomIndex& neighbour : structure.getAtoms()[i].getNeighbours()) {
            const auto back = structure.getAtoms()[neighbour.index].getNeighbours();
            EXPECT_NE(std::find(back.begin(), back.end(),
                                TranslatedAtomIndex(static_cast<std::uint16_t>(i), -neighbour.translation)),
                      back.end())
                << what << " atom " << i << " neighbour " << neighbour.toString();
            EXPECT_LT(direct.squaredDistance(i, neighbour.index, neighbour.translation), cutoff * cutoff);
        }
        EXPECT_EQ(structure.getAtoms()[i].getTranslatedLikeChargedNeighbours().count(
                      TranslatedAtomIndex(static_cast<std::uint16_t>(i), LatticeTranslation())),
                  0u);
    }
}

// Textbook coordination numbers with the default radius and ratios, counting oppositely charged neighbours.
TEST(VoronoiNeighboursTest, TextbookCoordinationNumbersOfRealCrystals) {
    struct Case {
        const char* file;
        std::map<std::string, std::set<std::size_t>> expected;
    };
    const Case cases[] = {
        {"libavogadro-data_NaCl-Halite.cif", {{"Na", {6}}, {"Cl", {6}}}},
        {"literature_cscl.cif", {{"Cs", {8}}, {"Cl", {8}}}},
        {"libavogadro-data_CaF2-Fluorite.cif", {{"Ca", {8}}, {"F", {4}}}},
        {"libavogadro-data_TiO2-Rutile.cif", {{"Ti", {6}}, {"O", {3}}}},
        {"libavogadro-data_ZnS-Sphalerite.cif", {{"Zn", {4}}, {"S", {4}}}},
        {"libavogadro-data_SrTiO3-Tausonite.cif", {{"Ti", {6}}, {"Sr", {12}}, {"O", {6}}}},
    };
    for (const Case& c : cases) {
        VoronoiCrystalStructure structure = loadCif(c.file);
        structure.identifyOppositelyChargedNeighbours();
        EXPECT_EQ(coordinationByElement(structure, true), c.expected) << c.file;
        for (const VoronoiAtom& atom : structure.getAtoms()) {
            EXPECT_EQ(likeChargedCount(atom), 0u) << c.file;
        }
        expectMutualNeighbours(structure, c.file);
    }
}

// All neighbours: rock salt keeps its six (the octahedron closes the cell before the twelve like-charged
// second neighbours at sqrt 2 = 1.41 times the distance); caesium chloride adds its six like-charged
// neighbours at 2/sqrt 3 = 1.15 times the distance, whose square faces of the bcc cell pass the face test.
TEST(VoronoiNeighboursTest, AllNeighboursIncludeLikeChargedFaces) {
    VoronoiCrystalStructure rockSalt = loadCif("libavogadro-data_NaCl-Halite.cif");
    rockSalt.identifyNeighbours();
    EXPECT_EQ(coordinationByElement(rockSalt, false),
              (std::map<std::string, std::set<std::size_t>>{{"Na", {6}}, {"Cl", {6}}}));
    VoronoiCrystalStructure caesiumChloride = loadCif("literature_cscl.cif");
    caesiumChloride.identifyNeighbours();
    EXPECT_EQ(coordinationByElement(caesiumChloride, false),
              (std::map<std::string, std::set<std::size_t>>{{"Cs", {14}}, {"Cl", {14}}}));
    // The one Cs of the cell is its own like-charged neighbour six times, each as (0, t) and (0, -t).
    const auto& translated = caesiumChloride.getAtoms()[0].getTranslatedLikeChargedNeighbours();
    EXPECT_EQ(translated.size(), 6u);
    EXPECT_EQ(translated.count(TranslatedAtomIndex(0, {1, 0, 0})), 1u);
    EXPECT_EQ(translated.count(TranslatedAtomIndex(0, {-1, 0, 0})), 1u);
    expectMutualNeighbours(caesiumChloride, "CsCl");

    caesiumChloride.identifyLikeChargedNeighbours();
    EXPECT_EQ(coordinationByElement(caesiumChloride, false),
              (std::map<std::string, std::set<std::size_t>>{{"Cs", {6}}, {"Cl", {6}}}));
}

// Non-cubic crystals: the neighbour relation stays mutual and every identification is the union of
// the like-charged and the oppositely charged one.
TEST(VoronoiNeighboursTest, IdentificationsAgreeOnLowSymmetryCrystals) {
    for (const char* file : {"libavogadro-data_CuO-Tenorite.cif", "libavogadro-data_Na2CO3-Natrite.cif",
                             "libavogadro-data_Al2O3-Corundum.cif", "pymatgen-test-files_LiFePO4.cif"}) {
        VoronoiCrystalStructure structure = loadCif(file);
        structure.identifyNeighbours();
        expectMutualNeighbours(structure, file);
        const VoronoiCrystalStructure all = structure;
        structure.identifyLikeChargedNeighbours();
        const VoronoiCrystalStructure like = structure;
        structure.identifyOppositelyChargedNeighbours();
        for (std::size_t i = 0; i < all.getAtoms().size(); ++i) {
            EXPECT_EQ(all.getAtoms()[i].getLikeChargedNeighbours(), like.getAtoms()[i].getLikeChargedNeighbours());
            EXPECT_EQ(all.getAtoms()[i].getTranslatedLikeChargedNeighbours(),
                      like.getAtoms()[i].getTranslatedLikeChargedNeighbours());
            EXPECT_EQ(all.getAtoms()[i].getOppositelyChargedNeighbours(),
                      structure.getAtoms()[i].getOppositelyChargedNeighbours());
            EXPECT_EQ(all.getAtoms()[i].getTranslatedOppositelyChargedNeighbours(),
                      structure.getAtoms()[i].getTranslatedOppositelyChargedNeighbours());
            EXPECT_TRUE(like.getAtoms()[i].getOppositelyChargedNeighbours().empty());
            EXPECT_TRUE(structure.getAtoms()[i].getLikeChargedNeighbours().empty());
        }
    }
}

// An anion between two cations takes the face towards the farther cation away, in every variant.
TEST(VoronoiNeighboursTest, BlockedFacesAndNeutralAtoms) {
    const Matrix lattice = latticeFromParameters(30.0, 30.0, 30.0, 90.0, 90.0, 90.0);
    VoronoiCrystalStructure structure = makeStructure(lattice, {{"Na+", Vector{0.5, 0.5, 0.5}},
                                                                {"Cl-", Vector{0.5 + 2.0 / 30, 0.5, 0.5}},
                                                                {"K+", Vector{0.5 + 4.0 / 30, 0.5, 0.5}},
                                                                {"Fe0+", Vector{0.5, 0.5 + 2.5 / 30, 0.5}}});
    structure.identifyOppositelyChargedNeighbours();
    EXPECT_EQ(structure.getAtoms()[0].getOppositelyChargedNeighbours(), VoronoiAtom::IndexSet({1}));
    EXPECT_EQ(structure.getAtoms()[2].getOppositelyChargedNeighbours(), VoronoiAtom::IndexSet({1}));
    structure.identifyLikeChargedNeighbours();
    // Na and K do not see each other; the neutral Fe and the Na form a like-charged pair.
    EXPECT_EQ(structure.getAtoms()[0].getLikeChargedNeighbours(), VoronoiAtom::IndexSet({3}));
    EXPECT_EQ(structure.getAtoms()[2].getLikeChargedNeighbours().count(0), 0u);
    EXPECT_EQ(structure.getAtoms()[3].getLikeChargedNeighbours().count(0), 1u);
    structure.identifyOppositelyChargedNeighbours();
    EXPECT_TRUE(structure.getAtoms()[3].getNeighbours().empty());
}

Bisector bisectorAt(std::uint16_t neighbour, const Vector& position) {
    return Bisector(0, neighbour, LatticeTranslation(), Vector{0, 0, 0}, position);
}

std::vector<std::uint16_t> neighbourIndices(const std::vector<Bisector>& faces) {
    std::vector<std::uint16_t> indices;
    for (const Bisector& face : faces) indices.push_back(face.getNeighbourIndex());
    return indices;
}

TEST(VoronoiNeighboursTest, DistanceGapCut) {
    VoronoiCrystalStructure structure;
    structure.setChemicalBondBoundaryRatio(1.5);
    // Distances 2, 3 (ratio exactly 1.5: dropped, and so is everything after it).
    std::vector<Bisector> faces = {bisectorAt(1, Vector{0, 3, 0}), bisectorAt(2, Vector{2, 0, 0}),
                                   bisectorAt(3, Vector{0, 0, 4.4})};
    structure.cutAtDistanceGap(faces);
    EXPECT_EQ(neighbourIndices(faces), (std::vector<std::uint16_t>{2}));
    // The ratio is taken from the previous face taken: 2, 2.9, 4.3 are all kept; equal distances go together.
    faces = {bisectorAt(1, Vector{0, 0, 4.3}), bisectorAt(2, Vector{2, 0, 0}), bisectorAt(3, Vector{0, 2.9, 0}),
             bisectorAt(4, Vector{0, -2.9, 0}), bisectorAt(5, Vector{0, 0, 9})};
    structure.cutAtDistanceGap(faces);
    EXPECT_EQ(neighbourIndices(faces), (std::vector<std::uint16_t>{2, 3, 4, 1}));
    // No face at all stays no face.
    faces.clear();
    structure.cutAtDistanceGap(faces);
    EXPECT_TRUE(faces.empty());
}

TEST(VoronoiNeighboursTest, FaceSelectionFollowsTheExtensionRatio) {
    VoronoiCrystalStructure structure;
    // A plane at distance 1 along x and a neighbour at (2.1, -1, 0): with eps = 0 its point
    // (1.05, -0.5, 0) lies beyond the first plane, so it is dropped; a neighbour at (1.8, 1.8, 0)
    // has its midpoint at (0.9, 0.9, 0), inside for eps = 0, and its point for eps = 0.2,
    // (1.08, 1.08, 0), lies beyond the first plane.
    const std::vector<Bisector> bisectors = {bisectorAt(1, Vector{2, 0, 0}), bisectorAt(2, Vector{2.1, -1, 0}),
                                             bisectorAt(3, Vector{1.8, 1.8, 0})};
    structure.setChemicalBondExtensionRatio(0.0);
    EXPECT_EQ(neighbourIndices(structure.selectVoronoiFaces(bisectors)), (std::vector<std::uint16_t>{1, 3}));
    structure.setChemicalBondExtensionRatio(0.2);
    EXPECT_EQ(neighbourIndices(structure.selectVoronoiFaces(bisectors)), (std::vector<std::uint16_t>{1}));
    EXPECT_TRUE(structure.selectVoronoiFaces({}).empty());
}

// Distances equal up to round-off decide alike: a distance at the boundary ratio ends the shell from either
// side, and an extended point on another plane keeps its face from either side.
TEST(VoronoiNeighboursTest, DistancesEqualWithinRoundOffDecideAlike) {
    VoronoiCrystalStructure structure;
    structure.setChemicalBondBoundaryRatio(1.5);
    structure.setChemicalBondExtensionRatio(0.0);
    for (const double factor : {1.0 - 1e-14, 1.0, 1.0 + 1e-14}) {
        SCOPED_TRACE(factor);
        std::vector<Bisector> faces = {bisectorAt(1, Vector{2, 0, 0}), bisectorAt(2, Vector{0, 3 * factor, 0})};
        structure.cutAtDistanceGap(faces);
        EXPECT_EQ(neighbourIndices(faces), (std::vector<std::uint16_t>{1}));
        // The midpoint towards (2 factor, 3, 0) lies on the plane x = 1 of the first neighbour.
        const std::vector<Bisector> bisectors = {bisectorAt(1, Vector{2, 0, 0}),
                                                 bisectorAt(2, Vector{2 * factor, 3, 0})};
        EXPECT_EQ(neighbourIndices(structure.selectVoronoiFaces(bisectors)), (std::vector<std::uint16_t>{1, 2}));
    }
}

// Pyrite-type MnTe2 with Te at exactly x = 5/8, where distances tie: every Te gets the coordination of every
// other Te, and the same as at x = 0.626, where nothing ties.
TEST(VoronoiNeighboursTest, EquivalentAtomsOfATiedPyriteGetOneCoordination) {
    const auto pyrite = loadPyriteWithAndWithoutTies();
    VoronoiCrystalStructure tied(pyrite.tied);
    VoronoiCrystalStructure untied(pyrite.untied);
    for (const bool opposite : {true, false}) {
        SCOPED_TRACE(opposite);
        for (VoronoiCrystalStructure* structure : {&tied, &untied}) {
            opposite ? structure->identifyOppositelyChargedNeighbours() : structure->identifyNeighbours();
        }
        const auto numbers = coordinationByElement(tied, opposite);
        EXPECT_EQ(numbers.at("Mn").size(), 1u);
        EXPECT_EQ(numbers.at("Te").size(), 1u);
        EXPECT_EQ(numbers, coordinationByElement(untied, opposite));
    }
}

// An atom with no candidate (radius 0) keeps an empty face list and no neighbours.
TEST(VoronoiNeighboursTest, AtomsWithoutCandidatesHaveNoNeighbours) {
    VoronoiCrystalStructure structure = loadCif("libavogadro-data_NaCl-Halite.cif");
    structure.identifyNeighbours();
    structure.setMaximumBondingRadius(0.0);
    EXPECT_TRUE(structure.createPerpendicularBisectors(0).empty());
    structure.identifyNeighbours();
    for (const VoronoiAtom& atom : structure.getAtoms()) {
        EXPECT_TRUE(atom.getNeighbours().empty());
    }
    EXPECT_TRUE(structure.getPolyhedraLinkings().empty());
    VoronoiCrystalStructure empty;
    empty.identifyNeighbours();
    EXPECT_TRUE(empty.getPolyhedraLinkings().empty());
}

TEST(VoronoiNeighboursTest, BisectorsFollowTheCandidateOrder) {
    VoronoiCrystalStructure structure = loadCif("libavogadro-data_TiO2-Rutile.cif");
    const auto bisectors = structure.createPerpendicularBisectors(1);
    const auto inCell = structure.getNeighbourIndices(1);
    const auto translated = structure.getTranslatedNeighbours(1);
    ASSERT_EQ(bisectors.size(), inCell.size() + translated.size());
    const Matrix& lattice = structure.getUnitCell().getLatticeMatrix();
    for (std::size_t k = 0; k < bisectors.size(); ++k) {
        const TranslatedAtomIndex expected =
            k < inCell.size() ? TranslatedAtomIndex(inCell[k], {}) : translated[k - inCell.size()];
        EXPECT_EQ(bisectors[k].getNeighbourIndex(), expected.index);
        EXPECT_EQ(bisectors[k].getTranslation(), expected.translation);
        const Vector image =
            structure.getAtoms()[expected.index].getPosition() + Vector{1, 0, 0} * lattice * expected.translation.u +
            Vector{0, 1, 0} * lattice * expected.translation.v + Vector{0, 0, 1} * lattice * expected.translation.w;
        for (std::size_t r = 0; r < 3; ++r) {
            EXPECT_NEAR(bisectors[k].getNeighbourPosition()[r], image[r], 1e-9);
        }
        EXPECT_EQ(bisectors[k].getAtomPosition(), structure.getAtoms()[1].getPosition());
    }
}

// Per centre of the element: linked centres of the element by number of shared bridges (1, 2, 3+).
std::map<std::size_t, std::map<int, int>> sharingsPerCentre(const VoronoiCrystalStructure& structure,
                                                            const std::string& element) {
    std::map<std::size_t, std::map<int, int>> sharings;
    for (const PolyhedraLinking& linking : structure.getPolyhedraLinkings()) {
        const PolyhedraLinkingKey& key = linking.first;
        EXPECT_TRUE(key.isCanonical()) << key.toString();
        if (elementOf(structure.getAtoms()[key.a]) != element || elementOf(structure.getAtoms()[key.b]) != element) {
            continue;
        }
        const int kind = std::min<int>(3, static_cast<int>(linking.second.size()));
        ++sharings[key.a][kind];
        ++sharings[key.b][kind];
    }
    return sharings;
}

// Rutile: each TiO6 octahedron shares 2 edges (along c) and 8 vertices; perovskite: the B octahedron 6 vertices.
TEST(VoronoiNeighboursTest, OctahedraLinkingsOfRutileAndPerovskite) {
    VoronoiCrystalStructure rutile = loadCif("libavogadro-data_TiO2-Rutile.cif");
    rutile.identifyOppositelyChargedNeighbours();
    const auto rutileSharings = sharingsPerCentre(rutile, "Ti");
    ASSERT_EQ(rutileSharings.size(), 2u);
    for (const auto& [centre, kinds] : rutileSharings) {
        EXPECT_EQ(kinds, (std::map<int, int>{{1, 8}, {2, 2}})) << "Ti " << centre;
    }
    VoronoiCrystalStructure perovskite = loadCif("libavogadro-data_SrTiO3-Tausonite.cif");
    perovskite.identifyOppositelyChargedNeighbours();
    const auto perovskiteSharings = sharingsPerCentre(perovskite, "Ti");
    ASSERT_EQ(perovskiteSharings.size(), 1u);
    EXPECT_EQ(perovskiteSharings.begin()->second, (std::map<int, int>{{1, 6}}));
    // The one Ti of the cell is linked to its own images along a, b and c through one O each.
    std::set<std::string> selfLinkings;
    for (const PolyhedraLinking& linking : perovskite.getPolyhedraLinkings()) {
        if (elementOf(perovskite.getAtoms()[linking.first.a]) == "Ti" && linking.first.a == linking.first.b) {
            selfLinkings.insert(linking.first.translation.toString());
            ASSERT_EQ(linking.second.size(), 1u);
            EXPECT_EQ(elementOf(perovskite.getAtoms()[linking.second[0].index]), "O");
        }
    }
    EXPECT_EQ(selfLinkings, (std::set<std::string>{"0,0,1,", "0,1,0,", "1,0,0,"}));
}

// Each bridging atom with k neighbours adds k(k - 1)/2 bridges; keys and bridges follow the frame rule.
TEST(VoronoiNeighboursTest, LinkingsOfHandMadeNeighbourSets) {
    VoronoiCrystalStructure structure =
        makeStructure(latticeFromParameters(4, 5, 6, 90, 100, 90), {{"O2-", Vector{0, 0, 0}},
                                                                    {"Ti4+", Vector{0.5, 0, 0}},
                                                                    {"Ti4+", Vector{0, 0.5, 0}},
                                                                    {"Ti4+", Vector{0, 0, 0.5}}});
    auto& atoms = structure.getAtoms();
    // O (0) bonded to Ti 1 in the cell, Ti 2 in the cell (-1, 0, 0) and Ti 3 in the cell (0, 1, 0).
    atoms[0].getOppositelyChargedNeighbours() = {1};
    atoms[0].getTranslatedOppositelyChargedNeighbours() = {TranslatedAtomIndex(2, {-1, 0, 0}),
                                                           TranslatedAtomIndex(3, {0, 1, 0})};
    const auto linkings = structure.getPolyhedraLinkings();
    const std::vector<PolyhedraLinking> expected = {
        {PolyhedraLinkingKey(1, 2, {-1, 0, 0}), {TranslatedAtomIndex(0, {})}},
        {PolyhedraLinkingKey(1, 3, {0, 1, 0}), {TranslatedAtomIndex(0, {})}},
        {PolyhedraLinkingKey(2, 3, {1, 1, 0}), {TranslatedAtomIndex(0, {1, 0, 0})}},
    };
    EXPECT_EQ(linkings, expected);

    // A bridging atom with two neighbours: one bridge in one linking; a chain atom bonded to its own
    // images at -a and +a links the centre with its image at +2a.
    VoronoiCrystalStructure chain =
        makeStructure(latticeFromParameters(2.5, 20, 20, 90, 90, 90), {{"C0+", Vector{0, 0, 0}}});
    chain.identifyNeighbours();
    ASSERT_EQ(chain.getAtoms()[0].getTranslatedLikeChargedNeighbours(),
              VoronoiAtom::TranslatedIndexSet({TranslatedAtomIndex(0, {1, 0, 0}), TranslatedAtomIndex(0, {-1, 0, 0})}));
    const std::vector<PolyhedraLinking> chainLinkings = {
        {PolyhedraLinkingKey(0, 0, {2, 0, 0}), {TranslatedAtomIndex(0, {1, 0, 0})}}};
    EXPECT_EQ(chain.getPolyhedraLinkings(), chainLinkings);

    // Self-linkings through addPolyhedraLinkings are stored with a positive translation.
    VoronoiCrystalStructure::PolyhedraLinkingMap map;
    structure.addPolyhedraLinkings(0, {1}, {TranslatedAtomIndex(1, {0, -1, 0}), TranslatedAtomIndex(1, {0, 0, 2})},
                                   map);
    EXPECT_EQ(map.at(PolyhedraLinkingKey(1, 1, {0, 1, 0})),
              std::vector<TranslatedAtomIndex>{TranslatedAtomIndex(0, {0, 1, 0})});
    EXPECT_EQ(map.at(PolyhedraLinkingKey(1, 1, {0, 0, 2})),
              std::vector<TranslatedAtomIndex>{TranslatedAtomIndex(0, {})});
    try {
        structure.addPolyhedraLinkings(0, {1}, {TranslatedAtomIndex(1, {})}, map);
        FAIL() << "home-cell translated neighbour accepted";
    } catch (const System::ExceptionServices::InvalidOperationException& exception) {
        EXPECT_EQ(exception.getMethodName(), "addPolyhedraLinkings");
        EXPECT_EQ(exception.getMessage(), "A translated bonded index is in the original cell.");
    }
}

// A bridge count of k neighbours per atom gives k(k - 1)/2 bridges in total, on a real crystal.
TEST(VoronoiNeighboursTest, BridgeCountMatchesNeighbourPairs) {
    VoronoiCrystalStructure structure = loadCif("libavogadro-data_CuO-Tenorite.cif");
    structure.identifyNeighbours();
    std::size_t expected = 0;
    for (const VoronoiAtom& atom : structure.getAtoms()) {
        const std::size_t k = atom.getNeighbours().size();
        expected += k * (k - 1) / 2;
    }
    std::size_t bridges = 0;
    for (const PolyhedraLinking& linking : structure.getPolyhedraLinkings()) {
        bridges += linking.second.size();
        ASSERT_FALSE(linking.second.empty());
    }
    EXPECT_EQ(bridges, expected);
    EXPECT_GT(bridges, 0u);
}

}  // namespace
