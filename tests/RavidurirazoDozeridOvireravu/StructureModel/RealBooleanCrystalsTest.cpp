// The real Boolean crystals of the test helper: textbook coordinations, bond lengths and relation invariants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/RealBooleanCrystals.hpp"

namespace {

using namespace BooleanTest;

// Checks the crystals of the helper in three passes: which partners each atom has, whether each
// bond is recorded from both ends, and how long the bonds are. Each test builds the crystals anew
// through allCrystals, and the first and last look up expected values under the crystal's name, so
// a new crystal also needs entries in their tables or the look-up throws. partnersOf joins bonds
// within the cell and bonds to translated images, so counts and lengths cover both.
struct Named {
    const char* name;
    BooleanCrystal crystal;
};

std::vector<Named> allCrystals() {
    // In the single rock salt cell a sodium meets the same chlorine on two opposite sides through
    // different translations; in the doubled cell these are two different atoms. Both must give
    // the same coordination and lengths.
    return {{"rock salt", makeRockSalt()},
            {"rock salt 2x2x2", makeRockSalt(2)},
            {"rutile", makeRutile()},
            {"perovskite", makePerovskite()}};
}

// Length in ångström from atom i to the image of partner p.
double bondLength(const BooleanCrystal& crystal, std::size_t i, const TranslatedAtomIndex& p) {
    // The translation counts whole cells, so read as a fractional position it converts to the
    // Cartesian shift from the partner to its image.
    const Vector shift{static_cast<double>(p.translation.u), static_cast<double>(p.translation.v),
                       static_cast<double>(p.translation.w)};
    const Vector d =
        crystal.atoms[p.index].position + crystal.cell.toCartesianPosition(shift) - crystal.atoms[i].position;
    return System::Units::bohrToAngstrom(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
}

std::vector<TranslatedAtomIndex> partnersOf(const BooleanAtom& atom) {
    std::vector<TranslatedAtomIndex> partners;
    // Bonds within the cell store only an index; the zero translation gives them the same form as
    // the others. One index may occur several times with different translations, each a bond of
    // its own.
    for (const std::uint16_t j : atom.ionicBonds) partners.emplace_back(j, LatticeTranslation());
    partners.insert(partners.end(), atom.translatedIonicBonds.begin(), atom.translatedIonicBonds.end());
    return partners;
}

TEST(RealBooleanCrystalsTest, EveryAtomHasItsTextbookCoordination) {
    // Per ion: partner count by partner ion.
    const std::map<std::string, std::map<std::string, std::map<std::string, int>>> expected{
        {"rock salt", {{"Na1+", {{"Cl1-", 6}}}, {"Cl1-", {{"Na1+", 6}}}}},
        {"rock salt 2x2x2", {{"Na1+", {{"Cl1-", 6}}}, {"Cl1-", {{"Na1+", 6}}}}},
        {"rutile", {{"Ti4+", {{"O2-", 6}}}, {"O2-", {{"Ti4+", 3}}}}},
        {"perovskite", {{"Sr2+", {{"O2-", 12}}}, {"Ti4+", {{"O2-", 6}}}, {"O2-", {{"Ti4+", 2}, {"Sr2+", 4}}}}},
    };
    const std::map<std::string, std::size_t> atomCounts{
        {"rock salt", 8}, {"rock salt 2x2x2", 64}, {"rutile", 6}, {"perovskite", 5}};
    for (const auto& [name, crystal] : allCrystals()) {
        SCOPED_TRACE(name);
        ASSERT_EQ(crystal.atoms.size(), atomCounts.at(name));
        for (std::size_t i = 0; i < crystal.atoms.size(); ++i) {
            const BooleanAtom& atom = crystal.atoms[i];
            std::map<std::string, int> counts;
            // A key seen for the first time starts at 0. The keys are what toString writes, "Na1+"
            // for an ion given as "Na+", so the table uses that spelling.
            for (const auto& p : partnersOf(atom)) ++counts[crystal.atoms[p.index].ion.toString()];
            // Comparing whole maps also catches a partner ion that is not expected at all.
            EXPECT_EQ(counts, expected.at(name).at(atom.ion.toString())) << "atom " << i;
            int total = 0;
            for (const auto& entry : counts) total += entry.second;
            // The number carried by the species has to agree too: for oxygen in perovskite 2 Ti +
            // 4 Sr = 6.
            EXPECT_EQ(total, atom.coordinationNumberConstraint.getIonicCoordinationNumber()) << "atom " << i;
        }
    }
}

TEST(RealBooleanCrystalsTest, RelationsAreRecordedOnBothAtoms) {
    for (const auto& [name, crystal] : allCrystals()) {
        SCOPED_TRACE(name);
        const auto& atoms = crystal.atoms;
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            const BooleanAtom& atom = atoms[i];
            const auto self = static_cast<std::uint16_t>(i);
            // The helper enters ionic bonds only, so the sets of the other relations stay empty.
            EXPECT_TRUE(atom.covalentBonds.empty() && atom.translatedCovalentBonds.empty());
            EXPECT_TRUE(atom.ionicRepulsions.empty() && atom.translatedIonicRepulsions.empty());
            EXPECT_FALSE(atom.ionicBonds.contains(self));
            for (const std::uint16_t j : atom.ionicBonds) {
                EXPECT_TRUE(atoms[j].ionicBonds.contains(self)) << i << " - " << j;
                // A negative product means one cation and one anion, for example 4 * -2 = -8.
                EXPECT_LT(atom.ion.getOxidationState().getValue() * atoms[j].ion.getOxidationState().getValue(), 0);
            }
            for (const TranslatedAtomIndex& p : atom.translatedIonicBonds) {
                // A partner in the same cell belongs in ionicBonds, so a zero translation would
                // mean a bond in the wrong set.
                EXPECT_FALSE(p.translation.isZero());
                // Seen from the partner, the image lies the opposite way: a bond to cell (-1, 0,
                // 0) is answered by one to cell (1, 0, 0).
                EXPECT_TRUE(atoms[p.index].translatedIonicBonds.contains(TranslatedAtomIndex(self, -p.translation)))
                    << i << " - " << p.toString();
                EXPECT_LT(atom.ion.getOxidationState().getValue() * atoms[p.index].ion.getOxidationState().getValue(),
                          0);
            }
        }
    }
}

// Every bond has the length of its first shell, which also places each atom where its cell puts it.
TEST(RealBooleanCrystalsTest, BondLengthsAreThoseOfTheRealCrystals) {
    const double x = 0.3048, a = 4.594, c = 2.959;
    // The bond from Ti at the origin to O at (x, x, 0). The other four run from the Ti at the cell
    // centre to oxygens offset by (0.5 - x) * a on two axes and c / 2 on the third.
    const double rutileApical = std::sqrt(2.0) * x * a;
    const double rutileEquatorial = std::sqrt(2.0 * std::pow((0.5 - x) * a, 2) + std::pow(c / 2.0, 2));
    // The lists must ascend, since the measured lengths are sorted before the comparison; the
    // equatorial 1.949 therefore stands before the apical 1.980.
    const std::map<std::string, std::map<std::string, std::vector<double>>> expected{
        {"rock salt", {{"Na1+", std::vector<double>(6, 2.82)}}},
        {"rock salt 2x2x2", {{"Na1+", std::vector<double>(6, 2.82)}}},
        {"rutile",
         {{"Ti4+",
           {rutileEquatorial, rutileEquatorial, rutileEquatorial, rutileEquatorial, rutileApical, rutileApical}}}},
        {"perovskite",
         {{"Ti4+", std::vector<double>(6, 3.905 / 2.0)}, {"Sr2+", std::vector<double>(12, 3.905 / std::sqrt(2.0))}}},
    };
    EXPECT_NEAR(rutileEquatorial, 1.949, 1e-3);
    EXPECT_NEAR(rutileApical, 1.980, 1e-3);
    for (const auto& [name, crystal] : allCrystals()) {
        SCOPED_TRACE(name);
        for (std::size_t i = 0; i < crystal.atoms.size(); ++i) {
            const auto found = expected.at(name).find(crystal.atoms[i].ion.toString());
            // Anions have no entry: every bond joins a cation and an anion, so its length is
            // already measured from the cation.
            if (found == expected.at(name).end()) continue;
            std::vector<double> lengths;
            for (const auto& p : partnersOf(crystal.atoms[i])) lengths.push_back(bondLength(crystal, i, p));
            std::sort(lengths.begin(), lengths.end());
            // Has to stop the test on a mismatch, because the loop below indexes the expected list
            // by the number of measured lengths.
            ASSERT_EQ(lengths.size(), found->second.size()) << "atom " << i;
            for (std::size_t k = 0; k < lengths.size(); ++k) EXPECT_NEAR(lengths[k], found->second[k], 1e-9);
        }
    }
}

}  // namespace
