// Key texts, order and hashes of lattice translations, translated atom indices and linking keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_set>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/LatticeTranslation.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/PolyhedraLinkingKey.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"
#include "System/Fnv1aHash.hpp"

namespace {

using RavidurirazoDozeridOvireravu::StructureModel::LatticeTranslation;
using RavidurirazoDozeridOvireravu::StructureModel::PolyhedraLinkingKey;
using RavidurirazoDozeridOvireravu::StructureModel::PolyhedraLinkingKeyHash;
using RavidurirazoDozeridOvireravu::StructureModel::TranslatedAtomIndex;
using RavidurirazoDozeridOvireravu::StructureModel::TranslatedAtomIndexHash;

// A key text is the index, an underscore, then the three components in decimal, each followed by a
// comma, the last one included. A change to this layout changes the hashes as well, so text and
// hash are pinned side by side.
TEST(LatticeTranslationTest, KeyTextsAndFnv1aHashes) {
    // Hash values: 64-bit FNV-1a of the texts, computed outside this code.
    struct Case {
        TranslatedAtomIndex value;
        const char* text;
        // The values need a 64-bit std::size_t; with a narrower one the braces of the cases below
        // would not compile.
        std::size_t hash;
    };
    const Case cases[] = {
        {{5, {-1, 0, 1}}, "5_-1,0,1,", 17509377742138810820ull},
        {{0, {0, 0, 0}}, "0_0,0,0,", 2403392879546358212ull},
        {{65535, {-32768, 32767, 0}}, "65535_-32768,32767,0,", 8191177937839282708ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.toString(), c.text);
        EXPECT_EQ(TranslatedAtomIndexHash()(c.value), c.hash) << c.text;
    }
    const PolyhedraLinkingKey key(2, 3, LatticeTranslation(0, -1, 1));
    // A linking key puts both indices before the translation, each closed by its own underscore.
    EXPECT_EQ(key.toString(), "2_3_0,-1,1,");
    EXPECT_EQ(PolyhedraLinkingKeyHash()(key), 13164016907344868883ull);
}

TEST(LatticeTranslationTest, HashesAreThoseOfTheKeyTextsAtEveryDigitCount) {
    // The hashers feed digits without building the text: every length and sign of a component must give the
    // hash of the text itself.
    using System::Fnv1aHash;
    // Both sides of each power of ten up to 10000, plus the two ends of the 16-bit range.
    const std::uint16_t indices[] = {0, 1, 9, 10, 42, 99, 100, 999, 1000, 9999, 10000, 65535};
    // -32768 matters most here: its magnitude 32768 does not fit in 16 signed bits.
    const std::int16_t components[] = {-32768, -32767, -10000, -9999, -1000, -999, -100, -99,  -10,  -9,    -1,
                                       0,      1,      9,      10,    99,    100,  999,  1000, 9999, 10000, 32767};
    for (const std::uint16_t index : indices) {
        for (const std::int16_t u : components) {
            for (const std::int16_t w : {std::int16_t{-7}, std::int16_t{0}, std::int16_t{12}}) {
                // The second component takes the opposite sign of u and other digits. The negation
                // runs in int, so u = -32768 gives 32768 / 3 = 10922, which fits the cast.
                const TranslatedAtomIndex value(index, LatticeTranslation(u, static_cast<std::int16_t>(-u / 3), w));
                ASSERT_EQ(TranslatedAtomIndexHash()(value), Fnv1aHash::compute(value.toString())) << value.toString();
                // Halving keeps the two indices different for all but index 0, so a hasher that
                // mixed them up would show.
                const PolyhedraLinkingKey key(static_cast<std::uint16_t>(index / 2), index, value.translation);
                ASSERT_EQ(PolyhedraLinkingKeyHash()(key), Fnv1aHash::compute(key.toString())) << key.toString();
            }
        }
    }
}

TEST(LatticeTranslationTest, OrderIsLexicographicAndSigned) {
    // Later components are chosen to mislead: {0, -1, 9} must precede {0, 0, -1} because -1 < 0
    // decides before the 9 is looked at.
    std::vector<LatticeTranslation> translations = {{0, 0, 1}, {-1, 5, 5}, {0, -1, 9}, {0, 0, -1}, {1, -9, -9}};
    std::sort(translations.begin(), translations.end());
    const std::vector<LatticeTranslation> expected = {{-1, 5, 5}, {0, -1, 9}, {0, 0, -1}, {0, 0, 1}, {1, -9, -9}};
    EXPECT_EQ(translations, expected);

    // Index first, then translation.
    EXPECT_LT(TranslatedAtomIndex(1, {5, 5, 5}), TranslatedAtomIndex(2, {-5, 0, 0}));
    EXPECT_LT(TranslatedAtomIndex(2, {-5, 0, 0}), TranslatedAtomIndex(2, {0, 0, -1}));
    EXPECT_EQ(-LatticeTranslation(1, -2, 0), LatticeTranslation(-1, 2, 0));
    EXPECT_EQ(LatticeTranslation(1, 2, 3) - LatticeTranslation(0, 3, -1), LatticeTranslation(1, -1, 4));
}

// The counting sort of bridges must give what a stable sort by key gives, with negative and multi-digit
// translations, centres beyond 64 and many equal keys.
TEST(LatticeTranslationTest, BridgesSortLikeAStableSortByKey) {
    using RavidurirazoDozeridOvireravu::StructureModel::PolyhedraLinkingBridge;
    using RavidurirazoDozeridOvireravu::StructureModel::sortBridgesByKey;
    // The fixed seed repeats the same bridges on each run with a given build; another standard
    // library may draw others, which is harmless because the expectation is sorted from the same
    // bridges.
    std::mt19937 engine(5);
    const auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine); };
    // Both buffers outlive the calls, so each sort starts with what the one before left in them,
    // including a size of 0 right after 401.
    std::vector<PolyhedraLinkingBridge> scratch;
    std::vector<std::uint32_t> counts;
    // The last spread is wider than the counted one.
    for (const int centres : {1, 3, 70}) {
        for (const int size : {0, 1, 2, 17, 400, 401}) {
            std::vector<PolyhedraLinkingBridge> bridges;
            for (int k = 0; k < size; ++k) {
                const auto a = static_cast<std::uint16_t>(draw(0, centres - 1));
                // Drawing from a upwards keeps a <= b. With a == b the translation may still be
                // zero or negative, so not every key here is canonical.
                const auto b = static_cast<std::uint16_t>(draw(a, centres - 1));
                // Size 401 doubles as the switch for the wide spread. With spread 1 and a single
                // centre there are only 5 * 25 * 3 = 375 keys, so 400 bridges must repeat some.
                const int spread = size == 401 ? 3000 : 1;
                const LatticeTranslation t(static_cast<std::int16_t>(draw(-2, 2)),
                                           static_cast<std::int16_t>(draw(-12, 12)),
                                           static_cast<std::int16_t>(draw(-spread, spread)));
                // The bridge records the position found, so that the order of equal keys shows.
                bridges.emplace_back(PolyhedraLinkingKey(a, b, t),
                                     TranslatedAtomIndex(static_cast<std::uint16_t>(k), {}));
            }
            std::vector<PolyhedraLinkingBridge> expected = bridges;
            // Only the key is compared, so bridges with equal keys stay in the order of k.
            std::stable_sort(expected.begin(), expected.end(),
                             [](const auto& l, const auto& r) { return l.first < r.first; });
            sortBridgesByKey(bridges, scratch, counts);
            // Whole bridges are compared, so a sort that swapped two equal keys would fail here.
            EXPECT_EQ(bridges, expected) << centres << " centres, " << size << " bridges";
        }
    }
}

// Seen from its other end, a link has swapped indices and a negated translation. The lower index
// goes first whatever the translation; between equal indices the sign of the translation decides.
TEST(LatticeTranslationTest, LinkingKeysAreCanonicalOnlyInOneDirection) {
    EXPECT_TRUE(PolyhedraLinkingKey(1, 2, {-1, 0, 0}).isCanonical());
    EXPECT_FALSE(PolyhedraLinkingKey(2, 1, {1, 0, 0}).isCanonical());
    EXPECT_TRUE(PolyhedraLinkingKey(3, 3, {0, 0, 1}).isCanonical());
    EXPECT_FALSE(PolyhedraLinkingKey(3, 3, {0, 0, -1}).isCanonical());
    // This key is its own reverse, an atom linked to itself in the same cell, and is canonical in
    // neither direction.
    EXPECT_FALSE(PolyhedraLinkingKey(3, 3, {0, 0, 0}).isCanonical());

    std::unordered_set<TranslatedAtomIndex, TranslatedAtomIndexHash> set;
    set.insert({4, {1, 0, 0}});
    set.insert({4, {1, 0, 0}});
    set.insert({4, {-1, 0, 0}});
    // The repeated value is dropped, while the opposite translation of the same index stays a
    // separate member.
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
