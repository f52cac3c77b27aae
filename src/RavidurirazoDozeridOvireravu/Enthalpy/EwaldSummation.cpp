/*
 * Computes the Coulomb energy of point charges in a periodic cell, and the potential at one atom,
 * by splitting the sum into a screened real-space part, a smooth reciprocal part and a self term.
 * The constructor validates the input, wraps the atoms into the cell, fixes the box of reciprocal
 * indices and bins the atoms for the neighbour search. The const methods then read that prepared
 * state, so they may be called in any order. Two templated walks, one over neighbours and one over
 * reciprocal vectors, hand each term to a small lambda, and the energy and potential methods
 * differ mainly in what that lambda adds up.
 */
#include "RavidurirazoDozeridOvireravu/Enthalpy/EwaldSummation.hpp"

#include <cmath>
#include <numbers>
#include <utility>

#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/PeriodicNeighbourSearch.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace RavidurirazoDozeridOvireravu::Enthalpy {

namespace {

using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::InvalidOperationException;

// Largest number of cells a real-space search or of vectors a reciprocal box may span.
constexpr double maximumBoxSize = 1.0e7;
// Slack on the fractional reach of the cut-off against rounding at bin borders.
constexpr double reachSlack = 1.0e-9;

// x - floor(x), folded back to 0 where a tiny negative x rounds to 1.
double wrapFractional(double x) {
    const double wrapped = x - std::floor(x);
    return wrapped < 1.0 ? wrapped : 0.0;
}

// Length of column k of a matrix.
double columnLength(const EwaldSummation::Matrix& m, std::size_t k) {
    return std::sqrt(m(0, k) * m(0, k) + m(1, k) * m(1, k) + m(2, k) * m(2, k));
}

// The cell vectors are the rows of the lattice, so for the lattice this is the length of cell
// vector k.
double rowLength(const EwaldSummation::Matrix& m, std::size_t k) {
    return std::sqrt(m(k, 0) * m(k, 0) + m(k, 1) * m(k, 1) + m(k, 2) * m(k, 2));
}

}  // namespace

EwaldSummation::EwaldSummation(const Matrix& cell, const std::vector<Vector>& positionList,
                               const std::vector<double>& chargeList, double ewaldParameter, double realSpaceCutoff,
                               double reciprocalSpaceCutoff)
    : lattice(cell), alpha(ewaldParameter), realCutoff(realSpaceCutoff), reciprocalCutoff(reciprocalSpaceCutoff) {
    if (positionList.size() != chargeList.size()) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor",
                                          "Numbers of positions and charges are different.");
    }
    // The isfinite test is needed as well because NaN fails every comparison and would pass alpha
    // <= 0. Alpha is a divisor later, so zero is refused too.
    if (!std::isfinite(alpha) || alpha <= 0.0) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor", "Ewald parameter is not positive.");
    }
    // Zero is allowed: a zero real cut-off skips the neighbour walk, and a zero reciprocal one
    // leaves just the vector (0, 0, 0), which the sum passes over.
    if (!std::isfinite(realCutoff) || realCutoff < 0.0 || !std::isfinite(reciprocalCutoff) || reciprocalCutoff < 0.0) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor", "Cut-off is less than zero.");
    }
    const double determinantValue = VovaRudeduz::LinearAlgebra::determinant(lattice);
    // The absolute value lets left-handed cells through, whose determinant is negative.
    volume = std::fabs(determinantValue);
    if (!std::isfinite(volume) || volume == 0.0) {
        throw InvalidOperationException(typeid(*this), "constructor", "Unit cell is singular.");
    }
    inverseLattice = VovaRudeduz::LinearAlgebra::inverse(lattice);
    // A tiny but nonzero determinant can still overflow the inverse, so its elements are checked
    // separately.
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (!std::isfinite(inverseLattice(r, c))) {
                throw InvalidOperationException(typeid(*this), "constructor", "Unit cell is singular.");
            }
        }
    }

    const std::size_t count = positionList.size();
    charges = chargeList;
    std::vector<Vector> fractionals(count);
    std::vector<Vector> positions(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Positions are row vectors: x = f · L, hence f = x · L⁻¹.
        Vector fractional = positionList[i] * inverseLattice;
        for (std::size_t k = 0; k < 3; ++k) {
            // Checked before wrapping, since floor of an infinity or NaN gives no usable fraction.
            if (!std::isfinite(fractional[k])) {
                throw ArgumentOutOfRangeException(typeid(*this), "constructor", "Atomic position is not finite.");
            }
            fractional[k] = wrapFractional(fractional[k]);
        }
        fractionals[i] = fractional;
        // Rebuilt from the wrapped fraction so that both forms name the same periodic image. An
        // atom at fraction 1.25 is held at 0.25 in both.
        positions[i] = fractional * lattice;
    }

    // Reciprocal box: |h_k| <= k_c |a_k| / 2 pi holds for every G inside the cut-off sphere.
    double reciprocalVectors = 1.0;
    for (std::size_t k = 0; k < 3; ++k) {
        const double m = reciprocalCutoff * rowLength(lattice, k) / (2.0 * std::numbers::pi);
        // Written as a negated less-than so that NaN is refused too. It also keeps the casts to
        // int below within range.
        if (!(m < maximumBoxSize)) {
            throw InvalidOperationException(typeid(*this), "constructor", "Reciprocal-space box is unbounded.");
        }
        box.lower[k] = static_cast<int>(std::floor(-m));
        box.upper[k] = static_cast<int>(std::floor(m));
        reciprocalVectors *= static_cast<double>(box.upper[k] - box.lower[k] + 1);
    }
    // The axes can pass one by one and still be too many together: 300 indices on each give 2.7e7
    // vectors, above the limit of 1e7.
    if (reciprocalVectors > maximumBoxSize) {
        throw InvalidOperationException(typeid(*this), "constructor", "Reciprocal-space box is unbounded.");
    }

    // Cell list: bins about a third of the cut-off wide across each pair of lattice planes.
    double searchedCells = 1.0;
    for (std::size_t k = 0; k < 3; ++k) {
        // Column k of the inverse has length 1 / (spacing of the lattice planes across axis k), so
        // this is the cut-off counted in cells. For a cubic cell of edge 10 and a cut-off of 5 it
        // is 0.5 plus the slack.
        fractionalReach[k] = realCutoff * columnLength(inverseLattice, k) + reachSlack;
        if (!(fractionalReach[k] < maximumBoxSize)) {
            throw InvalidOperationException(typeid(*this), "constructor", "Real-space box is unbounded.");
        }
        // The reach extends to both sides of the atom's own cell: 0.5 gives 2 cells along an axis,
        // 8 over three such axes.
        searchedCells *= 2.0 * fractionalReach[k] + 1.0;
    }
    if (searchedCells > maximumBoxSize) {
        throw InvalidOperationException(typeid(*this), "constructor", "Real-space box is unbounded.");
    }
    auto cellList = std::make_shared<StructureModel::Internal::PeriodicNeighbourSearch>();
    cellList->setWrappedAtoms(lattice, positions, fractionals);
    cellList->bin(fractionalReach, 3.0, 4, 64);
    search = std::move(cellList);
    const auto order = search->getBinOrder();
    // A second copy of the charges in bin order, so that the walk can read a neighbour's charge by
    // slot. It must follow the order of the search; charges itself stays in the caller's order.
    binnedCharges.resize(count);
    for (std::size_t slot = 0; slot < count; ++slot) {
        binnedCharges[slot] = charges[order[slot]];
    }
}

template <typename Visit>
void EwaldSummation::visitRealSpaceNeighbours(std::size_t atomIndex, std::size_t firstIndex, Visit&& visit) const {
    if (realCutoff <= 0.0) {
        return;
    }
    // The search compares squared distances, so the cut-off is squared here and the square root is
    // left to the visitors. A firstIndex of 0 admits every partner, while the atom's own index
    // restricts the walk to each pair once.
    search->visitWrapped(atomIndex, fractionalReach, realCutoff * realCutoff, firstIndex,
                         [this, &visit](std::size_t index, std::size_t slot, double squared) {
                             visit(binnedCharges[slot], squared, index);
                         });
}

// Sums q_j erfc(alpha r) / r over the neighbours within the cut-off. The charge of the atom itself
// is not multiplied in, so this is a potential and not an energy.
double EwaldSummation::calculateRealSpacePotential(std::size_t atomIndex) const {
    checkAtomIndex(atomIndex, "calculateRealSpacePotential");
    double potential = 0.0;
    const double a = alpha;
    visitRealSpaceNeighbours(atomIndex, 0, [&potential, a](double charge, double squared, std::size_t) {
        const double r = std::sqrt(squared);
        potential += charge * std::erfc(a * r) / r;
    });
    return potential;
}

double EwaldSummation::calculateRealSpaceEnergy() const {
    double energy = 0.0;
    const double a = alpha;
    // Each pair once: (i, j, t) and (j, i, -t) are the same term, so only partners j >= i are visited;
    // the images of atom i itself come in pairs t and -t and count half.
    // Bin order keeps the neighbour bins of consecutive centres in cache.
    const auto order = search->getBinOrder();
    for (std::size_t slot = 0; slot < order.size(); ++slot) {
        const double charge = binnedCharges[slot];
        // The whole contribution is multiplied by this charge, so a neutral centre can skip its
        // walk. Pairs in which it is the partner add zero anyway.
        if (charge == 0.0) {
            continue;
        }
        const std::size_t atomIndex = order[slot];
        double potential = 0.0;
        visitRealSpaceNeighbours(atomIndex, atomIndex,
                                 [&potential, a, atomIndex](double q, double squared, std::size_t index) {
                                     const double r = std::sqrt(squared);
                                     const double term = q * std::erfc(a * r) / r;
                                     potential += index == atomIndex ? 0.5 * term : term;
                                 });
        energy += charge * potential;
    }
    return energy;
}

// Tabulates cos and sin of 2 pi h f for each axis, index h and atom, so the triple loop over
// vectors needs no trigonometric calls. Axes follow one another, then h, then atoms: with 3 atoms
// and a lower bound of -2, atom 1 at h = 0 on the first axis sits at (0 + 2) · 3 + 1 = 7.
// visitReciprocalVectors relies on this layout.
void EwaldSummation::fillPhaseTables(std::vector<double>& cosines, std::vector<double>& sines) const {
    const std::size_t count = charges.size();
    std::size_t size = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        size += static_cast<std::size_t>(box.upper[k] - box.lower[k] + 1) * count;
    }
    cosines.resize(size);
    sines.resize(size);
    std::size_t offset = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        for (int h = box.lower[k]; h <= box.upper[k]; ++h) {
            for (std::size_t j = 0; j < count; ++j) {
                const double phase = 2.0 * std::numbers::pi * static_cast<double>(h) * search->getFractional(j)[k];
                cosines[offset + j] = std::cos(phase);
                sines[offset + j] = std::sin(phase);
            }
            offset += count;
        }
    }
}

template <typename Visit>
void EwaldSummation::visitReciprocalVectors(Visit&& visit) const {
    const std::size_t count = charges.size();
    if (count == 0) {
        return;
    }
    std::vector<double> cosines;
    std::vector<double> sines;
    fillPhaseTables(cosines, sines);
    const std::size_t span0 = static_cast<std::size_t>(box.upper[0] - box.lower[0] + 1);
    const std::size_t span1 = static_cast<std::size_t>(box.upper[1] - box.lower[1] + 1);
    // Start of the second axis's block in the tables; base2 is that of the third. Both must match
    // the order in which fillPhaseTables writes.
    const std::size_t base1 = span0 * count;
    const std::size_t base2 = base1 + span1 * count;
    // Reciprocal basis b_l = 2 pi (column l of the inverse cell matrix), as rows.
    double reciprocal[3][3];
    for (std::size_t l = 0; l < 3; ++l) {
        for (std::size_t c = 0; c < 3; ++c) {
            // With this basis G · x equals 2 pi (h0 f0 + h1 f1 + h2 f2), which lets the tables
            // work with fractions alone.
            reciprocal[l][c] = 2.0 * std::numbers::pi * inverseLattice(c, l);
        }
    }
    const double inverseFourAlphaSquared = 1.0 / (4.0 * alpha * alpha);
    std::vector<double> partialCos(count);
    std::vector<double> partialSin(count);
    for (int h0 = box.lower[0]; h0 <= box.upper[0]; ++h0) {
        const double* c0 = cosines.data() + static_cast<std::size_t>(h0 - box.lower[0]) * count;
        const double* s0 = sines.data() + static_cast<std::size_t>(h0 - box.lower[0]) * count;
        for (int h1 = box.lower[1]; h1 <= box.upper[1]; ++h1) {
            const double* c1 = cosines.data() + base1 + static_cast<std::size_t>(h1 - box.lower[1]) * count;
            const double* s1 = sines.data() + base1 + static_cast<std::size_t>(h1 - box.lower[1]) * count;
            // q_j exp(i 2 pi (h0 f0 + h1 f1)).
            for (std::size_t j = 0; j < count; ++j) {
                // Angle addition, cos(a + b) = cos a cos b - sin a sin b, with the charge folded
                // in. The product is kept for the whole h2 loop, which then needs one more
                // addition per atom.
                partialCos[j] = charges[j] * (c0[j] * c1[j] - s0[j] * s1[j]);
                partialSin[j] = charges[j] * (s0[j] * c1[j] + c0[j] * s1[j]);
            }
            for (int h2 = box.lower[2]; h2 <= box.upper[2]; ++h2) {
                // G = 0 would divide by zero in the weight, so that term is left out of the sum.
                if (h0 == 0 && h1 == 0 && h2 == 0) {
                    continue;
                }
                double g[3];
                for (std::size_t c = 0; c < 3; ++c) {
                    g[c] = h0 * reciprocal[0][c] + h1 * reciprocal[1][c] + h2 * reciprocal[2][c];
                }
                const double squared = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
                // For alpha = 0.5 the exponent is just -|G|², so a vector with |G|² = 1 gets the
                // weight exp(-1) ≈ 0.368.
                const double weight = std::exp(-squared * inverseFourAlphaSquared) / squared;
                const std::size_t offset2 = base2 + static_cast<std::size_t>(h2 - box.lower[2]) * count;
                const double* c2 = cosines.data() + offset2;
                const double* s2 = sines.data() + offset2;
                double real = 0.0;
                double imaginary = 0.0;
                for (std::size_t j = 0; j < count; ++j) {
                    // Adds the third axis's phase; real and imaginary end as the structure factor
                    // S(G) = sum of q_j exp(i G · x_j).
                    real += partialCos[j] * c2[j] - partialSin[j] * s2[j];
                    imaginary += partialSin[j] * c2[j] + partialCos[j] * s2[j];
                }
                // Phase of the vector at atom i: cos and sin of G . x_i from the three tables.
                visit(weight, real, imaginary, [&](std::size_t i) {
                    const double cr = c0[i] * c1[i] - s0[i] * s1[i];
                    const double sr = s0[i] * c1[i] + c0[i] * s1[i];
                    return std::pair<double, double>(cr * c2[i] - sr * s2[i], sr * c2[i] + cr * s2[i]);
                });
            }
        }
    }
}

double EwaldSummation::calculateReciprocalSpaceEnergy() const {
    double sum = 0.0;
    visitReciprocalVectors([&sum](double weight, double real, double imaginary, auto&&) {
        // The energy needs only |S(G)|², so the phase function goes unused.
        sum += weight * (real * real + imaginary * imaginary);
    });
    return 2.0 * std::numbers::pi / volume * sum;
}

double EwaldSummation::calculateReciprocalSpacePotential(std::size_t atomIndex) const {
    checkAtomIndex(atomIndex, "calculateReciprocalSpacePotential");
    double sum = 0.0;
    // sum_j q_j cos(G . (x_j - x_i)) = Re(S(G) exp(-i G . x_i)).
    visitReciprocalVectors([&sum, atomIndex](double weight, double real, double imaginary, auto&& phaseAt) {
        const auto [c, s] = phaseAt(atomIndex);
        sum += weight * (real * c + imaginary * s);
    });
    // The prefactor is twice that of the energy because E = ½ sum of q_i times potential. The self
    // term is already taken off here, unlike in calculateReciprocalSpaceEnergy: half of q_i times
    // it, summed over the atoms, is calculateSelfEnergy.
    return 4.0 * std::numbers::pi / volume * sum - 2.0 * charges[atomIndex] * alpha * std::numbers::inv_sqrtpi;
}

// Removes the interaction of each charge with its own screening cloud, which the reciprocal sum
// includes. Charges +1 and -1 with alpha = 0.5 give -0.5 · 0.5642 · 2 ≈ -0.564.
double EwaldSummation::calculateSelfEnergy() const {
    double squares = 0.0;
    for (const double q : charges) {
        squares += q * q;
    }
    return -alpha * std::numbers::inv_sqrtpi * squares;
}

double EwaldSummation::calculateEnergy() const {
    return calculateRealSpaceEnergy() + calculateReciprocalSpaceEnergy() + calculateSelfEnergy();
}

void EwaldSummation::checkAtomIndex(std::size_t atomIndex, const char* methodName) const {
    // The index is unsigned, so one comparison is enough; with no atoms every index is refused.
    if (atomIndex >= charges.size()) {
        throw ArgumentOutOfRangeException(typeid(*this), methodName, "Atom index is out of range.");
    }
}

}  // namespace RavidurirazoDozeridOvireravu::Enthalpy
