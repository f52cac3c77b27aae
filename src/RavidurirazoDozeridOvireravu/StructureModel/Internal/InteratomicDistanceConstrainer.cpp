// Lowest layers of the Boolean structure: tracing of image pairs, distance constraints and bond pruning.
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/InteratomicDistanceConstrainer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <typeinfo>

#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/PeriodicNeighbourSearch.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/TracerRowRanges.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/RadiusSums.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/ProcessorFeatures.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::InvalidOperationException;
using VovaRudeduz::LinearAlgebra::dot;
using VovaRudeduz::LinearAlgebra::squaredNorm;

namespace {

// The difference of the two comparisons gives -1, 0 or 1 without a branch. largestTracerCutoffs
// adds 1 to it to get an array slot, so negative ions use slot 0, neutral atoms slot 1 and
// positive ions slot 2.
int signOf(const RoviVuzarod::Generic::IonicAtomicNumber& ion) noexcept {
    const std::int16_t value = ion.getOxidationState().getValue();
    return (value > 0) - (value < 0);
}

// Both atoms must give permission; one atom that refuses covalent bonds rules the pair out. The
// test is symmetric in a and b, which constrainInteratomicDistances relies on when it decides i
// with j and j with i separately.
bool allowCovalentBonds(const BooleanAtom& a, const BooleanAtom& b) noexcept {
    return a.coordinationNumberConstraint.allowsCovalentBonds() && b.coordinationNumberConstraint.allowsCovalentBonds();
}
bool allowIonicBonds(const BooleanAtom& a, const BooleanAtom& b) noexcept {
    return a.coordinationNumberConstraint.allowsIonicBonds() && b.coordinationNumberConstraint.allowsIonicBonds();
}

// lower² < d² < upper², lower = (1 - e)·Σmin, upper = (1 + e)·Σmax.
bool isWithinBondWindow(double squaredDistance, double errorRate, double minimumSum, double maximumSum) noexcept {
    // The bounds are squared so that callers need no square root. With an error rate of 0.1, a
    // minimum sum of 2.0 and a maximum sum of 3.0 the window is 1.8 to 3.3, so the squared
    // distance must lie between 3.24 and 10.89. Both ends are excluded, and a NaN distance fails.
    const double lower = (1.0 - errorRate) * minimumSum;
    const double upper = (1.0 + errorRate) * maximumSum;
    return squaredDistance > lower * lower && squaredDistance < upper * upper;
}

// Strict like isWithin below: a distance exactly at the bound is neither beyond nor within it, and
// a NaN distance gives false in both.
bool isBeyond(double squaredDistance, double bound) noexcept { return squaredDistance > bound * bound; }
bool isWithin(double squaredDistance, double bound) noexcept { return squaredDistance < bound * bound; }

// The cut-off of a pair for a cut-off ratio (T when tracing, C when constraining), by the list of the pair
// without a bond: ratio·x·Σimax for an ionic exclusion, ratio·x·Σcmax for a covalent one, ratio·Σrep for a
// repulsion, or ratio·max(Σrep, x·Σcmax) when both like-charged atoms allow covalent bonds.
double pairCutoff(ChargeClass charges, double ratio, double exclusiveRatio, const BooleanAtom& a,
                  const BooleanAtom& b) noexcept {
    // The exclusive ratio is held at one or more by its setter, so for a pair that may bond this
    // cut-off is not shorter than the plain bond cut-off, ratio·Σmax, that
    // constrainInteratomicDistances applies. That is what lets the bondable images appear in the
    // constrained list in the first place.
    switch (nonBondListOf(charges)) {
        case PairList::ionicExclusion:
            return ratio * exclusiveRatio * sumOfIonicMaxima(a, b);
        case PairList::ionicRepulsion:
            if (allowCovalentBonds(a, b)) {
                // The pair may end up bonded or repelling, so the longer of the two reaches
                // counts. With ratio 1.5, exclusive ratio 1.2, repulsion sum 3.0 and covalent sum
                // 2.0 the choice is max(3.0, 2.4), which gives a cut-off of 4.5.
                return ratio * std::max(sumOfRepulsionRadii(a, b), exclusiveRatio * sumOfCovalentMaxima(a, b));
            }
            return ratio * sumOfRepulsionRadii(a, b);
        default:
            break;
    }
    return ratio * exclusiveRatio * sumOfCovalentMaxima(a, b);
}

// The tracer's bounds of an atom's pair with one partner: squared cut-off and, per axis, the floors of the
// box of that cut-off around the atom.
struct PartnerBounds {
    // Meaningful only while boundsOwner names the current atom for this partner; collectPartners
    // refills the entry otherwise.
    double squaredCutoff = 0.0;
    double lower[3] = {0.0, 0.0, 0.0};
    double upper[3] = {0.0, 0.0, 0.0};
};

// A partner and translation as one integer that orders like the partner, then the translation.
std::uint64_t sortKey(std::uint16_t j, const LatticeTranslation& t) noexcept {
    // Adding 32768 maps the signed range -32768 to 32767 onto 0 to 65535, so that unsigned
    // comparison of the key keeps the signed order. The translation (-1, 0, 2) becomes 32767,
    // 32768, 32770; without the bias, -1 would sort after 2.
    const auto biased = [](std::int16_t c) { return static_cast<std::uint64_t>(static_cast<std::int32_t>(c) + 32768); };
    return (std::uint64_t{j} << 48) | (biased(t.u) << 32) | (biased(t.v) << 16) | biased(t.w);
}

// The inverse of sortKey. The key carries the partner and the translation but not the first atom,
// so the caller has to supply i.
AtomPairTranslation pairOfSortKey(std::uint16_t i, std::uint64_t key) noexcept {
    const auto component = [key](int shift) {
        // Masks out 16 bits and takes the bias off again in 32-bit arithmetic, so 32767 turns back
        // into -1 before the value is narrowed.
        return static_cast<std::int16_t>(static_cast<std::int32_t>((key >> shift) & 0xffffu) - 32768);
    };
    return AtomPairTranslation(i, static_cast<std::uint16_t>(key >> 48),
                               LatticeTranslation(component(32), component(16), component(0)));
}

// Bins of the tracer's search per largest cut-off along an axis.
constexpr double binsPerReach = 4.0;
// Up to this many atoms the tracer enumerates each pair's images directly instead of binning them.
constexpr std::size_t directTracingAtomCount = 128;

// The larger value; NaN when either is NaN.
double larger(double a, double b) noexcept { return std::isnan(a) || a > b ? a : b; }

// Nine significant digits keep the text short whatever the magnitude, and snprintf is given the
// buffer size, so it cannot write past the end. Infinite and NaN values are printed as words.
std::string formatLength(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Turns the status of a rejected box into a message. Callers come here only after finding the
// status not valid, since the function has no path that returns. The limits quoted in the texts
// are literals and are not read from TranslationBox, so a change of the limits there has to be
// repeated here.
[[noreturn]] void throwUnboundedBox(const std::type_info& thrower, const char* methodName, std::size_t atomIndex,
                                    double cutoff, const TranslationBox& box) {
    const std::string subject = "The translation box of atom " + std::to_string(atomIndex) + " for the cut-off " +
                                formatLength(cutoff) + " bohr";
    switch (box.status) {
        case TranslationBox::Status::notFinite:
            throw InvalidOperationException(thrower, methodName,
                                            subject +
                                                " is not finite: the cell matrix is singular or a position "
                                                "or a radius is not finite.");
        case TranslationBox::Status::componentOutOfRange:
            throw InvalidOperationException(thrower, methodName,
                                            subject +
                                                " reaches beyond 16383 cells along an axis: the cell is "
                                                "degenerate or far too small for the radii, or the atom lies "
                                                "far outside the cell.");
        // Any remaining status is reported as too many translations, with the count taken from the
        // box. A new status added to TranslationBox would get this text unless it receives its own
        // case.
        default:
            throw InvalidOperationException(
                thrower, methodName,
                subject + " holds " + std::to_string(static_cast<unsigned long long>(box.size)) +
                    " translations, more than 1000000: the cell is degenerate or far too small for the radii.");
    }
}

// The tracer's cut-offs: its two ratios, each atom's largest cut-off and the length of each column of the
// inverse lattice (the fractional reach of a unit length along that axis).
struct TracerCutoffs {
    // Both ratios are copied from the constrainer at the start of a trace, so the free functions
    // below need no access to the class.
    double tracerRatio = 0.0;
    double exclusiveRatio = 0.0;
    std::vector<double> largest;
    double columnLengths[3] = {0.0, 0.0, 0.0};

    // reach_k = R·|column k of the inverse|.
    void reachOf(double cutoff, double reach[3]) const noexcept {
        // Converts a length into a number of cells along each axis. For a rectangular cell with an
        // edge of 10 the column length is 0.1, so a cut-off of 25 reaches 2.5 cells along that
        // axis.
        for (std::size_t k = 0; k < 3; ++k) {
            reach[k] = cutoff * columnLengths[k];
        }
    }
};

// Each atom's largest cut-off is the largest pairCutoff (ratio T) of the atom with itself or with an atom of
// higher index, taken from the maxima of the later atoms' radii per charge sign (negative, neutral,
// positive) instead of pair by pair.
std::vector<double> largestTracerCutoffs(const std::vector<BooleanAtom>& atoms, double tracerRatio,
                                         double exclusiveRatio) {
    // Negative infinity marks a sign of which no later atom has been seen, and such slots are
    // skipped below. A NaN radius compares unequal to it, so it passes through larger into the
    // cut-off and is met by checkBoxes instead of being lost.
    constexpr double none = -std::numeric_limits<double>::infinity();
    double laterIonicMaximum[3] = {none, none, none};
    double laterCovalentMaximum[3] = {none, none, none};
    double laterCovalentMaximumAllowingBonds[3] = {none, none, none};
    double laterRepulsionRadius[3] = {none, none, none};
    std::vector<double> cutoffs(atoms.size());
    // Running from the last atom to the first means the maxima hold exactly the atoms of higher
    // index when atom a is reached. Each pair is thus counted at its lower-index atom, which is
    // the one it is traced from, and the cost is linear in the number of atoms.
    for (std::size_t a = atoms.size(); a-- > 0;) {
        const BooleanAtom& atom = atoms[a];
        const int sign = signOf(atom.ion);
        const double ionicMaximum = atom.ionicRadius.getMaximum();
        const double covalentMaximum = atom.covalentRadius.getMaximum();
        const double repulsionRadius = atom.ionicRepulsionRadius.get();
        const bool allowsCovalent = atom.coordinationNumberConstraint.allowsCovalentBonds();
        // The start value covers the atom's own images, which exist even in a structure of one
        // atom and have no later partner to represent them.
        double cutoff = pairCutoff(classifyCharges(atom.ion, atom.ion), tracerRatio, exclusiveRatio, atom, atom);
        if (sign != 0) {
            // For a positive ion the same slot is 2 and the opposite slot 0; for a negative ion it
            // is the other way round. Neutral atoms, slot 1, are reached separately below.
            const int same = sign + 1;
            const int opposite = -sign + 1;
            if (laterIonicMaximum[opposite] != none) {
                cutoff = larger(cutoff, tracerRatio * exclusiveRatio * (ionicMaximum + laterIonicMaximum[opposite]));
            }
            if (laterRepulsionRadius[same] != none) {
                cutoff = larger(cutoff, tracerRatio * (repulsionRadius + laterRepulsionRadius[same]));
            }
            // pairCutoff considers the covalent reach of like charges only when both atoms permit
            // covalent bonds, so this uses the separate maximum of permitting atoms. The grouping
            // of the product also copies pairCutoff, so that rounding does not make the largest
            // cut-off smaller than that of a pair it must cover.
            if (allowsCovalent && laterCovalentMaximumAllowingBonds[same] != none) {
                cutoff = larger(cutoff, tracerRatio * (exclusiveRatio *
                                                       (covalentMaximum + laterCovalentMaximumAllowingBonds[same])));
            }
            // A charged atom next to a neutral one falls under the covalent exclusion whatever the
            // permissions are, hence the maximum over all later neutral atoms.
            if (laterCovalentMaximum[1] != none) {
                cutoff = larger(cutoff, tracerRatio * exclusiveRatio * (covalentMaximum + laterCovalentMaximum[1]));
            }
        } else {
            // For a neutral atom a partner of any sign gives a covalent exclusion, so the three
            // slots are treated alike.
            for (int s = 0; s < 3; ++s) {
                if (laterCovalentMaximum[s] != none) {
                    cutoff = larger(cutoff, tracerRatio * exclusiveRatio * (covalentMaximum + laterCovalentMaximum[s]));
                }
            }
        }
        // The cut-off is stored before the atom joins the maxima below, which keeps those maxima
        // restricted to later atoms for the next step of the loop.
        cutoffs[a] = cutoff;
        const int slot = sign + 1;
        laterIonicMaximum[slot] = larger(laterIonicMaximum[slot], ionicMaximum);
        laterCovalentMaximum[slot] = larger(laterCovalentMaximum[slot], covalentMaximum);
        laterRepulsionRadius[slot] = larger(laterRepulsionRadius[slot], repulsionRadius);
        if (allowsCovalent) {
            laterCovalentMaximumAllowingBonds[slot] = larger(laterCovalentMaximumAllowingBonds[slot], covalentMaximum);
        }
    }
    return cutoffs;
}

// Throws unless the box of every atom's largest cut-off is valid.
void checkBoxes(const std::vector<BooleanAtom>& atoms, const InteratomicDistanceConstrainer::Matrix& inverseLattice,
                const TracerCutoffs& cutoffs, const std::type_info& thrower, const char* methodName) {
    // Both tracers depend on this check: they compute boxes again, from the same or smaller
    // cut-offs, and use them without looking at the status. It also bounds the translation
    // components, which are later narrowed to 16 bits.
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        double reach[3];
        cutoffs.reachOf(cutoffs.largest[a], reach);
        // Positions are row vectors, so multiplying by the inverse lattice from the right yields
        // fractional coordinates.
        const TranslationBox box = TranslationBox::compute(atoms[a].position * inverseLattice, reach);
        if (box.status != TranslationBox::Status::valid) {
            throwUnboundedBox(thrower, methodName, a, cutoffs.largest[a], box);
        }
    }
}

// Bins the atoms for the largest cut-off of all (every atom's box checked).
void binAtoms(PeriodicNeighbourSearch& search, const std::vector<BooleanAtom>& atoms,
              const InteratomicDistanceConstrainer::Matrix& lattice,
              const InteratomicDistanceConstrainer::Matrix& inverseLattice, const TracerCutoffs& cutoffs) {
    // Positions are passed in atom order, so the indices the search hands back can be used
    // directly as atom indices.
    std::vector<InteratomicDistanceConstrainer::Vector> positions(atoms.size());
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        positions[a] = atoms[a].position;
    }
    search.setAtoms(lattice, inverseLattice, positions);
    // max_element is dereferenced without a test, which needs at least one atom; trace returns
    // early for an empty structure.
    const double largestCutoff = *std::max_element(cutoffs.largest.begin(), cutoffs.largest.end());
    double largestReach[3];
    cutoffs.reachOf(largestCutoff, largestReach);
    search.bin(largestReach, binsPerReach);
}

// The sort keys of atom a's partners: every image within the pair's own cut-off and the box of that
// cut-off, each own image once (first non-zero component positive). A pair's bounds are computed once per
// partner and atom (boundsOwner names the atom they belong to).
void collectPartners(const PeriodicNeighbourSearch& search, const std::vector<BooleanAtom>& atoms, std::size_t a,
                     const TracerCutoffs& cutoffs, std::vector<PartnerBounds>& bounds,
                     std::vector<std::size_t>& boundsOwner, std::vector<std::uint64_t>& found,
                     std::vector<std::uint64_t>& ownImages) {
    // The search is run once with the atom's largest cut-off, and the callback then narrows each
    // hit to the cut-off of its own pair. Partners and own images go to separate lists because the
    // traced order places the own images after all pairs of different atoms.
    const BooleanAtom& atom = atoms[a];
    const InteratomicDistanceConstrainer::Vector& fractional = search.getFractional(a);
    double reach[3];
    cutoffs.reachOf(cutoffs.largest[a], reach);
    const TranslationBox box = TranslationBox::compute(fractional, reach);
    search.query(
        a, box, reach, cutoffs.largest[a] * cutoffs.largest[a],
        [&](std::uint32_t j, const LatticeTranslation& t, double squaredDistance) {
            // The home cell is dropped because constrainInteratomicDistances handles in-cell pairs
            // itself from the positions. For an atom's own images, t and -t describe the same
            // pair, so one half is kept: (0, 1, -2) stays, while (0, -1, 2) is dropped.
            if (t.isZero() || (j == a && (t.u < 0 || (t.u == 0 && (t.v < 0 || (t.v == 0 && t.w < 0)))))) {
                return;
            }
            PartnerBounds& pair = bounds[j];
            // A partner can appear with many translations, but its cut-off and box depend on the
            // atom pair alone. Comparing the owner avoids clearing the whole bounds array for each
            // new atom.
            if (boundsOwner[j] != a) {
                boundsOwner[j] = a;
                const double cutoff = pairCutoff(classifyCharges(atom.ion, atoms[j].ion), cutoffs.tracerRatio,
                                                 cutoffs.exclusiveRatio, atom, atoms[j]);
                pair.squaredCutoff = cutoff * cutoff;
                double pairReach[3];
                cutoffs.reachOf(cutoff, pairReach);
                for (std::size_t k = 0; k < 3; ++k) {
                    // With a fractional coordinate of 0.3 and a reach of 1.5 the floors are -2 and
                    // 1, so translations from -2 to 1 are allowed along this axis.
                    pair.lower[k] = std::floor(fractional[k] - pairReach[k]);
                    pair.upper[k] = std::floor(fractional[k] + pairReach[k]);
                }
            }
            // Written as a negated comparison so that a NaN distance or cut-off rejects the image
            // too.
            if (!(squaredDistance < pair.squaredCutoff)) {
                return;
            }
            const double components[3] = {static_cast<double>(t.u), static_cast<double>(t.v), static_cast<double>(t.w)};
            // An image can lie inside the cut-off yet outside the box when an atom sits outside
            // the home cell. Testing the box keeps this search in step with the direct
            // enumeration, which visits only translations within the pair's box.
            for (std::size_t k = 0; k < 3; ++k) {
                if (components[k] < pair.lower[k] || components[k] > pair.upper[k]) {
                    return;
                }
            }
            (j == a ? ownImages : found).push_back(sortKey(static_cast<std::uint16_t>(j), t));
        },
        a);
}

// The traced pairs in their order: each atom's pairs with atoms of higher index (partner, then translation),
// atom by atom, then every atom's own images (atom, then translation).
void collectTracedPairs(const PeriodicNeighbourSearch& search, const std::vector<BooleanAtom>& atoms,
                        const TracerCutoffs& cutoffs, std::vector<AtomPairTranslation>& tracedPairs) {
    const std::size_t atomCount = atoms.size();
    // One entry per possible partner, shared by all atoms of the loop and reused through the owner
    // index.
    std::vector<PartnerBounds> bounds(atomCount);
    // The start value atomCount is an index no atom has, so the first look at any partner computes
    // its bounds.
    std::vector<std::size_t> boundsOwner(atomCount, atomCount);
    std::vector<std::uint64_t> found;
    std::vector<std::uint64_t> ownImages;
    for (std::size_t a = 0; a < atomCount; ++a) {
        // Own images of all atoms accumulate in one list. Remembering where this atom's part
        // begins lets it be sorted alone; as the atoms ascend and the atom index leads the key,
        // the whole list is then in order.
        const std::size_t ownStart = ownImages.size();
        found.clear();
        collectPartners(search, atoms, a, cutoffs, bounds, boundsOwner, found, ownImages);
        // The sort brings the images of one atom pair together with u, v and w ascending.
        // indexTracedRows recognises rows and runs by neighbouring pairs, and
        // updateConstrainedPairs searches u and stops at w on the strength of this order.
        std::sort(found.begin(), found.end());
        std::sort(ownImages.begin() + static_cast<std::ptrdiff_t>(ownStart), ownImages.end());
        for (const std::uint64_t key : found) {
            tracedPairs.push_back(pairOfSortKey(static_cast<std::uint16_t>(a), key));
        }
    }
    // For an own image the partner in the top 16 bits of the key is the atom itself, so it serves
    // as the first index as well.
    for (const std::uint64_t key : ownImages) {
        tracedPairs.push_back(pairOfSortKey(static_cast<std::uint16_t>(key >> 48), key));
    }
}

// The lattice seen along its rows for the direct enumeration of a pair's images: the rows a, b, c, and the
// parts of a and b perpendicular to c. Rows of (u, v) whose line along c cannot meet a pair's cut-off
// sphere are skipped, and along each row only the w that can lie inside it are tried; both ranges come
// from a sphere widened against rounding, and every candidate is then tested as by the binned search.
// When the cell is so skewed that the projections lose precision, the ranges are the pair's box.
struct DirectLattice {
    using Vector = InteratomicDistanceConstrainer::Vector;
    // Rows 0, 1 and 2 are the lattice vectors a, b and c.
    Vector rows[3];
    double thirdSquared = 0.0;
    Vector firstAcross;
    Vector secondAcross;
    double secondAcrossSquared = 0.0;
    double inverseThirdSquared = 0.0;
    double inverseSecondAcrossSquared = 0.0;
    bool pruned = false;

    // Prepares what is the same for every atom pair. The divisions assume a cell of non-zero
    // volume, which trace has checked before it gets here.
    DirectLattice(const InteratomicDistanceConstrainer::Matrix& lattice, const double columnLengths[3]) {
        for (std::size_t k = 0; k < 3; ++k) {
            rows[k] = lattice.getRow(k);
        }
        thirdSquared = dot(rows[2], rows[2]);
        // How many lengths of c the vector a extends along c; subtracting that multiple below
        // leaves the part of a perpendicular to c.
        const double firstAlong = dot(rows[0], rows[2]) / thirdSquared;
        const double secondAlong = dot(rows[1], rows[2]) / thirdSquared;
        firstAcross = rows[0] - rows[2] * firstAlong;
        secondAcross = rows[1] - rows[2] * secondAlong;
        secondAcrossSquared = dot(secondAcross, secondAcross);
        inverseThirdSquared = 1.0 / thirdSquared;
        inverseSecondAcrossSquared = 1.0 / secondAcrossSquared;
        // |c|·|column 2 of the inverse| is 1 / the sine of the angle of c with the plane of a and b.
        const double skew = std::sqrt(thirdSquared) * columnLengths[2];
        // Pruning is used when c is not nearly in the plane of a and b, and the part of b
        // perpendicular to c is longer than a thousandth of b. In a rectangular cell both the skew
        // and that fraction are 1. A NaN makes the comparisons fail, and the full box is then
        // used.
        pruned = std::isfinite(skew) && skew < 1.0e3 && secondAcrossSquared > 1.0e-6 * dot(rows[1], rows[1]);
    }
};

// The w ranges of the rows of one u, and whether they are computed four rows at a time.
struct RowRangeBuffers {
    // Set anew by each trace from the processor's features; it selects which of the two row range
    // functions appendPairImages calls.
    bool wide = false;
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> last;
};

// Appends (a, j, t) for every non-zero t of the pair's box, ascending, whose image of atom j lies within
// the cut-off of atom a; for j = a only the t whose first non-zero component is positive.
// Each (u, v) that gains pairs appends its row.
void appendPairImages(const DirectLattice& lattice, const std::vector<BooleanAtom>& atoms, std::size_t a, std::size_t j,
                      double cutoff, const std::int32_t lower[3], const std::int32_t upper[3], RowRangeBuffers& ranges,
                      std::vector<AtomPairTranslation>& tracedPairs, std::vector<TracedPairRow>& tracedRows) {
    // Walks the box in the order u, v, w, so the pairs come out sorted without a separate sort.
    // The ranges for v and w serve to save work, while the distance test in the innermost loop
    // alone decides which image is kept.
    const InteratomicDistanceConstrainer::Vector& from = atoms[a].position;
    const InteratomicDistanceConstrainer::Vector& to = atoms[j].position;
    const bool own = j == a;
    const double squaredCutoff = cutoff * cutoff;
    // The relative and the absolute part together keep rounding from cutting off an image near the
    // surface: a squared cut-off of 100 becomes 100.000101. Surplus candidates this admits fail
    // the exact test against squaredCutoff later.
    const double widened = squaredCutoff * (1.0 + 1.0e-6) + 1.0e-6;
    const DirectLattice::Vector(&rows)[3] = lattice.rows;
    const DirectLattice::Vector difference = to - from;
    const double differenceAlong = dot(difference, rows[2]) * lattice.inverseThirdSquared;
    // Collects the geometry of this atom pair in the form the row range functions take; u is
    // filled in for each step of the outer loop.
    TracerLine line;
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t c = 0; c < 3; ++c) {
            line.rows[k][c] = rows[k][c];
        }
        line.difference[k] = difference[k];
    }
    line.thirdSquared = lattice.thirdSquared;
    line.inverseThirdSquared = lattice.inverseThirdSquared;
    line.widenedSquaredCutoff = widened;
    line.lowerW = lower[2];
    line.upperW = upper[2];
    // An own image with negative u is the mirror of one with positive u, so the loop can start at
    // 0. Together with the limits on v and w below, this keeps exactly one of t and -t.
    const std::int32_t firstU = own ? std::max(lower[0], 0) : lower[0];
    for (std::int32_t u = firstU; u <= upper[0]; ++u) {
        const double fu = u;
        std::int32_t firstV = lower[1];
        std::int32_t lastV = upper[1];
        if (lattice.pruned) {
            // The rows' lines pass at |q + v·b'| from atom a (q, b' perpendicular to c).
            const DirectLattice::Vector across = (difference - rows[2] * differenceAlong) + lattice.firstAcross * fu;
            // The v at which the row's line passes closest to atom a, and next the squared
            // distance there. If b' has squared length 16, across·b' is -8 and |across|² is 20,
            // the centre is 0.5 and the nearest squared distance 16. A widened squared cut-off of
            // 80 then gives a squared half-width of 4, so v from -1 to 2 can reach.
            const double centre = -dot(across, lattice.secondAcross) * lattice.inverseSecondAcrossSquared;
            const double nearest = dot(across, across) - centre * centre * lattice.secondAcrossSquared;
            clampRange(centre, (widened - nearest) * lattice.inverseSecondAcrossSquared, lower[1], upper[1], firstV,
                       lastV);
        }
        // Within the plane u = 0 the sign of v decides between an own image and its mirror, so
        // negative v are left out.
        if (own && u == 0) {
            firstV = std::max(firstV, 0);
        }
        // No row of this u can reach the cut-off. Leaving here also keeps rowCount below from
        // being zero or negative.
        if (firstV > lastV) {
            continue;
        }
        const std::int32_t rowCount = lastV - firstV + 1;
        if (lattice.pruned) {
            // Room for whole groups of four rows.
            const auto room = static_cast<std::size_t>(rowCount) + 3;
            // The buffers grow and are not shrunk, so after the largest pair has been met no
            // further allocation takes place.
            if (ranges.first.size() < room) {
                ranges.first.resize(room);
                ranges.last.resize(room);
            }
            line.u = fu;
            (ranges.wide ? computeRowRangesAvx2 : computeRowRanges)(line, firstV, rowCount, ranges.first.data(),
                                                                    ranges.last.data());
        }
        for (std::int32_t n = 0; n < rowCount; ++n) {
            const std::int32_t v = firstV + n;
            const double fv = v;
            const DirectLattice::Vector partial = rows[0] * fu + rows[1] * fv;
            // The computed ranges are indexed from firstV, hence by n and not by v. Without
            // pruning the w range of the box applies to every row.
            std::int32_t firstW = lattice.pruned ? ranges.first[static_cast<std::size_t>(n)] : lower[2];
            const std::int32_t lastW = lattice.pruned ? ranges.last[static_cast<std::size_t>(n)] : upper[2];
            const bool zeroRow = u == 0 && v == 0;
            // On the row u = v = 0 an own image is decided by w, and starting at 1 drops both the
            // atom itself and the mirrored half.
            if (zeroRow && own) {
                firstW = std::max(firstW, 1);
            }
            const std::size_t rowBegin = tracedPairs.size();
            for (std::int32_t w = firstW; w <= lastW; ++w) {
                // For two different atoms this is the in-cell pair, which does not belong in the
                // list of translated pairs.
                if (zeroRow && w == 0) {
                    continue;
                }
                const double fw = w;
                // The arithmetic of PeriodicNeighbourSearch::imageOffset and squaredNorm.
                double squaredDistance = 0.0;
                for (std::size_t r = 0; r < 3; ++r) {
                    // The grouping matters: the partner's position plus the complete shift, then
                    // minus the first atom. Floating-point sums depend on their order, and
                    // updateConstrainedPairs uses the same one, so an image on the edge of a
                    // cut-off is judged alike in both.
                    const double d = (to[r] + (partial[r] + rows[2][r] * fw)) - from[r];
                    squaredDistance += d * d;
                }
                if (squaredDistance < squaredCutoff) {
                    tracedPairs.emplace_back(
                        static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(j),
                        LatticeTranslation(static_cast<std::int16_t>(u), static_cast<std::int16_t>(v),
                                           static_cast<std::int16_t>(w)));
                }
            }
            // Rows without a pair are not recorded, so each recorded row holds at least one pair.
            // A row stores just its beginning; its end is the beginning of the next, which is why
            // closeTracedRows must add a final entry.
            if (tracedPairs.size() != rowBegin) {
                tracedRows.push_back(
                    TracedPairRow{rowBegin, static_cast<std::int16_t>(u), static_cast<std::int16_t>(v)});
            }
        }
    }
}

// The traced pairs by direct enumeration, pair by pair, in their order, with their rows and the first row of
// each atom pair's run (neither closed). Kept out of line: inlined into the tracer, it slows the binned
// search's loop there by a tenth.
[[gnu::noinline]] void enumerateTracedPairs(const InteratomicDistanceConstrainer::Matrix& lattice,
                                            const InteratomicDistanceConstrainer::Matrix& inverseLattice,
                                            const std::vector<BooleanAtom>& atoms, const TracerCutoffs& cutoffs,
                                            std::vector<AtomPairTranslation>& tracedPairs,
                                            std::vector<TracedPairRow>& rows, std::vector<std::size_t>& runs) {
    const DirectLattice geometry(lattice, cutoffs.columnLengths);
    const std::size_t atomCount = atoms.size();
    // Kept by the thread from one trace to the next, so that it grows only now and then.
    thread_local RowRangeBuffers ranges;
    // Read on each call, since the buffers outlive the trace and are separate for each thread.
    ranges.wide = System::hasAvx2();
    const auto appendPair = [&](std::size_t a, std::size_t j,
                                const InteratomicDistanceConstrainer::Vector& fractional) {
        const double cutoff = pairCutoff(classifyCharges(atoms[a].ion, atoms[j].ion), cutoffs.tracerRatio,
                                         cutoffs.exclusiveRatio, atoms[a], atoms[j]);
        double reach[3];
        cutoffs.reachOf(cutoff, reach);
        // The status is not tested because checkBoxes has already accepted the box of a cut-off at
        // least as large for this atom.
        const TranslationBox box = TranslationBox::compute(fractional, reach);
        const std::size_t rowCount = rows.size();
        appendPairImages(geometry, atoms, a, j, cutoff, box.lower, box.upper, ranges, tracedPairs, rows);
        // An atom pair without any image in reach gets no run. updateConstrainedPairs reads the
        // first pair of a run without a test and therefore needs runs that are not empty.
        if (rows.size() != rowCount) {
            runs.push_back(rowCount);
        }
    };
    // Pairs of different atoms come first and own images after them, the same order as in
    // collectTracedPairs, so later steps need not know which tracer was used.
    for (std::size_t a = 0; a < atomCount; ++a) {
        const InteratomicDistanceConstrainer::Vector fractional = atoms[a].position * inverseLattice;
        for (std::size_t j = a + 1; j < atomCount; ++j) {
            appendPair(a, j, fractional);
        }
    }
    for (std::size_t a = 0; a < atomCount; ++a) {
        appendPair(a, a, atoms[a].position * inverseLattice);
    }
}

}  // namespace

void InteratomicDistanceConstrainer::setStructure(const RoviVuzarod::Crystallography::UnitCell& cell,
                                                  std::vector<BooleanAtom>&& newAtoms) {
    // The count is checked before the base class receives anything, so when this throws the
    // previous structure is still in place and the caller's vector has not been moved from.
    checkAtomCount(newAtoms.size(), "setStructure");
    InteratomicDistanceConstraintCommander::setStructure(cell, std::move(newAtoms));
}

void InteratomicDistanceConstrainer::setStructure(const RoviVuzarod::Crystallography::UnitCell& cell,
                                                  const std::vector<BooleanAtom>& newAtoms) {
    // As in the overload above, a count that is too large leaves the present structure untouched.
    checkAtomCount(newAtoms.size(), "setStructure");
    InteratomicDistanceConstraintCommander::setStructure(cell, newAtoms);
}

void InteratomicDistanceConstrainer::checkAtomCount(std::size_t count, const char* methodName) const {
    // Atom indices are stored in 16 bits throughout, in pairs, partner sets and sort keys, which
    // gives 65536 distinct values from 0 to 65535. More atoms would make indices wrap around and
    // name the wrong atom.
    if (count > maximumAtomCount) {
        throw ArgumentOutOfRangeException(typeid(*this), methodName,
                                          "The number of atoms (" + std::to_string(count) + ") is more than 65536.");
    }
}

// A negative rate throws; zero is accepted without an exception but leaves the current rate in
// place, so a caller passing 0 goes on with the earlier value.
void InteratomicDistanceConstrainer::setFeasibleErrorRate(double value) {
    if (value < 0.0) {
        throw ArgumentOutOfRangeException(typeid(*this), "setFeasibleErrorRate", "Argument value is less than zero.");
    }
    if (value > 0.0) {
        feasibleErrorRate = value;
    }
}

// One is a valid value here and is stored. The lower limit keeps the exclusion distances from
// falling below the plain sums of the maximum radii. Constraints already derived are not touched;
// a new ratio takes effect when pairs are next traced or constrained.
void InteratomicDistanceConstrainer::setExclusiveRadiusRatio(double value) {
    if (value < 1.0) {
        throw ArgumentOutOfRangeException(typeid(*this), "setExclusiveRadiusRatio", "Argument value is less than one.");
    }
    exclusiveRadiusRatio = value;
}

// A ratio below one throws, and exactly one leaves the current ratio as it is. The new value
// affects the next trace; the pairs already traced stay as they are.
void InteratomicDistanceConstrainer::setInteratomicDistanceTracerCutoffRatio(double value) {
    if (value < 1.0) {
        throw ArgumentOutOfRangeException(typeid(*this), "setInteratomicDistanceTracerCutoffRatio",
                                          "Argument value is less than one.");
    }
    if (value > 1.0) {
        interatomicDistanceTracerCutoffRatio = value;
    }
}

// Handled like the tracer's ratio: less than one throws, one changes nothing.
// updateConstrainedPairs picks its pairs from the traced ones, so a constrainer ratio above the
// tracer's finds no images beyond those the trace reached.
void InteratomicDistanceConstrainer::setInteratomicDistanceConstrainerCutoffRatio(double value) {
    if (value < 1.0) {
        throw ArgumentOutOfRangeException(typeid(*this), "setInteratomicDistanceConstrainerCutoffRatio",
                                          "Argument value is less than one.");
    }
    if (value > 1.0) {
        interatomicDistanceConstrainerCutoffRatio = value;
    }
}

// Judges the distance alone; charges and the atoms' bond permissions are not looked at. pruneBonds
// asks this about bonds that were set under those conditions.
bool InteratomicDistanceConstrainer::isCovalentBondFeasible(std::uint16_t i, std::uint16_t j) const noexcept {
    return isWithinBondWindow(getSquaredDistance(i, j), feasibleErrorRate, sumOfCovalentMinima(atoms[i], atoms[j]),
                              sumOfCovalentMaxima(atoms[i], atoms[j]));
}

// The same window for the image of atom j moved by the translation, with atom i in the home cell.
// The radii do not depend on the translation, so just the distance differs.
bool InteratomicDistanceConstrainer::isTranslatedCovalentBondFeasible(
    std::uint16_t i, std::uint16_t j, const LatticeTranslation& translation) const noexcept {
    return isWithinBondWindow(getSquaredDistance(i, j, translation), feasibleErrorRate,
                              sumOfCovalentMinima(atoms[i], atoms[j]), sumOfCovalentMaxima(atoms[i], atoms[j]));
}

// Uses the sums of the ionic radii in place of the covalent ones; the error rate widens the window
// on both sides in the same way.
bool InteratomicDistanceConstrainer::isIonicBondFeasible(std::uint16_t i, std::uint16_t j) const noexcept {
    return isWithinBondWindow(getSquaredDistance(i, j), feasibleErrorRate, sumOfIonicMinima(atoms[i], atoms[j]),
                              sumOfIonicMaxima(atoms[i], atoms[j]));
}

bool InteratomicDistanceConstrainer::isTranslatedIonicBondFeasible(
    std::uint16_t i, std::uint16_t j, const LatticeTranslation& translation) const noexcept {
    return isWithinBondWindow(getSquaredDistance(i, j, translation), feasibleErrorRate,
                              sumOfIonicMinima(atoms[i], atoms[j]), sumOfIonicMaxima(atoms[i], atoms[j]));
}

// The least distance two unbonded atoms may have. With an error rate of 0.1, an exclusive ratio of
// 1.2 and an ionic sum of 2.5 the bound is 0.9·1.2·2.5 = 2.7. A repulsion uses its own radii
// without the exclusive ratio, and any list not named in the switch gets the covalent exclusion
// bound.
double InteratomicDistanceConstrainer::getNonBondFeasibleBound(PairList nonBondList, std::uint16_t i,
                                                               std::uint16_t j) const noexcept {
    const BooleanAtom& a = atoms[i];
    const BooleanAtom& b = atoms[j];
    switch (nonBondList) {
        case PairList::ionicRepulsion:
            return (1.0 - feasibleErrorRate) * sumOfRepulsionRadii(a, b);
        case PairList::ionicExclusion:
            return (1.0 - feasibleErrorRate) * exclusiveRadiusRatio * sumOfIonicMaxima(a, b);
        default:
            break;
    }
    return (1.0 - feasibleErrorRate) * exclusiveRadiusRatio * sumOfCovalentMaxima(a, b);
}

// Non-bonds have a lower limit and no upper one: atoms far apart satisfy them, whereas a bond
// fails when it is too long as well.
bool InteratomicDistanceConstrainer::isIonicRepulsionFeasible(std::uint16_t i, std::uint16_t j) const noexcept {
    return isBeyond(getSquaredDistance(i, j), getNonBondFeasibleBound(PairList::ionicRepulsion, i, j));
}

bool InteratomicDistanceConstrainer::isCovalentExclusionFeasible(std::uint16_t i, std::uint16_t j) const noexcept {
    return isBeyond(getSquaredDistance(i, j), getNonBondFeasibleBound(PairList::covalentExclusion, i, j));
}

bool InteratomicDistanceConstrainer::isIonicExclusionFeasible(std::uint16_t i, std::uint16_t j) const noexcept {
    return isBeyond(getSquaredDistance(i, j), getNonBondFeasibleBound(PairList::ionicExclusion, i, j));
}

// A bond list asks for a distance inside a window, any other list for a distance beyond its bound.
// The fall-through passes the list on, so getNonBondFeasibleBound makes the finer choice.
bool InteratomicDistanceConstrainer::isPairFeasible(PairList list, std::uint16_t i, std::uint16_t j) const noexcept {
    switch (list) {
        case PairList::covalentBond:
            return isCovalentBondFeasible(i, j);
        case PairList::ionicBond:
            return isIonicBondFeasible(i, j);
        default:
            break;
    }
    return isBeyond(getSquaredDistance(i, j), getNonBondFeasibleBound(list, i, j));
}

bool InteratomicDistanceConstrainer::isPairFeasible(PairList list, std::uint16_t i, std::uint16_t j,
                                                    const LatticeTranslation& translation) const noexcept {
    switch (list) {
        case PairList::covalentBond:
            return isTranslatedCovalentBondFeasible(i, j, translation);
        case PairList::ionicBond:
            return isTranslatedIonicBondFeasible(i, j, translation);
        default:
            break;
    }
    // The bound comes from the two atoms' radii alone, so the in-cell function serves for
    // translated pairs too.
    return isBeyond(getSquaredDistance(i, j, translation), getNonBondFeasibleBound(list, i, j));
}

// The distance condition under which constrainInteratomicDistances sets an in-cell covalent bond.
// The exclusive ratio plays no part, so this cut-off is at most that of the covalent exclusion.
// Bond permissions are for the caller to check.
bool InteratomicDistanceConstrainer::isWithinCovalentConstrainerCutoff(std::uint16_t i,
                                                                       std::uint16_t j) const noexcept {
    return isWithin(getSquaredDistance(i, j),
                    interatomicDistanceConstrainerCutoffRatio * sumOfCovalentMaxima(atoms[i], atoms[j]));
}

// For a caller that already has the translation as a Cartesian shift and need not multiply by the
// lattice again. The shift moves atom j, not atom i.
bool InteratomicDistanceConstrainer::isWithinCovalentConstrainerCutoff(std::uint16_t i, std::uint16_t j,
                                                                       const Vector& shift) const noexcept {
    Vector offset;
    for (std::size_t r = 0; r < 3; ++r) {
        offset[r] = (atoms[j].position[r] + shift[r]) - atoms[i].position[r];
    }
    return isWithin(squaredNorm(offset),
                    interatomicDistanceConstrainerCutoffRatio * sumOfCovalentMaxima(atoms[i], atoms[j]));
}

bool InteratomicDistanceConstrainer::isWithinIonicConstrainerCutoff(std::uint16_t i, std::uint16_t j) const noexcept {
    return isWithin(getSquaredDistance(i, j),
                    interatomicDistanceConstrainerCutoffRatio * sumOfIonicMaxima(atoms[i], atoms[j]));
}

bool InteratomicDistanceConstrainer::isWithinRepulsionConstrainerCutoff(std::uint16_t i,
                                                                        std::uint16_t j) const noexcept {
    return isWithin(getSquaredDistance(i, j),
                    interatomicDistanceConstrainerCutoffRatio * sumOfRepulsionRadii(atoms[i], atoms[j]));
}

// The exclusion reaches further than the bond by the exclusive ratio. With a constrainer ratio of
// 1.5, an exclusive ratio of 1.2 and a covalent sum of 2.0 the bond cut-off is 3.0 and this one
// 3.6.
bool InteratomicDistanceConstrainer::isWithinCovalentExclusionCutoff(std::uint16_t i, std::uint16_t j) const noexcept {
    return isWithin(getSquaredDistance(i, j), interatomicDistanceConstrainerCutoffRatio * exclusiveRadiusRatio *
                                                  sumOfCovalentMaxima(atoms[i], atoms[j]));
}

bool InteratomicDistanceConstrainer::isWithinIonicExclusionCutoff(std::uint16_t i, std::uint16_t j) const noexcept {
    return isWithin(getSquaredDistance(i, j), interatomicDistanceConstrainerCutoffRatio * exclusiveRadiusRatio *
                                                  sumOfIonicMaxima(atoms[i], atoms[j]));
}

// Chooses by the non-bond list alone. Unlike pairCutoff, the repulsion case here uses the
// repulsion radii and does not extend the reach for like-charged atoms that permit covalent bonds.
bool InteratomicDistanceConstrainer::isWithinConstrainerCutoff(PairList nonBondList, std::uint16_t i,
                                                               std::uint16_t j) const noexcept {
    switch (nonBondList) {
        case PairList::ionicExclusion:
            return isWithinIonicExclusionCutoff(i, j);
        case PairList::ionicRepulsion:
            return isWithinRepulsionConstrainerCutoff(i, j);
        default:
            break;
    }
    return isWithinCovalentExclusionCutoff(i, j);
}

// The tracer's cut-offs differ from the constrainer's in their leading ratio and are asked for
// translated images alone. The repulsion variant further down leaves out the exclusive ratio, as
// pairCutoff does.
bool InteratomicDistanceConstrainer::isWithinCovalentTracerCutoff(
    std::uint16_t i, std::uint16_t j, const LatticeTranslation& translation) const noexcept {
    return isWithin(getSquaredDistance(i, j, translation), interatomicDistanceTracerCutoffRatio * exclusiveRadiusRatio *
                                                               sumOfCovalentMaxima(atoms[i], atoms[j]));
}

bool InteratomicDistanceConstrainer::isWithinIonicTracerCutoff(std::uint16_t i, std::uint16_t j,
                                                               const LatticeTranslation& translation) const noexcept {
    return isWithin(getSquaredDistance(i, j, translation),
                    interatomicDistanceTracerCutoffRatio * exclusiveRadiusRatio * sumOfIonicMaxima(atoms[i], atoms[j]));
}

bool InteratomicDistanceConstrainer::isWithinRepulsionTracerCutoff(
    std::uint16_t i, std::uint16_t j, const LatticeTranslation& translation) const noexcept {
    return isWithin(getSquaredDistance(i, j, translation),
                    interatomicDistanceTracerCutoffRatio * sumOfRepulsionRadii(atoms[i], atoms[j]));
}

// Lists the translations of the box around one atom for a radius of the caller's choice,
// independently of the traced pairs. A singular inverse, a radius that is not finite or an
// excessive box ends in an exception before any list is built.
std::vector<LatticeTranslation> InteratomicDistanceConstrainer::getLatticeTranslations(std::uint16_t atomIndex,
                                                                                       const Matrix& inverseLattice,
                                                                                       double radius) const {
    double reach[3];
    TranslationBox::computeReach(inverseLattice, radius, 1.0, reach);
    const TranslationBox box = TranslationBox::compute(atoms[atomIndex].position * inverseLattice, reach);
    if (box.status != TranslationBox::Status::valid) {
        throwUnboundedBox(typeid(*this), "getLatticeTranslations", atomIndex, radius, box);
    }
    return box.listTranslations();
}

// Starts afresh: the partner sets of every atom are emptied along with the pair lists. The
// constrained pairs stay empty until updateConstrainedPairs is called.
void InteratomicDistanceConstrainer::traceInteratomicDistances() {
    clearConstraints();
    trace("traceInteratomicDistances");
}

// Leaves the atoms' partner sets alone and replaces the pair lists, then measures them at once, so
// that constrainedPairs matches the present geometry on return.
void InteratomicDistanceConstrainer::traceInteratomicDistancesKeepingBonds() {
    trace("traceInteratomicDistancesKeepingBonds");
    updateConstrainedPairs();
}

void InteratomicDistanceConstrainer::trace(const char* methodName) {
    // The lists are emptied before any check, so if one of the checks below throws, no pairs of an
    // earlier geometry remain.
    tracedPairs.clear();
    constrainedPairs.clear();
    constrainedSquaredDistances.clear();
    tracedRows.clear();
    tracedRuns.clear();
    const std::size_t atomCount = atoms.size();
    checkAtomCount(atomCount, methodName);
    if (atomCount == 0) {
        return;
    }
    const Matrix& lattice = unitCell.getLatticeMatrix();
    const double volume = VovaRudeduz::LinearAlgebra::determinant(lattice);
    // A zero or non-finite volume has no usable inverse, and the fractional coordinates, reaches
    // and boxes that follow are all built on that inverse.
    if (!std::isfinite(volume) || volume == 0.0) {
        throw InvalidOperationException(typeid(*this), methodName,
                                        "The cell matrix is singular or not finite, so images cannot be traced.");
    }
    const Matrix inverseLattice = VovaRudeduz::LinearAlgebra::inverse(lattice);
    TracerCutoffs cutoffs;
    cutoffs.tracerRatio = interatomicDistanceTracerCutoffRatio;
    cutoffs.exclusiveRatio = exclusiveRadiusRatio;
    cutoffs.largest = largestTracerCutoffs(atoms, cutoffs.tracerRatio, cutoffs.exclusiveRatio);
    // Asked for a radius of 1 and a ratio of 1, computeReach returns the reach of a unit length,
    // which reachOf then scales for each cut-off.
    TranslationBox::computeReach(inverseLattice, 1.0, 1.0, cutoffs.columnLengths);
    // Must stand before either tracer is started, because neither of them tests its boxes.
    checkBoxes(atoms, inverseLattice, cutoffs, typeid(*this), methodName);
    // Direct enumeration visits every atom pair, so its cost grows with the square of the atom
    // count. It needs no bins and no sorting, and it records rows and runs on the way, while the
    // binned branch derives them from the finished list.
    if (atomCount <= directTracingAtomCount) {
        enumerateTracedPairs(lattice, inverseLattice, atoms, cutoffs, tracedPairs, tracedRows, tracedRuns);
        closeTracedRows();
    } else {
        PeriodicNeighbourSearch search;
        binAtoms(search, atoms, lattice, inverseLattice, cutoffs);
        collectTracedPairs(search, atoms, cutoffs, tracedPairs);
        indexTracedRows();
    }
}

// Rebuilds rows and runs from the pair list alone, which must have equal atom pairs and equal u
// and v next to each other. Five pairs of one atom pair, three in the first row and two in the
// second, give row beginnings 0, 3, 5 and runs 0, 2; the last number of each is the closing entry.
void InteratomicDistanceConstrainer::indexTracedRows() {
    // A pair's first eight bytes hold i, j, u and v, its first four i and j: a row or a run begins where
    // they change.
    static_assert(offsetof(AtomPairTranslation, translation) == 4 && offsetof(LatticeTranslation, w) == 4);
    tracedRows.clear();
    tracedRuns.clear();
    const std::size_t count = tracedPairs.size();
    if (count == 0) {
        return;
    }
    std::uint64_t previousRow = 0;
    std::uint32_t previousRun = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const AtomPairTranslation& pair = tracedPairs[k];
        std::uint64_t row;
        // Copying the bytes compares four 16-bit fields in one step without breaking the aliasing
        // rules. The integers are tested for equality alone, so the byte order of the machine has
        // no influence.
        std::memcpy(&row, &pair, sizeof row);
        if (k != 0 && row == previousRow) {
            continue;
        }
        std::uint32_t run;
        std::memcpy(&run, &pair, sizeof run);
        // The bytes of the run are part of the bytes of the row, so a change of atom pair is a
        // change of row as well. It is enough to look for a new run where a row begins.
        if (k == 0 || run != previousRun) {
            tracedRuns.push_back(tracedRows.size());
            previousRun = run;
        }
        tracedRows.push_back(TracedPairRow{k, pair.translation.u, pair.translation.v});
        previousRow = row;
    }
    // The closing run is written before the closing row, so it equals the number of real rows. The
    // closing row begins at the pair count and gives the last real row its end.
    tracedRuns.push_back(tracedRows.size());
    tracedRows.push_back(TracedPairRow{count, 0, 0});
}

void InteratomicDistanceConstrainer::closeTracedRows() {
    // With no pairs both lists stay empty, as after indexTracedRows. updateConstrainedPairs
    // recognises that state by the empty runs.
    if (!tracedPairs.empty()) {
        tracedRuns.push_back(tracedRows.size());
        tracedRows.push_back(TracedPairRow{tracedPairs.size(), 0, 0});
    }
}

// Selects from the traced pairs those within the constrainer's cut-off at the present positions.
// It can be repeated after atoms or cell have moved without a new trace, but it sees just the
// images that the last trace recorded.
void InteratomicDistanceConstrainer::updateConstrainedPairs() {
    constrainedPairs.clear();
    constrainedSquaredDistances.clear();
    measuredPositions.clear();
    // The closing row holds the number of pairs it was made for. If that differs from the present
    // list, or there are pairs but no rows, the index is stale and is rebuilt before use.
    if (tracedRows.empty() ? !tracedPairs.empty() : tracedRows.back().begin != tracedPairs.size()) {
        indexTracedRows();
    }
    if (tracedRuns.empty()) {
        return;
    }
    const Matrix& lattice = unitCell.getLatticeMatrix();
    // The lattice and positions are remembered with the distances, so that isMeasuredGeometry can
    // tell later whether those distances still hold.
    measuredLattice = lattice;
    for (const BooleanAtom& atom : atoms) {
        measuredPositions.push_back(atom.position);
    }
    const Matrix inverseLattice = VovaRudeduz::LinearAlgebra::inverse(lattice);
    double columnLengths[3];
    TranslationBox::computeReach(inverseLattice, 1.0, 1.0, columnLengths);
    const double constrainerRatio = interatomicDistanceConstrainerCutoffRatio;
    // Each measured pair and distance is written after the last accepted one, which it stays only when
    // within the cut-off (no branch on the test), so these buffers hold a slot per traced pair.
    thread_local std::vector<AtomPairTranslation> acceptedPairs;
    thread_local std::vector<double> acceptedSquaredDistances;
    // No more pairs are accepted than have been examined, so one slot per traced pair is enough
    // even for the unconditional write below. The buffers belong to the thread and keep their size
    // between calls.
    if (acceptedPairs.size() < tracedPairs.size()) {
        acceptedPairs.resize(tracedPairs.size());
        acceptedSquaredDistances.resize(tracedPairs.size());
    }
    AtomPairTranslation* const outPairs = acceptedPairs.data();
    double* const outSquaredDistances = acceptedSquaredDistances.data();
    std::size_t accepted = 0;
    const TracedPairRow* const rows = tracedRows.data();
    const AtomPairTranslation* const pairs = tracedPairs.data();
    // Per run of one atom pair the cut-off and the box of translations that can lie within it (widened
    // against rounding) are computed once; rows outside the box's (u, v) are passed over whole, and only
    // translations inside the box have their distance computed, by the same arithmetic as for every pair.
    const std::size_t runCount = tracedRuns.size() - 1;
    for (std::size_t run = 0; run < runCount; ++run) {
        const TracedPairRow* row = rows + tracedRuns[run];
        const TracedPairRow* const rowsEnd = rows + tracedRuns[run + 1];
        const AtomPairTranslation& head = pairs[row->begin];
        const BooleanAtom& a = atoms[head.i];
        const BooleanAtom& b = atoms[head.j];
        const double cutoff = pairCutoff(classifyCharges(a.ion, b.ion), constrainerRatio, exclusiveRadiusRatio, a, b);
        const double squaredCutoff = cutoff * cutoff;
        // An image within the cut-off needs its fractional offset f + t to lie between -reach and
        // +reach. For f = 0.25 and a reach of 1.5, t must lie between -1.75 and 1.25, which leaves
        // -1, 0 and 1.
        const Vector fractional = (b.position - a.position) * inverseLattice;
        double lower[3];
        double upper[3];
        for (std::size_t k = 0; k < 3; ++k) {
            const double reach = cutoff * columnLengths[k];
            // Part fixed and part growing with the size of the numbers, so that rounding in the
            // inverse cannot shut out an image the distance test would accept. Being slightly too
            // wide merely costs a few extra distances.
            const double margin = 1e-6 + 1e-9 * (std::abs(fractional[k]) + reach);
            lower[k] = -fractional[k] - reach - margin;
            upper[k] = -fractional[k] + reach + margin;
        }
        // A binary search, valid because u ascends within a run. It skips the rows below the box
        // without reading their pairs.
        row = std::partition_point(row, rowsEnd, [&lower](const TracedPairRow& r) { return r.u < lower[0]; });
        double third[3];
        double from[3];
        double to[3];
        for (std::size_t r = 0; r < 3; ++r) {
            third[r] = lattice(2, r);
            from[r] = a.position[r];
            to[r] = b.position[r];
        }
        for (; row != rowsEnd && !(row->u > upper[0]); ++row) {
            // v starts again with each new u, so it is not ordered over the whole run; rows
            // outside are passed over one by one instead of ending the loop.
            if (row->v < lower[1] || row->v > upper[1]) {
                continue;
            }
            // The arithmetic of PeriodicNeighbourSearch::imageOffset and squaredNorm, its sum of the u and v
            // shifts taken once per row.
            const double fu = row->u;
            const double fv = row->v;
            double rowShift[3];
            for (std::size_t c = 0; c < 3; ++c) {
                rowShift[c] = lattice(0, c) * fu + lattice(1, c) * fv;
            }
            // Reading the next row is valid even for the last one, thanks to the closing row at
            // the end of the list.
            const std::size_t rowEnd = (row + 1)->begin;
            for (std::size_t k = row->begin; k < rowEnd; ++k) {
                const AtomPairTranslation& pair = pairs[k];
                const std::int16_t w = pair.translation.w;
                // w ascends within a row: too small a value can be followed by fitting ones,
                // whereas the first value above the upper limit ends the row.
                if (w < lower[2]) {
                    continue;
                }
                if (w > upper[2]) {
                    break;
                }
                const double fw = w;
                double squaredDistance = 0.0;
                for (std::size_t c = 0; c < 3; ++c) {
                    const double d = (to[c] + (rowShift[c] + third[c] * fw)) - from[c];
                    squaredDistance += d * d;
                }
                outPairs[accepted] = pair;
                outSquaredDistances[accepted] = squaredDistance;
                // Advancing the count is what keeps the pair. If the distance is not below the
                // cut-off, the count stays and the next candidate overwrites the slot.
                accepted += squaredDistance < squaredCutoff ? 1 : 0;
            }
        }
    }
    // Copies the accepted part with exact length into the members. Index k names the same pair in
    // both lists, which constrainInteratomicDistances uses to look up distances.
    constrainedPairs.assign(outPairs, outPairs + accepted);
    constrainedSquaredDistances.assign(outSquaredDistances, outSquaredDistances + accepted);
}

// Fills the partner sets from distances, charges and permissions: first the pairs within the cell,
// then the images in constrainedPairs. It inserts and removes nothing, so sets left from an
// earlier geometry must have been cleared, and updateConstrainedPairs must have run for the images
// to be considered.
void InteratomicDistanceConstrainer::constrainInteratomicDistances() {
    const std::size_t atomCount = atoms.size();
    const double constrainerRatio = interatomicDistanceConstrainerCutoffRatio;
    // Each atom's sets are filled in one pass over its partners (the decision for i and j is symmetric),
    // which keeps the many repulsion insertions of one set together.
    for (std::size_t i = 0; i < atomCount; ++i) {
        BooleanAtom& a = atoms[i];
        for (std::size_t j = 0; j < atomCount; ++j) {
            if (j == i) {
                continue;
            }
            const BooleanAtom& b = atoms[j];
            const auto partner = static_cast<std::uint16_t>(j);
            // Opposite charges can give an ionic bond or nothing, and mixed pairs a covalent bond
            // or nothing. Like charges always get an entry, because whatever does not become a
            // covalent bond becomes a repulsion.
            switch (classifyCharges(a.ion, b.ion)) {
                case ChargeClass::opposite:
                    if (allowIonicBonds(a, b) &&
                        isWithin(squaredNorm(b.position - a.position), constrainerRatio * sumOfIonicMaxima(a, b))) {
                        a.ionicBonds.insert(partner);
                    }
                    break;
                case ChargeClass::like:
                    if (allowCovalentBonds(a, b) &&
                        isWithin(squaredNorm(b.position - a.position), constrainerRatio * sumOfCovalentMaxima(a, b))) {
                        a.covalentBonds.insert(partner);
                    } else {
                        // An in-cell repulsion is recorded at any distance. For images the
                        // distance is limited, since the loop below sees just those that
                        // updateConstrainedPairs accepted.
                        a.ionicRepulsions.insert(partner);
                    }
                    break;
                case ChargeClass::mixed:
                    if (allowCovalentBonds(a, b) &&
                        isWithin(squaredNorm(b.position - a.position), constrainerRatio * sumOfCovalentMaxima(a, b))) {
                        a.covalentBonds.insert(partner);
                    }
                    break;
            }
        }
    }

    // The pairs of one atom pair stand together: their charges, permissions and squared bond cut-offs are
    // taken once per run. The distances measured by updateConstrainedPairs serve while cell and positions
    // are unchanged (the same arithmetic, so the same values).
    const Matrix& lattice = unitCell.getLatticeMatrix();
    // Equal list lengths ensure that index k has a distance, and the unchanged geometry that this
    // distance is still right. Otherwise every distance is computed again from the positions.
    const bool measured = constrainedSquaredDistances.size() == constrainedPairs.size() && isMeasuredGeometry();
    const AtomPairTranslation* previous = nullptr;
    ChargeClass charges = ChargeClass::mixed;
    bool ionicAllowed = false;
    bool covalentAllowed = false;
    double ionicBound = 0.0;
    double covalentBound = 0.0;
    for (std::size_t k = 0; k < constrainedPairs.size(); ++k) {
        const AtomPairTranslation& pair = constrainedPairs[k];
        const BooleanAtom& a = atoms[pair.i];
        const BooleanAtom& b = atoms[pair.j];
        // Detects the first pair of a run. Should the pairs of one atom pair be scattered, the
        // values would be computed more often but would still be correct.
        if (previous == nullptr || pair.i != previous->i || pair.j != previous->j) {
            charges = classifyCharges(a.ion, b.ion);
            ionicAllowed = allowIonicBonds(a, b);
            covalentAllowed = allowCovalentBonds(a, b);
            const double ionic = constrainerRatio * sumOfIonicMaxima(a, b);
            const double covalent = constrainerRatio * sumOfCovalentMaxima(a, b);
            ionicBound = ionic * ionic;
            covalentBound = covalent * covalent;
            // The pointer stays valid because the loop adds to the atoms' sets and leaves
            // constrainedPairs unchanged.
            previous = &pair;
        }
        const double squaredDistance =
            measured
                ? constrainedSquaredDistances[k]
                : squaredNorm(PeriodicNeighbourSearch::imageOffset(lattice, a.position, b.position, pair.translation));
        // Images follow the same rules as pairs in the cell. Each image is listed once, and the
        // add methods enter it at both atoms with opposite translations.
        if (charges == ChargeClass::opposite) {
            if (ionicAllowed && squaredDistance < ionicBound) {
                addTranslatedIonicBond(pair.i, pair.j, pair.translation);
            }
        } else if (covalentAllowed && squaredDistance < covalentBound) {
            addTranslatedCovalentBond(pair.i, pair.j, pair.translation);
        } else if (charges == ChargeClass::like) {
            addTranslatedIonicRepulsion(pair.i, pair.j, pair.translation);
        }
    }
}

// Compares bytes, not values, so even 0.0 against -0.0 counts as a change. That errs on the
// harmless side: the distances are then computed again. The size assertions make sure that matrix
// and vector consist of their doubles with no padding to compare.
bool InteratomicDistanceConstrainer::isMeasuredGeometry() const noexcept {
    static_assert(sizeof(Matrix) == 9 * sizeof(double) && sizeof(Vector) == 3 * sizeof(double));
    // The number of atoms is compared first, which keeps the loop below within both lists.
    if (measuredPositions.size() != atoms.size() ||
        std::memcmp(&measuredLattice, &unitCell.getLatticeMatrix(), sizeof measuredLattice) != 0) {
        return false;
    }
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        if (std::memcmp(&measuredPositions[a], &atoms[a].position, sizeof(Vector)) != 0) {
            return false;
        }
    }
    return true;
}

// Removes the bonds whose distance lies outside the feasible window, and leaves repulsions as they
// are. The distances are taken from the present positions, not from the stored ones.
void InteratomicDistanceConstrainer::pruneBonds() {
    // A bond leaves by its own distance alone, so the order of the removals does not matter.
    std::vector<std::uint16_t> leaving;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const auto index = static_cast<std::uint16_t>(i);
        leaving.clear();
        for (const std::uint16_t j : atoms[i].ionicBonds) {
            // Each bond stands in the sets of both atoms, so it is examined from the lower index
            // alone and then removed on both sides. It is noted first because erasing from the set
            // being iterated could invalidate the loop.
            if (j > index && !isIonicBondFeasible(index, j)) {
                leaving.push_back(j);
            }
        }
        for (const std::uint16_t j : leaving) {
            removeIonicBond(index, j);
        }
        leaving.clear();
        for (const std::uint16_t j : atoms[i].covalentBonds) {
            if (j > index && !isCovalentBondFeasible(index, j)) {
                leaving.push_back(j);
            }
        }
        for (const std::uint16_t j : leaving) {
            removeCovalentBond(index, j);
        }
    }
    // Translated bonds are found through the constrained pairs instead of the sets, so no set is
    // being iterated here and removal can follow at once. The images examined are those of the
    // current constrainedPairs list.
    for (const AtomPairTranslation& pair : constrainedPairs) {
        const TranslatedAtomIndex partner(pair.j, pair.translation);
        // The list also holds images that are not bonded, so membership is tested first and the
        // distance is computed just for actual bonds.
        if (atoms[pair.i].translatedIonicBonds.contains(partner) &&
            !isTranslatedIonicBondFeasible(pair.i, pair.j, pair.translation)) {
            removeTranslatedIonicBond(pair.i, pair.j, pair.translation);
        }
        if (atoms[pair.i].translatedCovalentBonds.contains(partner) &&
            !isTranslatedCovalentBondFeasible(pair.i, pair.j, pair.translation)) {
            removeTranslatedCovalentBond(pair.i, pair.j, pair.translation);
        }
    }
}

// Empties the pair lists together with their row and run index, so that no index refers to pairs
// that are gone, and then the partner sets of each atom. Cell, positions and ratios are kept.
void InteratomicDistanceConstrainer::clearConstraints() {
    constrainedPairs.clear();
    constrainedSquaredDistances.clear();
    tracedPairs.clear();
    tracedRows.clear();
    tracedRuns.clear();
    for (BooleanAtom& atom : atoms) {
        atom.clearPartners();
    }
}

// Enters the bond at both atoms. The partner sets are kept symmetric throughout, and pruneBonds
// depends on it when it examines a bond from one side alone.
void InteratomicDistanceConstrainer::addCovalentBond(std::uint16_t i, std::uint16_t j) {
    atoms[i].covalentBonds.insert(j);
    atoms[j].covalentBonds.insert(i);
}

void InteratomicDistanceConstrainer::addIonicBond(std::uint16_t i, std::uint16_t j) {
    atoms[i].ionicBonds.insert(j);
    atoms[j].ionicBonds.insert(i);
}

void InteratomicDistanceConstrainer::addIonicRepulsion(std::uint16_t i, std::uint16_t j) {
    atoms[i].ionicRepulsions.insert(j);
    atoms[j].ionicRepulsions.insert(i);
}

// Seen from atom j, the image of i lies the opposite way: a bond from i to j at (1, 0, -2) is
// stored at j as i at (-1, 0, 2). For an atom's own image, i equal to j, the atom thus receives
// both t and -t.
void InteratomicDistanceConstrainer::addTranslatedCovalentBond(std::uint16_t i, std::uint16_t j,
                                                               const LatticeTranslation& translation) {
    atoms[i].translatedCovalentBonds.emplace(j, translation);
    atoms[j].translatedCovalentBonds.emplace(i, -translation);
}

void InteratomicDistanceConstrainer::addTranslatedIonicBond(std::uint16_t i, std::uint16_t j,
                                                            const LatticeTranslation& translation) {
    atoms[i].translatedIonicBonds.emplace(j, translation);
    atoms[j].translatedIonicBonds.emplace(i, -translation);
}

// Follows the same mirrored storage as the bonds, so a repulsion can be read from either atom.
void InteratomicDistanceConstrainer::addTranslatedIonicRepulsion(std::uint16_t i, std::uint16_t j,
                                                                 const LatticeTranslation& translation) {
    atoms[i].translatedIonicRepulsions.emplace(j, translation);
    atoms[j].translatedIonicRepulsions.emplace(i, -translation);
}

// Counterpart of addCovalentBond: both entries go together, since a bond left at one atom would
// break the symmetry of the sets.
void InteratomicDistanceConstrainer::removeCovalentBond(std::uint16_t i, std::uint16_t j) noexcept {
    atoms[i].covalentBonds.erase(j);
    atoms[j].covalentBonds.erase(i);
}

void InteratomicDistanceConstrainer::removeIonicBond(std::uint16_t i, std::uint16_t j) noexcept {
    atoms[i].ionicBonds.erase(j);
    atoms[j].ionicBonds.erase(i);
}

// The entry at atom j is found under the negated translation, as addTranslatedCovalentBond stored
// it; with the original sign, that entry would stay behind.
void InteratomicDistanceConstrainer::removeTranslatedCovalentBond(std::uint16_t i, std::uint16_t j,
                                                                  const LatticeTranslation& translation) noexcept {
    atoms[i].translatedCovalentBonds.erase(TranslatedAtomIndex(j, translation));
    atoms[j].translatedCovalentBonds.erase(TranslatedAtomIndex(i, -translation));
}

void InteratomicDistanceConstrainer::removeTranslatedIonicBond(std::uint16_t i, std::uint16_t j,
                                                               const LatticeTranslation& translation) noexcept {
    atoms[i].translatedIonicBonds.erase(TranslatedAtomIndex(j, translation));
    atoms[j].translatedIonicBonds.erase(TranslatedAtomIndex(i, -translation));
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
