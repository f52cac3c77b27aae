// The crystal optimiser's pair walks: the wide walks give the plain walks' near pairs, exertions and force sums
// bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Design/Optimization/PairColumns.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicAtom.hpp"

namespace {

using namespace RavidurirazoDozeridOvireravu::Design::Optimization;

constexpr double infinity = std::numeric_limits<double>::infinity();

// Random pairs over atoms in a sheared, non-cubic cell: bond pairs and pushed-only pairs, pairs of an atom with
// its own image, translations up to ±2, and some pairs whose separation lies exactly on a bound or on the
// reach (so a walk that compares with <= instead of < disagrees).
struct Fixture {
    std::vector<double> positions;
    std::vector<double> translations;
    std::vector<double> shifts;
    StepGeometry step;
    CandidateColumns candidates;

    Fixture(std::size_t atoms, std::size_t cellPairs, std::size_t imagePairs, unsigned seed) {
        std::mt19937 engine(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const double lattice[9] = {5.1, 0.0, 0.0, 1.3, 6.7, 0.0, -0.9, 1.7, 7.9};
        for (std::size_t a = 0; a < atoms; ++a) {
            const double f[3] = {unit(engine), unit(engine), unit(engine)};
            for (int c = 0; c < 3; ++c) {
                positions.push_back(f[0] * lattice[c] + f[1] * lattice[3 + c] + f[2] * lattice[6 + c]);
            }
        }
        std::uniform_int_distribution<int> atom(0, static_cast<int>(atoms) - 1);
        std::uniform_int_distribution<int> component(-2, 2);
        const std::size_t count = cellPairs + imagePairs;
        candidates.reset(count);
        candidates.cellCount = cellPairs;
        candidates.count = count;
        for (std::size_t k = 0; k < count; ++k) {
            const bool image = k >= cellPairs;
            candidates.i[k] = atom(engine);
            candidates.j[k] = image && k % 7 == 0 ? candidates.i[k] : atom(engine);
            if (image) {
                const double t[3] = {double(component(engine)), double(component(engine)), double(component(engine))};
                candidates.translation[k] = static_cast<std::int32_t>(translations.size() / 3);
                candidates.u[k] = t[0];
                candidates.v[k] = t[1];
                candidates.w[k] = t[2];
                for (int c = 0; c < 3; ++c) {
                    shifts.push_back(t[0] * lattice[c] + t[1] * lattice[3 + c] + t[2] * lattice[6 + c]);
                }
                translations.insert(translations.end(), t, t + 3);
            }
            const bool bond = k % 3 == 0;
            const double lower = 4.0 + 40.0 * unit(engine);
            candidates.lower[k] = lower;
            candidates.upper[k] = bond ? lower + 30.0 * unit(engine) : infinity;
            candidates.always[k] = bond ? ~std::uint64_t{0} : 0;
            candidates.reach[k] = lower + 60.0 * unit(engine);
            candidates.translationLength[k] = image ? 1.0 + unit(engine) : 0.0;
        }
        step.positions = positions.data();
        step.atomCount = atoms;
        std::memcpy(step.lattice, lattice, sizeof lattice);
        step.shifts = shifts.data();
        step.repulsive = 0.25;
        step.attractive = 0.125;
        putOnBounds();
    }

    // Puts every fifth pair's lower bound, upper bound or reach exactly on its squared separation.
    void putOnBounds() {
        PairColumns all;
        all.reset(candidates.count);
        for (std::size_t k = 0; k < candidates.count; ++k) {
            all.set(k, candidates, k);
            all.lower[k] = infinity;
        }
        all.count = candidates.count;
        all.cellCount = candidates.cellCount;
        Exertions out;
        out.reset(candidates.count);
        markExertions(PairWalk::plain, all, step, out);
        ASSERT_EQ(out.count, candidates.count);
        for (std::size_t k = 0; k < candidates.count; k += 5) {
            const double squared = out[k].squared;
            switch (k % 3) {
                case 0:
                    candidates.upper[k] = squared;
                    break;
                case 1:
                    candidates.lower[k] = squared;
                    break;
                default:
                    candidates.reach[k] = squared;
                    break;
            }
        }
    }
};

template <typename T>
void expectSameColumn(const std::vector<T>& plain, const std::vector<T>& wide, std::size_t count, const char* name) {
    EXPECT_EQ(0, std::memcmp(plain.data(), wide.data(), count * sizeof(T))) << name;
}

void expectSameExertions(const Exertions& plain, const Exertions& wide) {
    ASSERT_FALSE(plain.wide);
    ASSERT_TRUE(wide.wide);
    ASSERT_EQ(plain.count, wide.count);
    for (std::size_t k = 0; k < plain.count; ++k) {
        const Exertion a = plain[k];
        const Exertion b = wide[k];
        EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << "exertion " << k;
    }
}

// The forces of the exertions summed from the plain walk's records and from the wide walk's columns, with the
// same atoms and gradient to start from.
void expectSameForces(const Exertions& plain, const Exertions& wide, std::size_t atoms) {
    using RavidurirazoDozeridOvireravu::StructureModel::AlgebraicAtom;
    std::vector<AlgebraicAtom> plainAtoms(atoms), wideAtoms(atoms);
    for (std::size_t a = 0; a < atoms; ++a) {
        plainAtoms[a].force[0] = 0.1 * double(a);
        plainAtoms[a].force[2] = -0.3;
        wideAtoms[a] = plainAtoms[a];
    }
    ForceSink plainSink, wideSink;
    const double inverse[9] = {0.19, -0.03, 0.02, 0.0, 0.15, -0.04, 0.0, 0.0, 0.127};
    for (int e = 0; e < 9; ++e) {
        plainSink.inverse[e] = wideSink.inverse[e] = inverse[e];
        plainSink.gradient[e] = wideSink.gradient[e] = 0.5 - 0.1 * e;
    }
    plainSink.atoms = plainAtoms.data();
    wideSink.atoms = wideAtoms.data();
    exertForces(plain, plainSink);
    exertForces(wide, wideSink);
    EXPECT_EQ(0, std::memcmp(plainSink.gradient, wideSink.gradient, sizeof plainSink.gradient));
    EXPECT_NE(plainSink.gradient[4], 0.5 - 0.4);
    for (std::size_t a = 0; a < atoms; ++a) {
        EXPECT_EQ(0, std::memcmp(plainAtoms[a].force.data(), wideAtoms[a].force.data(), 3 * sizeof(double))) << a;
    }
}

class PairWalkTest : public ::testing::TestWithParam<std::size_t> {};

// Atom counts: a perovskite cell, a spinel cell, the wide walk's largest; pair counts that leave partial
// groups of eight in both segments.
TEST_P(PairWalkTest, WideWalkGivesThePlainWalksBits) {
    if (widestPairWalk() != PairWalk::wide) {
        GTEST_SKIP() << "the processor runs no wide walk";
    }
    const std::size_t atoms = GetParam();
    for (unsigned seed = 1; seed <= 20; ++seed) {
        Fixture fixture(atoms, 11 + seed % 9, 37 + 3 * seed, seed);
        const CandidateColumns& candidates = fixture.candidates;
        const std::size_t count = candidates.count;

        PairColumns nearPlain, nearWide;
        nearPlain.reset(count);
        nearWide.reset(count);
        Exertions plain, wide;
        plain.reset(count + 1);
        wide.reset(count);
        double largestPlain = 0.0, largestWide = 0.0;
        selectNearPairs(PairWalk::plain, candidates, fixture.step, nearPlain, plain, largestPlain);
        selectNearPairs(PairWalk::wide, candidates, fixture.step, nearWide, wide, largestWide);
        ASSERT_GT(plain.count, 0U) << "seed " << seed;
        ASSERT_LT(nearPlain.count, count);
        expectSameExertions(plain, wide);
        ASSERT_EQ(nearPlain.count, nearWide.count);
        EXPECT_EQ(nearPlain.cellCount, nearWide.cellCount);
        EXPECT_EQ(largestPlain, largestWide);
        EXPECT_GT(largestPlain, 0.0);
        expectSameColumn(nearPlain.i, nearWide.i, nearPlain.count, "i");
        expectSameColumn(nearPlain.j, nearWide.j, nearPlain.count, "j");
        expectSameColumn(nearPlain.translation, nearWide.translation, nearPlain.count, "translation");
        expectSameColumn(nearPlain.u, nearWide.u, nearPlain.count, "u");
        expectSameColumn(nearPlain.w, nearWide.w, nearPlain.count, "w");
        expectSameColumn(nearPlain.lower, nearWide.lower, nearPlain.count, "lower");
        expectSameColumn(nearPlain.upper, nearWide.upper, nearPlain.count, "upper");

        // The near pairs walked again, and all candidates as pairs; then the forces of their exertions, with
        // a pair of coincident atoms added.
        for (const PairColumns* pairs :
             {static_cast<const PairColumns*>(&nearPlain), static_cast<const PairColumns*>(&candidates)}) {
            markExertions(PairWalk::plain, *pairs, fixture.step, plain);
            markExertions(PairWalk::wide, *pairs, fixture.step, wide);
            expectSameExertions(plain, wide);
        }
        const std::size_t n = plain.count++;
        plain.records[n] = {0.0, 0.0, 0.0, 0.0, 0.25, 0, 1};
        const std::size_t m = wide.count++;
        wide.x[m] = wide.y[m] = wide.z[m] = wide.squared[m] = 0.0;
        wide.constant[m] = 0.25;
        wide.i[m] = 0;
        wide.j[m] = 1;
        expectSameForces(plain, wide, atoms);
    }
}

INSTANTIATE_TEST_SUITE_P(AtomCounts, PairWalkTest, ::testing::Values(std::size_t{5}, std::size_t{14}, std::size_t{16}));

// The plain walk's rules on a hand-made case: pushed below the lower bound, pulled above a bond's upper one,
// the bounds themselves and a pushed-only pair far out exert nothing; bond pairs are always chosen.
TEST(PairWalkRulesTest, PlainWalkPushesPullsAndChoosesByItsBounds) {
    const double positions[6] = {0.0, 0.0, 0.0, 3.0, 0.0, 0.0};
    StepGeometry step;
    step.positions = positions;
    step.atomCount = 2;
    step.repulsive = 2.0;
    step.attractive = 1.0;
    CandidateColumns candidates;
    candidates.reset(5);
    // |d|² = 9 for every pair; columns: lower, upper, always, reach.
    const double rows[5][4] = {{10.0, infinity, 0, 100.0},  // pushed
                               {4.0, 8.0, 1, 0.0},          // bond, pulled
                               {9.0, 9.0, 1, 0.0},          // bond on both bounds: nothing
                               {4.0, infinity, 0, 9.0},     // on its reach: left out
                               {4.0, infinity, 0, 9.5}};    // chosen, exerts nothing
    for (std::size_t k = 0; k < 5; ++k) {
        candidates.i[k] = 0;
        candidates.j[k] = 1;
        candidates.lower[k] = rows[k][0];
        candidates.upper[k] = rows[k][1];
        candidates.always[k] = rows[k][2] != 0 ? ~std::uint64_t{0} : 0;
        candidates.reach[k] = rows[k][3];
    }
    candidates.count = candidates.cellCount = 5;
    PairColumns near;
    near.reset(5);
    Exertions out;
    out.reset(5);
    double largest = 0.0;
    selectNearPairs(PairWalk::plain, candidates, step, near, out, largest);
    ASSERT_EQ(out.count, 2U);
    EXPECT_EQ(out[0].constant, 2.0);
    EXPECT_EQ(out[1].constant, 1.0);
    EXPECT_EQ(out[0].x, 3.0);
    EXPECT_EQ(out[0].squared, 9.0);
    ASSERT_EQ(near.count, 4U);
    EXPECT_EQ(near.lower[3], 4.0);
    EXPECT_EQ(near.cellCount, 4U);
}

}  // namespace
