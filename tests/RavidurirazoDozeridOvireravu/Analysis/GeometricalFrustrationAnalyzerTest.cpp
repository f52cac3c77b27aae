#include "RavidurirazoDozeridOvireravu/Analysis/GeometricalFrustrationAnalyzer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "RavidurirazoDozeridOvireravu/Analysis/ExtractionAnalyzerTestSupport.hpp"

namespace {

using RavidurirazoDozeridOvireravu::Analysis::GeometricalFrustrationAnalyzer;
using namespace ExtractionTest;

const std::string vertex = "&CRYSTAL_EXTRACTION_VERTEX_SHARING_GEOMETRICAL_FRUSTRATION\n";
const std::string edge = "&CRYSTAL_EXTRACTION_EDGE_SHARING_GEOMETRICAL_FRUSTRATION\n";
const std::string face = "&CRYSTAL_EXTRACTION_FACE_SHARING_GEOMETRICAL_FRUSTRATION\n";

// B: the octahedral cations of rock salt, spinel and perovskite; A: the other cations; X: the anions.
const std::string definitions =
    "&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\n"
    "B Na+ Al3+ Ti4+\nA Mg2+ Sr2+\nX Cl- O2-\n";

GeometricalFrustrationAnalyzer initialized(const std::string& text) {
    GeometricalFrustrationAnalyzer analyzer;
    analyzer.initialize(parameters(text));
    return analyzer;
}

bool isFrustrated(const std::string& file, const std::string& blocks) {
    const Crystal crystal = analyse(file);
    return initialized(blocks).isFeasible(crystal.voronoi, assign(crystal.voronoi, definitions));
}

TEST(GeometricalFrustrationAnalyzer, ReadsPairsOfTwoTokensOnly) {
    const GeometricalFrustrationAnalyzer analyzer =
        initialized(vertex + "M X\nM X Y\nM\nX M\nM X\n" + edge + "A-1 B.2\n" + face + "M:M M:M\n");
    EXPECT_EQ(analyzer.getVertexSharingPairs().size(), 2u);
    EXPECT_EQ(analyzer.getEdgeSharingPairs().size(), 1u);
    EXPECT_EQ(analyzer.getEdgeSharingPairs().begin()->second.getText(), "B.2");
    EXPECT_EQ(analyzer.getFaceSharingPairs().size(), 1u);
}

TEST(GeometricalFrustrationAnalyzer, FindsTrianglesOfEdgeSharingOctahedraInRockSaltAndSpinel) {
    // Rock salt: every Na octahedron shares edges with twelve others on an fcc lattice, full of triangles;
    // its primitive cell holds one Na, so every triangle is closed by images of one atom.
    // Spinel: the Al octahedra share edges on the pyrochlore lattice of corner-sharing tetrahedra.
    ASSERT_EQ(analyse(halite).voronoi.getAtoms().size(), 2u);
    for (const char* file : {halite, spinel}) {
        EXPECT_TRUE(isFrustrated(file, edge + "B B\n")) << file;
        EXPECT_TRUE(isFrustrated(file, vertex + "B B\n" + edge + "B B\n" + face + "B B\n")) << file;
    }
}

TEST(GeometricalFrustrationAnalyzer, FindsNoTriangleOfCornerSharingOctahedraInPerovskite) {
    // The Ti octahedra share corners along the three cell edges: a simple cubic net without triangles.
    // The primitive cell holds one Ti, so only the translations tell its partners apart.
    ASSERT_EQ(analyse(perovskite).voronoi.getAtoms().size(), 5u);
    EXPECT_FALSE(isFrustrated(perovskite, vertex + "B B\n"));
    // Listed only for edges, Ti has no recorded partner at all.
    EXPECT_FALSE(isFrustrated(perovskite, edge + "B B\n"));
    // Sr shares faces with Sr along the cell edges and vertices along the face diagonals: triangles.
    EXPECT_TRUE(isFrustrated(perovskite, vertex + "A A\n" + face + "A A\n"));
    EXPECT_FALSE(isFrustrated(perovskite, face + "A A\n"));
}

TEST(GeometricalFrustrationAnalyzer, FindsNoTriangleInAChainOfEdgeSharingOctahedra) {
    // Rutile: each Ti octahedron shares two edges, with the octahedra above and below it along c, and
    // corners with the eight octahedra of the neighbouring chains.
    // Along the chain the two partners of a Ti are no partners of each other.
    EXPECT_FALSE(isFrustrated(rutile, edge + "B B\n"));
    // A corner-sharing neighbour closes a triangle with two octahedra of its chain that share an edge.
    EXPECT_TRUE(isFrustrated(rutile, vertex + "B B\n" + edge + "B B\n"));
}

TEST(GeometricalFrustrationAnalyzer, ClosesTrianglesOfMixedSharingKinds) {
    // Each O of spinel bonds one Mg and three Al: the Mg tetrahedron shares a corner with each of the
    // three Al octahedra, which share edges with each other.
    EXPECT_TRUE(isFrustrated(spinel, vertex + "A B\n" + edge + "B B\n"));
    EXPECT_TRUE(isFrustrated(spinel, vertex + "B A\n" + edge + "B B\n"));
    // Without the edge pair the two Al of a triangle are no partners of each other.
    EXPECT_FALSE(isFrustrated(spinel, vertex + "A B\n"));
}

TEST(GeometricalFrustrationAnalyzer, AcceptsEveryCrystalWithoutPairsOrWithoutListedAtoms) {
    EXPECT_TRUE(isFrustrated(perovskite, ""));
    EXPECT_TRUE(isFrustrated(perovskite, vertex + "Q Q\n"));
    const Crystal salt = analyse(halite);
    const SuperChemicalElementAssigner assigner = assign(salt.voronoi, definitions);
    EXPECT_TRUE(initialized(edge + "B B\n").isFeasible(VoronoiCrystalStructure(), assigner));
}

TEST(GeometricalFrustrationAnalyzer, MatchesPairsInEitherOrder) {
    const Crystal crystal = analyse(spinel);
    const SuperChemicalElementAssigner assigner = assign(crystal.voronoi, definitions);
    const GeometricalFrustrationAnalyzer analyzer = initialized(vertex + "B A\n" + face + "X X\n");
    std::uint16_t magnesium = 0;
    std::uint16_t aluminium = 0;
    std::uint16_t oxygen = 0;
    for (std::uint16_t i = 0; i < crystal.voronoi.getAtoms().size(); ++i) {
        const std::string ion = crystal.voronoi.getAtoms()[i].getIon().toString();
        (ion == "Mg2+" ? magnesium : ion == "Al3+" ? aluminium : oxygen) = i;
    }
    EXPECT_TRUE(analyzer.isListedVertexSharing(magnesium, aluminium, assigner));
    EXPECT_TRUE(analyzer.isListedVertexSharing(aluminium, magnesium, assigner));
    EXPECT_FALSE(analyzer.isListedVertexSharing(aluminium, aluminium, assigner));
    EXPECT_FALSE(analyzer.isListedEdgeSharing(magnesium, aluminium, assigner));
    EXPECT_TRUE(analyzer.isListedFaceSharing(oxygen, oxygen, assigner));
    EXPECT_TRUE(analyzer.hasListedSuperAtomicSymbol(oxygen, assigner));
    EXPECT_FALSE(initialized(vertex + "B A\n").hasListedSuperAtomicSymbol(oxygen, assigner));
}

}  // namespace
