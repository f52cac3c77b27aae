// The ranges of w that the direct tracer tries along the rows (u, v) of one u: a plain loop and an AVX2 one.
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/TracerRowRanges.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

// Finds, for each lattice row of one u, the integers w whose points lie inside both the widened
// cut-off sphere and the box. Projecting the row's offset on the third lattice vector gives the w
// nearest the atom, and what the squared distance there leaves of the squared cut-off gives the
// half-width. The plain loop leaves rounding and clamping to clampRange; the AVX2 loop spells out
// the same choices as blends, so the two must change together.
void computeRowRanges(const TracerLine& line, std::int32_t firstV, std::int32_t count, std::int32_t* first,
                      std::int32_t* last) noexcept {
    const double(&rows)[3][3] = line.rows;
    for (std::int32_t n = 0; n < count; ++n) {
        const double v = firstV + n;
        double row[3];
        for (std::size_t c = 0; c < 3; ++c) {
            row[c] = line.difference[c] + (rows[0][c] * line.u + rows[1][c] * v);
        }
        double along = 0.0;
        double squared = 0.0;
        for (std::size_t c = 0; c < 3; ++c) {
            along += row[c] * rows[2][c];
        }
        for (std::size_t c = 0; c < 3; ++c) {
            squared += row[c] * row[c];
        }
        // Minimising |row + w·c|² over w gives w = -(row·c) / |c|², which need not be an integer.
        const double centre = -along * line.inverseThirdSquared;
        const double nearest = squared - centre * centre * line.thirdSquared;
        // With centre 2.5, squared half-width 2.25 and a box from -3 to 3, the interval 1.0 to 4.0
        // becomes first = 1, last = 3.
        clampRange(centre, (line.widenedSquaredCutoff - nearest) * line.inverseThirdSquared, line.lowerW, line.upperW,
                   first[n], last[n]);
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void computeRowRangesAvx2(const TracerLine& line, std::int32_t firstV,
                                                          std::int32_t count, std::int32_t* first,
                                                          std::int32_t* last) noexcept {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d signBit = _mm256_set1_pd(-0.0);
    const __m256d u = _mm256_set1_pd(line.u);
    const __m256d lower = _mm256_set1_pd(line.lowerW);
    const __m256d upper = _mm256_set1_pd(line.upperW);
    // A row wholly above the box gets first = upper + 1 and last = upper, one wholly below gets
    // first = lower and last = lower - 1; both read as empty.
    const __m256d belowLower = _mm256_set1_pd(static_cast<double>(line.lowerW) - 1.0);
    const __m256d aboveUpper = _mm256_set1_pd(static_cast<double>(line.upperW) + 1.0);
    const __m256d emptyFirst = _mm256_set1_pd(1.0);
    // Whole vectors are stored, so a count of 5 writes eight entries, the surplus ones for rows
    // past the last.
    for (std::int32_t n = 0; n < count; n += 4) {
        const __m256d v = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(firstV + n), _mm_setr_epi32(0, 1, 2, 3)));
        __m256d row[3];
        for (std::size_t c = 0; c < 3; ++c) {
            // Summed in the plain loop's grouping, since another order could round differently.
            const __m256d partial = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(line.rows[0][c]), u),
                                                  _mm256_mul_pd(_mm256_set1_pd(line.rows[1][c]), v));
            row[c] = _mm256_add_pd(_mm256_set1_pd(line.difference[c]), partial);
        }
        __m256d along = zero;
        __m256d squared = zero;
        for (std::size_t c = 0; c < 3; ++c) {
            along = _mm256_add_pd(along, _mm256_mul_pd(row[c], _mm256_set1_pd(line.rows[2][c])));
        }
        for (std::size_t c = 0; c < 3; ++c) {
            squared = _mm256_add_pd(squared, _mm256_mul_pd(row[c], row[c]));
        }
        const __m256d centre = _mm256_mul_pd(_mm256_xor_pd(along, signBit), _mm256_set1_pd(line.inverseThirdSquared));
        const __m256d nearest =
            _mm256_sub_pd(squared, _mm256_mul_pd(_mm256_mul_pd(centre, centre), _mm256_set1_pd(line.thirdSquared)));
        const __m256d squaredHalfWidth =
            _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(line.widenedSquaredCutoff), nearest),
                          _mm256_set1_pd(line.inverseThirdSquared));
        // False for NaN too, so those lanes end up empty like negative ones, whose NaN square
        // roots the final blends discard.
        const __m256d valid = _mm256_cmp_pd(squaredHalfWidth, zero, _CMP_GE_OQ);
        const __m256d halfWidth = _mm256_sqrt_pd(squaredHalfWidth);
        const __m256d from = _mm256_sub_pd(centre, halfWidth);
        const __m256d to = _mm256_add_pd(centre, halfWidth);
        const __m256d fromRounded = _mm256_round_pd(from, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
        const __m256d toRounded = _mm256_round_pd(to, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m256d firstInBox = _mm256_blendv_pd(fromRounded, aboveUpper, _mm256_cmp_pd(from, upper, _CMP_GT_OQ));
        const __m256d lastInBox = _mm256_blendv_pd(toRounded, belowLower, _mm256_cmp_pd(to, lower, _CMP_LT_OQ));
        // Where from is NaN the comparison fails and lower stays, as in clampRange.
        const __m256d firstOfRow = _mm256_blendv_pd(lower, firstInBox, _mm256_cmp_pd(from, lower, _CMP_GT_OQ));
        const __m256d lastOfRow = _mm256_blendv_pd(upper, lastInBox, _mm256_cmp_pd(to, upper, _CMP_LT_OQ));
        // The lanes already hold whole numbers, so truncation loses nothing; invalid lanes become
        // first = 1, last = 0.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + n),
                         _mm256_cvttpd_epi32(_mm256_blendv_pd(emptyFirst, firstOfRow, valid)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(last + n),
                         _mm256_cvttpd_epi32(_mm256_blendv_pd(zero, lastOfRow, valid)));
    }
}
#else
// Without x86 intrinsics the plain loop does the work and writes exactly count entries.
void computeRowRangesAvx2(const TracerLine& line, std::int32_t firstV, std::int32_t count, std::int32_t* first,
                          std::int32_t* last) noexcept {
    computeRowRanges(line, firstV, count, first, last);
}
#endif

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
