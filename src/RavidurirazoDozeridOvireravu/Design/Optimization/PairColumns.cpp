// The crystal optimiser's pair columns and their walks.
#include "RavidurirazoDozeridOvireravu/Design/Optimization/PairColumns.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "System/ProcessorFeatures.hpp"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// Guards the AVX-512 kernels, which need GNU-style target attributes and x86-64 intrinsics. Where
// it is undefined, widestPairWalk answers plain and the walks below keep their plain branches
// alone.
#define TAVRIN_PAIR_WALK_WIDE 1
#endif

namespace RavidurirazoDozeridOvireravu::Design::Optimization {

// Makes room for n pairs and empties the set. Since resize keeps old values, entries at or beyond
// count mean nothing. With n = 10 the columns get 18 entries, so a register stored at index 10
// still ends inside them, at 17.
void PairColumns::reset(std::size_t n) {
    // A wide walk stores eight lanes at the end of the pairs chosen so far.
    n += 8;
    i.resize(n);
    j.resize(n);
    translation.resize(n);
    u.resize(n);
    v.resize(n);
    w.resize(n);
    lower.resize(n);
    upper.resize(n);
    count = 0;
    cellCount = 0;
}

// The records get no spare entries because the plain walk writes them one by one, at an index that
// never passes the pair being read. The separate columns take whole-register stores and need the
// eight extra. The wide flag is left alone here; the walk that fills the exertions sets it.
void Exertions::reset(std::size_t n) {
    records.resize(n);
    n += 8;
    x.resize(n);
    y.resize(n);
    z.resize(n);
    squared.resize(n);
    constant.resize(n);
    i.resize(n);
    j.resize(n);
    count = 0;
}

// The base call pads its own copy of n, so these three columns hold exactly n entries. The wide
// walk must therefore read them through masked loads; an unmasked load at the last pairs would run
// past their end.
void CandidateColumns::reset(std::size_t n) {
    PairColumns::reset(n);
    reach.resize(n);
    always.resize(n);
    translationLength.resize(n);
}

// The answer is a preference and not a promise: markExertions and selectNearPairs still take the
// plain walk when the step has more atoms than the wide one can hold.
PairWalk widestPairWalk() noexcept {
#if defined(TAVRIN_PAIR_WALK_WIDE)
    if (System::hasAvx512()) {
        return PairWalk::wide;
    }
#endif
    return PairWalk::plain;
}

namespace {

// The vector from atom i to atom j, or to j's translated image, with its squared length. The walks
// compare that square directly with lower, upper and reach, so those columns hold squared
// distances and no root is taken here.
struct Separation {
    double x, y, z, squared;
};

// (r_j + shift) − r_i, or r_j − r_i within the cell, and (x² + y²) + z².
template <bool shifted>
inline Separation separationAt(const double* __restrict positions, const double* __restrict shifts, std::int32_t i,
                               std::int32_t j, std::int32_t translation) noexcept {
    const double* ri = positions + 3 * static_cast<std::size_t>(i);
    const double* rj = positions + 3 * static_cast<std::size_t>(j);
    double x, y, z;
    if constexpr (shifted) {
        const double* shift = shifts + 3 * static_cast<std::size_t>(translation);
        // The shift joins r_j before r_i is subtracted, the same grouping as in wideSeparationOf.
        // Regrouping the terms can change the rounding, and with it the last bits of the
        // separation.
        x = (rj[0] + shift[0]) - ri[0];
        y = (rj[1] + shift[1]) - ri[1];
        z = (rj[2] + shift[2]) - ri[2];
    } else {
        (void)shifts;
        (void)translation;
        x = rj[0] - ri[0];
        y = rj[1] - ri[1];
        z = rj[2] - ri[2];
    }
    return {x, y, z, x * x + y * y + z * z};
}

// The columns a plain walk reads, as local pointers that the stores of its records cannot alias.
struct PlainColumns {
    const std::int32_t* __restrict i;
    const std::int32_t* __restrict j;
    const std::int32_t* __restrict translation;
    const double* __restrict lower;
    const double* __restrict upper;
    const double* __restrict positions;
    const double* __restrict shifts;
    Exertion* __restrict records;
    double repulsive;
    double attractive;

    // Borrows the vectors' storage, so none of them may be resized while this object lives. The
    // records must already have room for the pairs to be walked.
    PlainColumns(const PairColumns& pairs, const StepGeometry& step, Exertions& out) noexcept
        : i(pairs.i.data()),
          j(pairs.j.data()),
          translation(pairs.translation.data()),
          lower(pairs.lower.data()),
          upper(pairs.upper.data()),
          positions(step.positions),
          shifts(step.shifts),
          records(out.records.data()),
          repulsive(step.repulsive),
          attractive(step.attractive) {}

    template <bool shifted>
    Separation separation(std::size_t k) const noexcept {
        return separationAt<shifted>(positions, shifts, i[k], j[k], translation[k]);
    }
    // Writes the pair at k as an exertion at n and returns n, plus one when it exerts.
    std::size_t mark(std::size_t k, const Separation& d, std::size_t n) const noexcept {
        // Both comparisons are strict, so a pair exactly on a bound does not exert. With lower 4
        // and upper 9, a square of 3.9 pushes, 4 and 9 do nothing, and 9.1 pulls. A NaN square
        // fails both tests.
        const bool push = d.squared < lower[k];
        const bool pull = d.squared > upper[k];
        // Written without a branch, whether or not the pair exerts. If it does not, n stays put
        // and the next pair overwrites the record; a leftover one lies at the final count, where
        // exertForces does not look.
        records[n] = {d.x, d.y, d.z, d.squared, push ? repulsive : attractive, i[k], j[k]};
        return n + static_cast<std::size_t>(push || pull);
    }
};

// Marks the pairs in [begin, end), starting at record n, and returns the next free index, so a
// second range can carry on where the first stopped. The records keep the order of the pairs.
template <bool shifted>
std::size_t markPlain(const PairColumns& pairs, std::size_t begin, std::size_t end, const StepGeometry& step,
                      Exertions& out, std::size_t n) noexcept {
    const PlainColumns columns(pairs, step, out);
    for (std::size_t k = begin; k < end; ++k) {
        n = columns.mark(k, columns.separation<shifted>(k), n);
    }
    return n;
}

// Running totals handed from the within-cell range to the translated one: pairs copied to the near
// columns, exertions written, and the greatest translation length among candidates left out.
struct Selection {
    std::size_t chosen = 0;
    std::size_t marked = 0;
    double largestTranslation = 0.0;
};

// Filters the candidates and marks the chosen ones in a single pass, so each separation is
// computed once. A chosen pair goes to the near columns and is then tested against its bounds; a
// translated pair left out only raises the largest length.
template <bool shifted>
void selectPlain(const CandidateColumns& candidates, std::size_t begin, std::size_t end, const StepGeometry& step,
                 PairColumns& near, Exertions& out, Selection& selection) noexcept {
    const PlainColumns columns(candidates, step, out);
    const std::uint64_t* __restrict always = candidates.always.data();
    const double* __restrict reach = candidates.reach.data();
    const double* __restrict length = candidates.translationLength.data();
    std::size_t marked = selection.marked;
    double largest = selection.largestTranslation;
    for (std::size_t k = begin; k < end; ++k) {
        const Separation d = columns.separation<shifted>(k);
        // A nonzero always entry keeps the pair at whatever distance; otherwise its square must
        // lie strictly below reach.
        if (always[k] != 0 || d.squared < reach[k]) {
            near.set(selection.chosen++, candidates, k);
            marked = columns.mark(k, d, marked);
        } else if constexpr (shifted) {
            largest = std::max(largest, length[k]);
        }
    }
    selection.marked = marked;
    selection.largestTranslation = largest;
}

#if defined(TAVRIN_PAIR_WALK_WIDE)

// Enables the instructions for single functions, so the rest of the file needs no AVX-512 build
// flags. Running such a function on a processor without them faults, hence the check in
// widestPairWalk.
#define TAVRIN_WIDE __attribute__((target("avx512f,avx512vl")))

// The step as the wide walk holds it: the atoms' coordinates in two registers each (atoms 0-7, 8-15) and
// the lattice's entries in every lane.
struct WideStep {
    __m512d x[2], y[2], z[2];
    __m512d lattice[9];
};

TAVRIN_WIDE inline WideStep wideStepOf(const StepGeometry& step) noexcept {
    // Room for sixteen atoms, so callers must compare atomCount with wideWalkAtoms first. Unused
    // slots stay zero, and the 64-byte alignment is required by the aligned loads below.
    alignas(64) double x[16] = {}, y[16] = {}, z[16] = {};
    for (std::size_t a = 0; a < step.atomCount; ++a) {
        x[a] = step.positions[3 * a];
        y[a] = step.positions[3 * a + 1];
        z[a] = step.positions[3 * a + 2];
    }
    WideStep wide;
    for (int half = 0; half < 2; ++half) {
        wide.x[half] = _mm512_load_pd(x + 8 * half);
        wide.y[half] = _mm512_load_pd(y + 8 * half);
        wide.z[half] = _mm512_load_pd(z + 8 * half);
    }
    for (int e = 0; e < 9; ++e) {
        wide.lattice[e] = _mm512_set1_pd(step.lattice[e]);
    }
    return wide;
}

// Eight pairs' separations, lane by lane the plain walk's operations; lanes outside `lanes` read pair 0's
// atoms and a zero translation.
struct WideSeparation {
    __m512d x, y, z, squared;
};

// Component c of u·a + v·b + w·c, formed as the optimiser forms its shifts.
TAVRIN_WIDE inline __m512d shiftComponent(const __m512d& u, const __m512d& v, const __m512d& w, const __m512d* lattice,
                                          int c) noexcept {
    // The lattice is stored as three rows of three, so component c takes entries c, 3 + c and 6 +
    // c: for c = 1 these are 1, 4 and 7. The sum runs left to right to keep the rounding fixed.
    return _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(u, lattice[c]), _mm512_mul_pd(v, lattice[3 + c])),
                         _mm512_mul_pd(w, lattice[6 + c]));
}

template <bool shifted>
TAVRIN_WIDE inline WideSeparation wideSeparationOf(const PairColumns& pairs, std::size_t k, __mmask8 lanes,
                                                   const WideStep& step) noexcept {
    // (The zero-masked forms: the plain ones leave a source undefined.)
    const __m512i i = _mm512_maskz_cvtepi32_epi64(lanes, _mm256_maskz_loadu_epi32(lanes, pairs.i.data() + k));
    const __m512i j = _mm512_maskz_cvtepi32_epi64(lanes, _mm256_maskz_loadu_epi32(lanes, pairs.j.data() + k));
    // A table lookup across two registers: the low three bits of the index pick the lane and the
    // fourth picks the register. Atom 11 is lane 3 of the second one. This replaces a gather from
    // memory and is why the atoms are limited to sixteen.
    __m512d xj = _mm512_permutex2var_pd(step.x[0], j, step.x[1]);
    __m512d yj = _mm512_permutex2var_pd(step.y[0], j, step.y[1]);
    __m512d zj = _mm512_permutex2var_pd(step.z[0], j, step.z[1]);
    if constexpr (shifted) {
        // The shift is rebuilt from the pair's u, v and w and the lattice, whereas the plain walk
        // looks it up in step.shifts by translation index. The two sources must agree for both
        // walks to choose the same pairs.
        const __m512d u = _mm512_maskz_loadu_pd(lanes, pairs.u.data() + k);
        const __m512d v = _mm512_maskz_loadu_pd(lanes, pairs.v.data() + k);
        const __m512d w = _mm512_maskz_loadu_pd(lanes, pairs.w.data() + k);
        xj = _mm512_add_pd(xj, shiftComponent(u, v, w, step.lattice, 0));
        yj = _mm512_add_pd(yj, shiftComponent(u, v, w, step.lattice, 1));
        zj = _mm512_add_pd(zj, shiftComponent(u, v, w, step.lattice, 2));
    }
    const __m512d x = _mm512_sub_pd(xj, _mm512_permutex2var_pd(step.x[0], i, step.x[1]));
    const __m512d y = _mm512_sub_pd(yj, _mm512_permutex2var_pd(step.y[0], i, step.y[1]));
    const __m512d z = _mm512_sub_pd(zj, _mm512_permutex2var_pd(step.z[0], i, step.z[1]));
    const __m512d squared = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(x, x), _mm512_mul_pd(y, y)), _mm512_mul_pd(z, z));
    return {x, y, z, squared};
}

// The lanes pushed apart and those that exert at all.
TAVRIN_WIDE inline void exertingLanes(const PairColumns& pairs, std::size_t k, __mmask8 lanes, const __m512d& squared,
                                      __mmask8& exerting, __mmask8& pushed) noexcept {
    // The ordered comparisons are false for NaN, as the plain < and > are. Lanes outside the mask
    // come out clear in both results, so a short last block cannot mark pairs that do not exist.
    pushed = _mm512_mask_cmp_pd_mask(lanes, squared, _mm512_maskz_loadu_pd(lanes, pairs.lower.data() + k), _CMP_LT_OQ);
    const __mmask8 pulled =
        _mm512_mask_cmp_pd_mask(lanes, squared, _mm512_maskz_loadu_pd(lanes, pairs.upper.data() + k), _CMP_GT_OQ);
    exerting = static_cast<__mmask8>(pushed | pulled);
}

// Appends the chosen lanes of one column at `at`.
TAVRIN_WIDE inline void appendLanes(std::vector<std::int32_t>& to, std::size_t at,
                                    const std::vector<std::int32_t>& from, std::size_t k, __mmask8 chosen) noexcept {
    // Reads and writes whole registers, relying on the spare entries of both columns. Compression
    // packs the chosen lanes to the front in order: with bits 0, 2 and 5 set, those values land at
    // at, at + 1 and at + 2, and the zeros behind them are overwritten by the next append.
    const __m256i values = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from.data() + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to.data() + at), _mm256_maskz_compress_epi32(chosen, values));
}

TAVRIN_WIDE inline void appendLanes(std::vector<double>& to, std::size_t at, const __m512d& values,
                                    __mmask8 chosen) noexcept {
    _mm512_storeu_pd(to.data() + at, _mm512_maskz_compress_pd(chosen, values));
}

// The load is unmasked, so this form suits only columns with the eight spare entries, not reach,
// always or translationLength.
TAVRIN_WIDE inline void appendLanes(std::vector<double>& to, std::size_t at, const std::vector<double>& from,
                                    std::size_t k, __mmask8 chosen) noexcept {
    appendLanes(to, at, _mm512_loadu_pd(from.data() + k), chosen);
}

// Appends the lanes of `exerting` (bit l for the pair at k + l) as exertions, pushed where `pushed` is set.
TAVRIN_WIDE inline std::size_t writeExertions(const PairColumns& pairs, std::size_t k, const WideSeparation& d,
                                              __mmask8 exerting, __mmask8 pushed, const StepGeometry& step,
                                              Exertions& out, std::size_t n) noexcept {
    appendLanes(out.x, n, d.x, exerting);
    appendLanes(out.y, n, d.y, exerting);
    appendLanes(out.z, n, d.z, exerting);
    appendLanes(out.squared, n, d.squared, exerting);
    // Lanes that are not pushed get the attractive constant, including those that do not exert;
    // the compression then drops the latter.
    appendLanes(out.constant, n,
                _mm512_mask_blend_pd(pushed, _mm512_set1_pd(step.attractive), _mm512_set1_pd(step.repulsive)),
                exerting);
    appendLanes(out.i, n, pairs.i, k, exerting);
    appendLanes(out.j, n, pairs.j, k, exerting);
    return n + static_cast<std::size_t>(__builtin_popcount(exerting));
}

// Needs k no greater than end, since the unsigned difference would otherwise wrap and give a full
// mask. With three pairs left it yields (1 << 3) - 1 = 7, the lowest three lanes.
inline __mmask8 lanesFrom(std::size_t k, std::size_t end) noexcept {
    return end - k >= 8 ? __mmask8{0xFF} : static_cast<__mmask8>((1U << (end - k)) - 1U);
}

// Blocks are taken in order and compression keeps the order of lanes, so the exertions line up as
// in markPlain. As n never exceeds k, each store of eight stays within columns reset for the
// pairs' count.
template <bool shifted>
TAVRIN_WIDE std::size_t markWide(const PairColumns& pairs, std::size_t begin, std::size_t end, const WideStep& wide,
                                 const StepGeometry& step, Exertions& out, std::size_t n) noexcept {
    for (std::size_t k = begin; k < end; k += 8) {
        const __mmask8 lanes = lanesFrom(k, end);
        const WideSeparation d = wideSeparationOf<shifted>(pairs, k, lanes, wide);
        __mmask8 exerting, pushed;
        exertingLanes(pairs, k, lanes, d.squared, exerting, pushed);
        if (exerting != 0) {
            n = writeExertions(pairs, k, d, exerting, pushed, step, out, n);
        }
    }
    return n;
}

template <bool shifted>
TAVRIN_WIDE void selectWide(const CandidateColumns& candidates, std::size_t begin, std::size_t end,
                            const WideStep& wide, const StepGeometry& step, PairColumns& near, Exertions& out,
                            Selection& selection) noexcept {
    __m512d largest = _mm512_set1_pd(selection.largestTranslation);
    for (std::size_t k = begin; k < end; k += 8) {
        const __mmask8 lanes = lanesFrom(k, end);
        const WideSeparation d = wideSeparationOf<shifted>(candidates, k, lanes, wide);
        // These loads are masked because their columns have no spare entries; lanes past the end
        // are neither read nor chosen.
        const __m512i always = _mm512_maskz_loadu_epi64(lanes, candidates.always.data() + k);
        const __mmask8 chosen = static_cast<__mmask8>(
            _mm512_mask_test_epi64_mask(lanes, always, always) |
            _mm512_mask_cmp_pd_mask(lanes, d.squared, _mm512_maskz_loadu_pd(lanes, candidates.reach.data() + k),
                                    _CMP_LT_OQ));
        if constexpr (shifted) {
            // Masking with lanes keeps the absent pairs of a short block from counting as left
            // out. This update has to come before the early continue, because a block with nothing
            // chosen still contributes its lengths.
            const __mmask8 leftOut = static_cast<__mmask8>(lanes & ~chosen);
            largest = _mm512_mask_max_pd(largest, leftOut, largest,
                                         _mm512_maskz_loadu_pd(leftOut, candidates.translationLength.data() + k));
        }
        if (chosen == 0) {
            continue;
        }
        // The columns hold eight lanes beyond every pair, so whole registers are read and written.
        const std::size_t at = selection.chosen;
        appendLanes(near.i, at, candidates.i, k, chosen);
        appendLanes(near.j, at, candidates.j, k, chosen);
        appendLanes(near.translation, at, candidates.translation, k, chosen);
        appendLanes(near.u, at, candidates.u, k, chosen);
        appendLanes(near.v, at, candidates.v, k, chosen);
        appendLanes(near.w, at, candidates.w, k, chosen);
        appendLanes(near.lower, at, candidates.lower, k, chosen);
        appendLanes(near.upper, at, candidates.upper, k, chosen);
        // Advanced only after the columns are stored, as they must share one start index for a
        // pair's entries to stay together.
        selection.chosen += static_cast<std::size_t>(__builtin_popcount(chosen));
        __mmask8 exerting, pushed;
        // Passing chosen as the lane mask stops a rejected pair from exerting. The bounds are read
        // from the candidates at k, since compression has moved the pairs to other positions in
        // near.
        exertingLanes(candidates, k, chosen, d.squared, exerting, pushed);
        if (exerting != 0) {
            selection.marked = writeExertions(candidates, k, d, exerting, pushed, step, out, selection.marked);
        }
    }
    // Each lane carried its own running maximum, so the eight are reduced to one here. They all
    // began from the incoming value, which therefore acts as a floor.
    alignas(64) double lanesLargest[8];
    _mm512_store_pd(lanesLargest, largest);
    for (const double length : lanesLargest) {
        selection.largestTranslation = std::max(selection.largestTranslation, length);
    }
}

// Eight exertions' forces and cell strains at a time; their sums in the exertions' order.
// The columns of the 8 × 8 matrix with rows r: columns[l][e] = r[e][l].
TAVRIN_WIDE inline void transpose(const __m512d* r, __m512d* columns) noexcept {
    // Three rounds of shuffles. The first interleaves neighbouring rows, so u[2p] holds the even
    // elements of rows 2p and 2p + 1 and u[2p + 1] the odd ones; the second gathers four rows, the
    // third joins the two groups of four.
    __m512d u[8], v[8];
    for (int p = 0; p < 4; ++p) {
        u[2 * p] = _mm512_maskz_unpacklo_pd(0xFF, r[2 * p], r[2 * p + 1]);
        u[2 * p + 1] = _mm512_maskz_unpackhi_pd(0xFF, r[2 * p], r[2 * p + 1]);
    }
    // (The zero-masked forms: the plain ones leave a source undefined.) v[4h + q] holds rows 4h..4h+3 at elements q
    // (low half) and q + 4 (high half).
    const __m512i evenPairs = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
    const __m512i oddPairs = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
    for (int h = 0; h < 2; ++h) {
        const __m512d* w = u + 4 * h;
        v[4 * h] = _mm512_permutex2var_pd(w[0], evenPairs, w[2]);
        v[4 * h + 1] = _mm512_permutex2var_pd(w[1], evenPairs, w[3]);
        v[4 * h + 2] = _mm512_permutex2var_pd(w[0], oddPairs, w[2]);
        v[4 * h + 3] = _mm512_permutex2var_pd(w[1], oddPairs, w[3]);
    }
    const __m512i lowHalves = _mm512_setr_epi64(0, 1, 2, 3, 8, 9, 10, 11);
    const __m512i highHalves = _mm512_setr_epi64(4, 5, 6, 7, 12, 13, 14, 15);
    for (int q = 0; q < 4; ++q) {
        columns[q] = _mm512_permutex2var_pd(v[q], lowHalves, v[4 + q]);
        columns[q + 4] = _mm512_permutex2var_pd(v[q], highHalves, v[4 + q]);
    }
}

// Eight exertions' forces and cell strains at a time; their sums in the exertions' order (the first eight
// gradient entries summed in one register, entry by entry).
TAVRIN_WIDE void exertWide(const Exertions& exertions, ForceSink& sink) noexcept {
    __m512d gradient = _mm512_loadu_pd(sink.gradient);
    double lastGradient = sink.gradient[8];
    __m512d inverse[9];
    for (int e = 0; e < 9; ++e) {
        inverse[e] = _mm512_set1_pd(sink.inverse[e]);
    }
    const __m512d zero = _mm512_setzero_pd();
    alignas(64) double force[3][8];
    alignas(64) double lastStrain[8];
    for (std::size_t k = 0; k < exertions.count; k += 8) {
        const __mmask8 lanes = lanesFrom(k, exertions.count);
        const __m512d d[3] = {_mm512_maskz_loadu_pd(lanes, exertions.x.data() + k),
                              _mm512_maskz_loadu_pd(lanes, exertions.y.data() + k),
                              _mm512_maskz_loadu_pd(lanes, exertions.z.data() + k)};
        const __m512d squared = _mm512_maskz_loadu_pd(lanes, exertions.squared.data() + k);
        const __m512d constant = _mm512_maskz_loadu_pd(lanes, exertions.constant.data() + k);
        // Where the square is zero the division below has no usable result, so this mask keeps
        // scale out of the force and puts the bare constant along x instead. Otherwise the force
        // is the constant along the unit vector: d = (3, 4, 0) with constant 10 gives scale 2 and
        // force (6, 8, 0).
        const __mmask8 apart = _mm512_cmp_pd_mask(squared, zero, _CMP_GT_OQ);
        const __m512d scale = _mm512_div_pd(constant, _mm512_maskz_sqrt_pd(0xFF, squared));
        const __m512d f[3] = {_mm512_mask_mul_pd(constant, apart, d[0], scale), _mm512_maskz_mul_pd(apart, d[1], scale),
                              _mm512_maskz_mul_pd(apart, d[2], scale)};
        __m512d strain[9];
        for (int m = 0; m < 3; ++m) {
            _mm512_store_pd(force[m], f[m]);
            // Component m of the separation times the inverse matrix; multiplied by force
            // component n, it gives strain entry 3m + n.
            __m512d fractional = zero;
            for (int c = 0; c < 3; ++c) {
                fractional = _mm512_add_pd(fractional, _mm512_mul_pd(d[c], inverse[3 * c + m]));
            }
            for (int n = 0; n < 3; ++n) {
                strain[3 * m + n] = _mm512_mul_pd(fractional, f[n]);
            }
        }
        __m512d strainOf[8];
        // Turns eight entry registers, each spanning the exertions, into one register per exertion
        // holding its first eight strain entries. The ninth does not fit and travels through
        // lastStrain.
        transpose(strain, strainOf);
        _mm512_store_pd(lastStrain, strain[8]);
        const std::size_t width = std::min<std::size_t>(8, exertions.count - k);
        // Applied one exertion at a time because floating-point sums depend on their order, and
        // because two lanes of a block may name the same atom, whose updates must accumulate.
        for (std::size_t l = 0; l < width; ++l) {
            const std::int32_t i = exertions.i[k + l];
            const std::int32_t j = exertions.j[k + l];
            // A pair of an atom with its own image would add and subtract the same force, so the
            // atom is skipped. Its strain still counts towards the gradient.
            if (i != j) {
                double* forceI = sink.atoms[i].force.data();
                double* forceJ = sink.atoms[j].force.data();
                for (int c = 0; c < 3; ++c) forceI[c] += force[c][l];
                for (int c = 0; c < 3; ++c) forceJ[c] -= force[c][l];
            }
            gradient = _mm512_sub_pd(gradient, strainOf[l]);
            lastGradient -= lastStrain[l];
        }
    }
    _mm512_storeu_pd(sink.gradient, gradient);
    sink.gradient[8] = lastGradient;
}

#endif

}  // namespace

// Expects the within-cell pairs first, with cellCount marking where the translated ones begin, and
// out already reset for at least pairs.count. The second range continues at the index the first
// returned.
void markExertions(PairWalk walk, const PairColumns& pairs, const StepGeometry& step, Exertions& out) {
#if defined(TAVRIN_PAIR_WALK_WIDE)
    if (walk == PairWalk::wide && step.atomCount <= wideWalkAtoms) {
        const WideStep wide = wideStepOf(step);
        const std::size_t n = markWide<false>(pairs, 0, pairs.cellCount, wide, step, out, 0);
        out.count = markWide<true>(pairs, pairs.cellCount, pairs.count, wide, step, out, n);
        // Records which storage was filled: the separate columns here, the records in the plain
        // branch. exertForces picks its reader by this flag, so a wrong value would make it read
        // stale entries.
        out.wide = true;
        return;
    }
#endif
    const std::size_t n = markPlain<false>(pairs, 0, pairs.cellCount, step, out, 0);
    out.count = markPlain<true>(pairs, pairs.cellCount, pairs.count, step, out, n);
    out.wide = false;
}

// Near and out must be reset beforehand for as many pairs as there are candidates, since all of
// them may be chosen. largestTranslation is read as well as written: it can only grow, so the
// caller decides where it starts.
void selectNearPairs(PairWalk walk, const CandidateColumns& candidates, const StepGeometry& step, PairColumns& near,
                     Exertions& out, double& largestTranslation) {
    Selection selection;
    selection.largestTranslation = largestTranslation;
#if defined(TAVRIN_PAIR_WALK_WIDE)
    if (walk == PairWalk::wide && step.atomCount <= wideWalkAtoms) {
        const WideStep wide = wideStepOf(step);
        selectWide<false>(candidates, 0, candidates.cellCount, wide, step, near, out, selection);
        // Taken between the two ranges, when just the within-cell pairs have been appended. This
        // gives near the same split that markExertions relies on when it walks it later.
        near.cellCount = selection.chosen;
        selectWide<true>(candidates, candidates.cellCount, candidates.count, wide, step, near, out, selection);
        out.wide = true;
    } else
#endif
    {
        selectPlain<false>(candidates, 0, candidates.cellCount, step, near, out, selection);
        near.cellCount = selection.chosen;
        selectPlain<true>(candidates, candidates.cellCount, candidates.count, step, near, out, selection);
        out.wide = false;
    }
    near.count = selection.chosen;
    out.count = selection.marked;
    largestTranslation = selection.largestTranslation;
}

// Adds to what the sink already holds, both forces and gradient, so clearing them is up to the
// caller. The choice of kernel follows the layout of the exertions, not a fresh look at the
// processor.
void exertForces(const Exertions& exertions, ForceSink& sink) {
#if defined(TAVRIN_PAIR_WALK_WIDE)
    if (exertions.wide) {
        exertWide(exertions, sink);
        return;
    }
#endif
    // Held as locals, so that the writes of the atoms' forces cannot alias them.
    double gradient[9];
    double inverse[9];
    std::copy_n(sink.gradient, 9, gradient);
    std::copy_n(sink.inverse, 9, inverse);
    for (std::size_t k = 0; k < exertions.count; ++k) {
        const Exertion& e = exertions.records[k];
        // The last test tells exertPair whether the two atoms differ; for an atom and its own
        // image both force pointers are the same.
        exertPair(e.x, e.y, e.z, e.squared, e.constant, sink.atoms[e.i].force.data(), sink.atoms[e.j].force.data(),
                  e.i != e.j, inverse, gradient);
    }
    std::copy_n(gradient, 9, sink.gradient);
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Optimization
