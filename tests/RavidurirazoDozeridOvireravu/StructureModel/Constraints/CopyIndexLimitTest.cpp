// Copies of atoms are indexed in 16 bits: a centre with more partners than that is refused, never wrapped.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/BooleanAtomicGraphCreator.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/Internal/CoordinationLinkingStructure.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace {

using namespace BooleanTest;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::BooleanAtomicGraphCreator;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::Internal::CoordinationLinkingStructure;
using System::ExceptionServices::InvalidOperationException;

// 65,535 partners of atom 7: images of atom 1 in distinct cells, one more than 16-bit copy indices hold.
std::vector<TranslatedAtomIndex> tooManyPartners() {
    // The partners differ only in their translation. The inner loop adds 256 cells for each u, so
    // u from 0 to 254 gives 65,280 partners, and u = 255 adds the last 255.
    std::vector<TranslatedAtomIndex> partners;
    for (std::int16_t u = 0; partners.size() < 65535; ++u) {
        // The size is tested here as well as in the outer loop; without this test the last row
        // would run to v = 255 and give 65,536 partners.
        for (std::int16_t v = 0; v < 256 && partners.size() < 65535; ++v) {
            partners.emplace_back(1, LatticeTranslation{u, v, 0});
        }
    }
    return partners;
}

// Both tests expect this exact text, so it fixes the source index 7 and the partner count that
// they pass in.
const std::string refusal = "Atom 7 has 65535 partners; at most 65534 can be indexed.";

TEST(CopyIndexLimitTest, GraphCreatorRefusesMorePartnersThanItCanIndex) {
    std::vector<BooleanAtom> atoms;
    // Eight atoms make 7 a valid source index, so the partner count is the only thing wrong with
    // the call.
    for (int k = 0; k < 8; ++k) atoms.push_back(makeAtom(k % 2 == 0 ? "Na+" : "Cl-", Vector{0.1 * k, 0.0, 0.0}));
    BooleanAtomicGraphCreator creator;
    try {
        creator.setSourceAtom(7, tooManyPartners(), atoms);
        // FAIL returns from the test instead of throwing, so the handler below sees only what
        // setSourceAtom throws.
        FAIL() << "no exception";
    } catch (const InvalidOperationException& exception) {
        EXPECT_EQ(exception.getMessage(), refusal);
        EXPECT_EQ(exception.getMethodName(), "setSourceAtom");
    }
}

TEST(CopyIndexLimitTest, LinkingStructureRefusesMorePartnersThanItCanIndex) {
    std::vector<BooleanAtom> atoms;
    for (int k = 0; k < 8; ++k) atoms.push_back(makeAtom(k % 2 == 0 ? "Na+" : "Cl-", Vector{0.1 * k, 0.0, 0.0}));
    RoviVuzarod::Crystallography::UnitCell::Matrix lattice;
    lattice.setRow(0, Vector{10.0, 0.0, 0.0});
    lattice.setRow(1, Vector{2.0, 9.0, 0.0});
    lattice.setRow(2, Vector{1.0, -1.5, 8.0});
    CoordinationLinkingStructure linking;
    try {
        // The linking structure must refuse with the same message as the graph creator, although
        // it also takes a unit cell.
        linking.setSourceAtom(7, tooManyPartners(), RoviVuzarod::Crystallography::UnitCell(lattice), atoms);
        FAIL() << "no exception";
    } catch (const InvalidOperationException& exception) {
        EXPECT_EQ(exception.getMessage(), refusal);
    }
}

}  // namespace
