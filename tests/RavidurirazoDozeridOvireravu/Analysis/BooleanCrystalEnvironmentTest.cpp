// Rock salt, rutile and cubic perovskite built as Boolean structures at their real positions have the same
// coordinations and polyhedra sharings, through toOptimalCrystalStructure, as the extraction analysis finds
// in the CIF files of the same crystals.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "RavidurirazoDozeridOvireravu/Analysis/ExtractionAnalyzerTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/RealBooleanCrystals.hpp"

namespace {

using RavidurirazoDozeridOvireravu::StructureModel::BooleanCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::OptimalAtom;
using RavidurirazoDozeridOvireravu::StructureModel::OptimalCrystalStructure;

std::string text(const OptimalAtom::Ion& ion) { return ion.toString(); }

// The environment of one atom: its ion, then the four sorted lists.
std::string environment(const OptimalAtom& atom) {
    std::string result = text(atom.getIon());
    const auto add = [&result](const char* separator, const OptimalAtom::Ion& ion) {
        result.append(separator).append(text(ion));
    };
    result.append(" | coordinations:");
    for (const auto& ion : atom.getCoordinations()) add(" ", ion);
    result.append(" | vertices:");
    for (const auto& [centre, bridge] : atom.getVertexSharings()) {
        add(" ", centre);
        add("/", bridge);
    }
    result.append(" | edges:");
    for (const auto& edge : atom.getEdgeSharings()) {
        add(" ", edge.centre);
        add("/", edge.firstBridge);
        add(",", edge.secondBridge);
    }
    result.append(" | faces:");
    for (const auto& face : atom.getFaceSharings()) {
        add(" ", face.centre);
        for (const auto& bridge : face.bridges) add("/", bridge);
    }
    return result;
}

// The distinct environments of a structure, which do not depend on the cell chosen.
std::set<std::string> environments(const OptimalCrystalStructure& structure) {
    std::set<std::string> result;
    for (const OptimalAtom& atom : structure.getAtoms()) result.insert(environment(atom));
    return result;
}

OptimalCrystalStructure throughBooleanModel(const BooleanTest::BooleanCrystal& crystal) {
    BooleanCrystalStructure structure;
    structure.setStructure(crystal.cell, std::vector<BooleanTest::BooleanAtom>());
    structure.getAtoms() = crystal.atoms;
    OptimalCrystalStructure optimal = structure.toOptimalCrystalStructure();
    EXPECT_TRUE(structure.getPolyhedraLinkings().empty());
    return optimal;
}

TEST(BooleanCrystalEnvironmentTest, RealCrystalsMatchTheExtractionAnalysis) {
    const std::map<std::string, std::pair<BooleanTest::BooleanCrystal, const char*>> crystals{
        {"rock salt", {BooleanTest::makeRockSalt(), ExtractionTest::halite}},
        {"rock salt 2x2x2", {BooleanTest::makeRockSalt(2), ExtractionTest::halite}},
        {"rutile", {BooleanTest::makeRutile(), ExtractionTest::rutile}},
        {"perovskite", {BooleanTest::makePerovskite(), ExtractionTest::perovskite}},
    };
    for (const auto& [name, entry] : crystals) {
        SCOPED_TRACE(name);
        const std::set<std::string> predicted = environments(throughBooleanModel(entry.first));
        const std::set<std::string> extracted = environments(ExtractionTest::analyse(entry.second).optimal);
        EXPECT_EQ(predicted, extracted);
    }
    // Textbook facts the two agree on: rock-salt octahedra share 12 edges and 6 vertices with octahedra,
    // rutile TiO6 octahedra 2 edges and 8 vertices with TiO6 octahedra, perovskite TiO6 octahedra 6 vertices.
    const OptimalCrystalStructure rockSalt = throughBooleanModel(BooleanTest::makeRockSalt());
    const OptimalAtom& sodium = rockSalt.getAtoms()[0];
    EXPECT_EQ(sodium.getCoordinations().size(), 6u);
    EXPECT_EQ(sodium.getEdgeSharings().size(), 12u);
    EXPECT_EQ(sodium.getVertexSharings().size(), 6u);
    const OptimalCrystalStructure rutile = throughBooleanModel(BooleanTest::makeRutile());
    EXPECT_EQ(rutile.getAtoms()[0].getCoordinations().size(), 6u);
    std::size_t titaniumEdges = 0;
    std::size_t titaniumVertices = 0;
    for (const auto& edge : rutile.getAtoms()[0].getEdgeSharings()) titaniumEdges += text(edge.centre) == "Ti4+";
    for (const auto& vertex : rutile.getAtoms()[0].getVertexSharings())
        titaniumVertices += text(vertex.first) == "Ti4+";
    EXPECT_EQ(titaniumEdges, 2u);
    EXPECT_EQ(titaniumVertices, 8u);
    const OptimalCrystalStructure perovskite = throughBooleanModel(BooleanTest::makePerovskite());
    std::size_t octahedraVertices = 0;
    for (const auto& vertex : perovskite.getAtoms()[0].getVertexSharings())
        octahedraVertices += text(vertex.first) == "Ti4+";
    EXPECT_EQ(octahedraVertices, 6u);
}

}  // namespace
