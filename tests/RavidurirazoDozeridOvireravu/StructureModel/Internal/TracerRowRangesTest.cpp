// The AVX2 row ranges of the direct tracer against the plain loop, bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/TracerRowRanges.hpp"
#include "System/ProcessorFeatures.hpp"

namespace {

using RavidurirazoDozeridOvireravu::StructureModel::Internal::computeRowRanges;
using RavidurirazoDozeridOvireravu::StructureModel::Internal::computeRowRangesAvx2;
using RavidurirazoDozeridOvireravu::StructureModel::Internal::TracerLine;

// A line of rows a = (4, 0, 0), b = (0, 5, 0), c = (0, 0, 2), where every value is exact.
TracerLine rightAngledLine(double dx, double dy, double dz, double squaredCutoff, double u) {
    TracerLine line;
    line.rows[0][0] = 4.0;
    line.rows[1][1] = 5.0;
    line.rows[2][2] = 2.0;
    line.thirdSquared = 4.0;
    line.inverseThirdSquared = 0.25;
    line.difference[0] = dx;
    line.difference[1] = dy;
    line.difference[2] = dz;
    line.widenedSquaredCutoff = squaredCutoff;
    line.u = u;
    line.lowerW = -6;
    line.upperW = 6;
    return line;
}

// Runs both paths over count rows from firstV; returns the plain ranges after comparing the wide ones.
std::vector<std::int32_t> compareRanges(const TracerLine& line, std::int32_t firstV, std::int32_t count) {
    const auto room = static_cast<std::size_t>(count) + 3;
    std::vector<std::int32_t> first(room, 99);
    std::vector<std::int32_t> last(room, 99);
    std::vector<std::int32_t> wideFirst(room, 99);
    std::vector<std::int32_t> wideLast(room, 99);
    computeRowRanges(line, firstV, count, first.data(), last.data());
    computeRowRangesAvx2(line, firstV, count, wideFirst.data(), wideLast.data());
    const auto bytes = static_cast<std::size_t>(count) * sizeof(std::int32_t);
    EXPECT_EQ(std::memcmp(first.data(), wideFirst.data(), bytes), 0);
    EXPECT_EQ(std::memcmp(last.data(), wideLast.data(), bytes), 0);
    std::vector<std::int32_t> ranges;
    for (std::int32_t n = 0; n < count; ++n) {
        ranges.push_back(first[static_cast<std::size_t>(n)]);
        ranges.push_back(last[static_cast<std::size_t>(n)]);
    }
    return ranges;
}

// Right-angled rows, whose ranges are known: the row v meets the sphere of radius R about the atom where
// (2w + dz)² < R² - (4u + dx)² - (5v + dy)². Ends exactly on an integer, a half-width of zero, rows that miss,
// rows clamped to the box on either side, and a count that leaves the last group of four part full.
TEST(TracerRowRangesTest, WidePathGivesThePlainRangesOnKnownRows) {
    if (!System::hasAvx2()) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    struct Case {
        double dx, dy, dz, squaredCutoff, u;
        std::int32_t firstV, count;
        std::vector<std::int32_t> expected;  // first and last w of each row
    };
    const std::vector<Case> cases = {
        // Row v = 0 only: (2w)² <= 16 gives w in [-2, 2]; rows v = ±1 leave 16 - 25 < 0 and are empty.
        {0.0, 0.0, 0.0, 16.0, 0.0, -1, 3, {1, 0, -2, 2, 1, 0}},
        // Centre w = -0.5 and half-width 0: the row holds no integer.
        {0.0, 0.0, 1.0, 0.0, 0.0, 0, 1, {0, -1}},
        // Centre w = -1, half-width 0: exactly w = -1.
        {0.0, 0.0, 2.0, 0.0, 0.0, 0, 1, {-1, -1}},
        // Rows v = -5 ... 0 under R² = 400: v = -5 misses, v = -4 touches at w = 0, the others span the box.
        {0.0, 0.0, 0.0, 400.0, 0.0, -5, 6, {1, 0, 0, 0, -6, 6, -6, 6, -6, 6, -6, 6}},
        // Offsets that put the sphere beside the box: centre w = 10, half-width 3, all above upper = 6.
        {0.0, 0.0, -20.0, 36.0, 0.0, 0, 1, {7, 6}},
        // Centre w = -10 and half-width 3: all below lower = -6.
        {0.0, 0.0, 20.0, 36.0, 0.0, 0, 1, {-6, -7}},
        // u shifts the rows by 4: (4 + dx)² = 0 with dx = -4, so u = 1 is the row through the atom.
        {-4.0, 0.0, 0.0, 64.0, 1.0, 0, 1, {-4, 4}},
        // Not a number: an empty row.
        {std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0, 16.0, 0.0, 0, 2, {1, 0, 1, 0}},
        // An infinite cut-off: the box.
        {0.0, 0.0, 0.0, std::numeric_limits<double>::infinity(), 0.0, 0, 5, {-6, 6, -6, 6, -6, 6, -6, 6, -6, 6}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        EXPECT_EQ(compareRanges(rightAngledLine(c.dx, c.dy, c.dz, c.squaredCutoff, c.u), c.firstV, c.count), c.expected)
            << "case " << k;
    }
}

// Skewed lattices, offsets and cut-offs at random, with boxes narrower and wider than the sphere.
TEST(TracerRowRangesTest, WidePathGivesThePlainRangesOnSkewedCells) {
    if (!System::hasAvx2()) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    std::mt19937 random(1217);
    std::uniform_real_distribution<double> component(-6.0, 6.0);
    std::uniform_real_distribution<double> radius(0.5, 30.0);
    std::uniform_int_distribution<std::int32_t> bound(0, 12);
    std::uniform_int_distribution<std::int32_t> rowCount(1, 23);
    std::size_t rows = 0;
    std::size_t nonEmpty = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        TracerLine line;
        for (auto& row : line.rows) {
            for (double& value : row) {
                value = component(random);
            }
        }
        line.rows[2][2] += 8.0;
        for (double& value : line.difference) {
            value = component(random);
        }
        line.thirdSquared = 0.0;
        for (const double value : line.rows[2]) {
            line.thirdSquared += value * value;
        }
        line.inverseThirdSquared = 1.0 / line.thirdSquared;
        const double cutoff = radius(random);
        line.widenedSquaredCutoff = cutoff * cutoff;
        line.u = bound(random) - 6;
        line.lowerW = -bound(random);
        line.upperW = bound(random);
        const std::int32_t count = rowCount(random);
        const std::vector<std::int32_t> ranges = compareRanges(line, -count / 2, count);
        for (std::size_t n = 0; n < ranges.size(); n += 2) {
            nonEmpty += ranges[n] <= ranges[n + 1] ? 1 : 0;
        }
        rows += static_cast<std::size_t>(count);
    }
    EXPECT_GT(nonEmpty, rows / 10);
    EXPECT_LT(nonEmpty, rows);
}

}  // namespace
