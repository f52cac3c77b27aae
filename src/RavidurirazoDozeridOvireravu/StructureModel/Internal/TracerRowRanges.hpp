// The ranges of w that the direct tracer tries along the rows (u, v) of one u: a plain loop and an AVX2 one.
#pragma once

#include <cmath>
#include <cstdint>

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

// Rounding down and up of a value within +-2^31, without a library call.
inline std::int32_t floorToInteger(double value) noexcept {
    const auto truncated = static_cast<std::int32_t>(value);
    return truncated - (value < truncated);
}
inline std::int32_t ceilToInteger(double value) noexcept {
    const auto truncated = static_cast<std::int32_t>(value);
    return truncated + (value > truncated);
}

// The integers n with lower <= n <= upper and centre - halfWidth <= n <= centre + halfWidth; empty
// (first > last) when the squared half-width is negative. A bound that is not a number excludes nothing.
inline void clampRange(double centre, double squaredHalfWidth, std::int32_t lower, std::int32_t upper,
                       std::int32_t& first, std::int32_t& last) noexcept {
    if (!(squaredHalfWidth >= 0.0)) {
        first = 1;
        last = 0;
        return;
    }
    const double halfWidth = std::sqrt(squaredHalfWidth);
    const double from = centre - halfWidth;
    const double to = centre + halfWidth;
    first = from > lower ? (from > upper ? upper + 1 : ceilToInteger(from)) : lower;
    last = to < upper ? (to < lower ? lower - 1 : floorToInteger(to)) : upper;
}

// One u of a pair's images: the lattice rows a, b, c, |c|² and its inverse, the pair's offset d (partner
// minus atom), the squared cut-off widened against rounding and the box's w bounds. The line of row
// (u, v) passes through d + u·a + v·b along c; its w range is that of clampRange about the point of the
// line nearest the atom, with the half-width of the widened sphere there.
struct TracerLine {
    double rows[3][3] = {};
    double thirdSquared = 0.0;
    double inverseThirdSquared = 0.0;
    double difference[3] = {};
    double widenedSquaredCutoff = 0.0;
    double u = 0.0;
    std::int32_t lowerW = 0;
    std::int32_t upperW = 0;
};

// The w range of the rows v = firstV ... firstV + count - 1 into first[n] and last[n].
void computeRowRanges(const TracerLine& line, std::int32_t firstV, std::int32_t count, std::int32_t* first,
                      std::int32_t* last) noexcept;
// The same four rows at a time with AVX2 (run only where System::hasAvx2()), each lane doing the plain
// loop's operations in its order: the same bits. first and last must have room for count rounded up to
// a multiple of four.
void computeRowRangesAvx2(const TracerLine& line, std::int32_t firstV, std::int32_t count, std::int32_t* first,
                          std::int32_t* last) noexcept;

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
