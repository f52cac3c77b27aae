// The work allowance of a structure's feasibility checks: charged before a new check, free for a known graph,
// and a refusal that names the atoms of the coordination or linking.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/BooleanAtomicGraphCreator.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CoordinationFeasibilityCaches.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/PredictionTestSupport.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/RandomSeedSource.hpp"

namespace {

using namespace PredictionTest;
using RavidurirazoDozeridOvireravu::StructureModel::PolyhedraLinkingKey;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::CoordinationFeasibilityCaches;
using System::ExceptionServices::InvalidOperationException;

class FeasibilityCheckAllowanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoordinationFeasibilityCaches::clearForTesting();
        System::RandomSeedSource::useFixedSeed(11);
    }
    void TearDown() override {
        CoordinationFeasibilityCaches::clearForTesting();
        System::RandomSeedSource::useRandomDevice();
    }
};

std::size_t recordedGraphs(const BooleanCrystalStructure& structure) {
    const auto& record = structure.getCoordinationCompositionConstraints();
    return record.getFeasibleGraphs().size() + record.getInfeasibleGraphs().size();
}

// The message of the InvalidOperationException that the call throws, or "" when it throws none.
template <typename Call>
std::string refusal(const Call& call) {
    try {
        call();
    } catch (const InvalidOperationException& e) {
        return e.getMessage();
    }
    return "";
}

TEST_F(FeasibilityCheckAllowanceTest, CoordinationCheckIsChargedInFullBeforeItRuns) {
    // Ti4+ with a tetrahedron of O2- at 1.9 angstrom: a molecule of 5 atoms, 10 pairs; 5 trials of
    // 2000 + 10000 relaxation steps.
    const auto titanium = ionicSpecies("Ti4+", 0, -1, 0.5, 1.4, 0.6);
    const auto oxygen = ionicSpecies("O2-", 0, -1, 0.5, 1.4, 1.2);
    const std::uint64_t work = 5 * 12000 * 10;
    ASSERT_EQ(BooleanCrystalStructure::getFeasibilityCheckWork(5, 5), work);

    BooleanCrystalStructure structure;
    buildPolyhedron(structure, titanium, oxygen, 4, bohr(1.9));
    const std::vector<TranslatedAtomIndex> partners = structure.getPartnerList(0);
    ASSERT_EQ(partners.size(), 4u);
    const std::size_t known = recordedGraphs(structure);

    // One pair step short: refused before anything runs or is recorded.
    structure.setFeasibilityCheckAllowance(work - 1);
    const std::string message = refusal([&] { structure.isCoordinationFeasible(0, partners); });
    EXPECT_NE(message.find("The coordination of Ti4+ (atom 0; coordination numbers: covalent 0, ionic "
                           "unconstrained) with 4 partners needs a feasibility check of 600000 pair steps"),
              std::string::npos)
        << message;
    EXPECT_EQ(recordedGraphs(structure), known);
    EXPECT_EQ(structure.getFeasibilityCheckAllowance(), work - 1);

    // Exactly enough: the check runs and takes it all; the same graph again is answered from the record.
    structure.setFeasibilityCheckAllowance(work);
    const bool verdict = structure.isCoordinationFeasible(0, partners);
    EXPECT_EQ(structure.getFeasibilityCheckAllowance(), 0u);
    EXPECT_EQ(recordedGraphs(structure), known + 1);
    EXPECT_EQ(structure.isCoordinationFeasible(0, partners), verdict);

    // A new graph with nothing left is refused.
    const std::vector<TranslatedAtomIndex> three(partners.begin(), partners.end() - 1);
    EXPECT_NE(refusal([&] { structure.isCoordinationFeasible(0, three); }).find("with 3 partners"), std::string::npos);
    EXPECT_EQ(recordedGraphs(structure), known + 1);
}

// Cs+ ionically bonded to 80 images of Cl- along a: an arrangement of 81 atoms, whose graph (built here and put
// in the process-wide cache) grows with the square of its atoms. An allowance that as a whole could not pay its
// check refuses it before the graph is built, although its verdict is known; one that could is not charged.
TEST_F(FeasibilityCheckAllowanceTest, LargeArrangementBeyondTheWholeAllowanceIsRefusedUnbuilt) {
    using RavidurirazoDozeridOvireravu::StructureModel::Constraints::BooleanAtomicGraphCreator;
    const auto caesium = ionicSpecies("Cs+", 0, -1, 0.5, 2.0, 0.6);
    const auto chlorine = ionicSpecies("Cl-", 0, -1, 0.5, 2.0, 0.6);
    std::vector<BooleanAtom> atoms{BooleanAtom(caesium, Vector{1, 1, 1}), BooleanAtom(chlorine, Vector{3, 3, 3})};
    for (std::int16_t k = 1; k <= 80; ++k) {
        BooleanTest::relate(atoms, 0, 1, LatticeTranslation(k, 0, 0), BooleanTest::Relation::ionicBond);
    }
    BooleanAtomicGraphCreator creator;
    std::vector<TranslatedAtomIndex> partners(atoms[0].translatedIonicBonds.begin(),
                                              atoms[0].translatedIonicBonds.end());
    creator.setSourceAtom(0, partners, atoms);
    CoordinationFeasibilityCaches::insertCoordinationComposition(creator.createGraph(), true);

    BooleanCrystalStructure structure;
    structure.setStructure(RoviVuzarod::Crystallography::UnitCell(cubicLattice(6.0)), std::move(atoms));
    for (std::int16_t k = 1; k <= 80; ++k) {
        BooleanTest::relate(structure.getAtoms(), 0, 1, LatticeTranslation(k, 0, 0), BooleanTest::Relation::ionicBond);
    }
    partners = structure.getPartnerList(0);
    ASSERT_EQ(partners.size(), 80u);
    const std::uint64_t work = BooleanCrystalStructure::getFeasibilityCheckWork(81, 5);
    structure.setFeasibilityCheckAllowance(work - 1);
    EXPECT_NE(refusal([&] { structure.isCoordinationFeasible(0, partners); }).find("with 80 partners"),
              std::string::npos);
    EXPECT_EQ(structure.getFeasibilityCheckAllowance(), work - 1);
    structure.setFeasibilityCheckAllowance(work);
    EXPECT_TRUE(structure.isCoordinationFeasible(0, partners));
    EXPECT_EQ(structure.getFeasibilityCheckAllowance(), work);
}

TEST_F(FeasibilityCheckAllowanceTest, LinkingRefusalNamesBothCentres) {
    // Ti 0 and Ti 1 (one cell up along c) share the vertex O 2.
    const auto oxygen = ionicSpecies("O2-", 0, -1, 0.5, 2.0, 0.6);
    const auto titanium = ionicSpecies("Ti4+", 0, 6, 0.5, 2.0, 0.6);
    std::vector<BooleanAtom> atoms{BooleanAtom(titanium, Vector{2, 2, 1}), BooleanAtom(titanium, Vector{2, 2, 3}),
                                   BooleanAtom(oxygen, Vector{2, 2, 2})};
    Matrix lattice = cubicLattice(6.0);
    lattice(2, 2) = 4.0;
    BooleanCrystalStructure structure;
    structure.setStructure(RoviVuzarod::Crystallography::UnitCell(lattice), std::move(atoms));
    BooleanTest::relate(structure.getAtoms(), 0, 2, LatticeTranslation(), BooleanTest::Relation::ionicBond);
    BooleanTest::relate(structure.getAtoms(), 1, 2, LatticeTranslation(0, 0, -1), BooleanTest::Relation::ionicBond);
    const PolyhedraLinkingKey key(0, 1, LatticeTranslation(0, 0, 1));
    const std::vector<TranslatedAtomIndex> bridges{TranslatedAtomIndex(2, LatticeTranslation())};

    // Ten trials of a molecule of 3 atoms.
    const std::uint64_t work = BooleanCrystalStructure::getFeasibilityCheckWork(3, 10);
    structure.setFeasibilityCheckAllowance(work - 1);
    const std::string message = refusal([&] { structure.isLinkingFeasible(key, bridges); });
    EXPECT_NE(message.find("The linking of Ti4+ (atom 0; coordination numbers: covalent 0, ionic 6) and Ti4+ "
                           "(atom 1; coordination numbers: covalent 0, ionic 6) with 1 bridging atoms needs a "
                           "feasibility check of " +
                           std::to_string(work) + " pair steps"),
              std::string::npos)
        << message;
    structure.setFeasibilityCheckAllowance(work);
    EXPECT_EQ(refusal([&] { structure.isLinkingFeasible(key, bridges); }), "");
    EXPECT_EQ(structure.getFeasibilityCheckAllowance(), 0u);
}

TEST_F(FeasibilityCheckAllowanceTest, UnsetAllowanceIsUnlimited) {
    EXPECT_EQ(BooleanCrystalStructure().getFeasibilityCheckAllowance(), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
