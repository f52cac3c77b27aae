/*
 * Compares EwaldSummation with a slow reference that adds up the truncated sums term by term, then
 * checks rules the result has to keep: no dependence on the splitting parameter or on the
 * handedness of the cell, and exceptions for input that cannot be summed. makeCloud supplies
 * reproducible neutral charges and directEnergy the reference value. Each summation gets its cell,
 * positions, charges, splitting parameter and two cut-offs in the constructor and is only queried
 * afterwards.
 */
#include "RavidurirazoDozeridOvireravu/Enthalpy/EwaldSummation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Enthalpy/EnthalpyTestCrystals.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace {

using EnthalpyTest::makeMatrix;
using EnthalpyTest::Matrix;
using EnthalpyTest::row;
using EnthalpyTest::Vector;
using RavidurirazoDozeridOvireravu::Enthalpy::EwaldSummation;

constexpr double realTail = 3.716922188849838;        // exp(-(alpha r_c)^2) = 1e-6
constexpr double reciprocalTail = 7.433844377699676;  // exp(-k_c^2 / 4 alpha^2) = 1e-6

// Neutral random charges in a triclinic cell, some positions outside the cell.
struct ChargeCloud {
    Matrix cell;
    std::vector<Vector> positions;
    std::vector<double> charges;
};

ChargeCloud makeCloud(std::size_t count, const Matrix& cell) {
    std::uint64_t state = 12345;
    const auto next = [&state]() {
        // The unsigned product wraps modulo 2^64, and with the fixed start value every run draws
        // the same cloud.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    ChargeCloud cloud{cell, {}, {}};
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Fractional coordinates in [-0.5, 1.5).
        const Vector f{2 * next() - 0.5, 2 * next() - 0.5, 2 * next() - 0.5};
        cloud.positions.push_back(f * cell);
        // Gives half-integers from -2.5 to 3.5, so no charge is zero at this point: a draw of 0.7
        // becomes 1.2, rounds to 1 and ends as 1.5.
        cloud.charges.push_back(std::round(6 * next() - 3) + 0.5);
        sum += cloud.charges.back();
    }
    // Removing the mean brings the total charge to zero up to rounding. The reciprocal sum leaves
    // out the zero wave vector, and the energy is independent of alpha only for a neutral cell.
    for (double& q : cloud.charges) q -= sum / static_cast<double>(count);
    return cloud;
}

const Matrix triclinic = makeMatrix({9.7, 0.0, 0.0}, {-3.1, 8.4, 0.0}, {2.2, -1.7, 11.3});

// The same sums term by term over a box of whole cells wide enough for the cut-off.
double directEnergy(const ChargeCloud& cloud, double alpha, double rc, double kc) {
    const Matrix inverse = VovaRudeduz::LinearAlgebra::inverse(cloud.cell);
    const double volume = std::fabs(VovaRudeduz::LinearAlgebra::determinant(cloud.cell));
    const std::size_t n = cloud.charges.size();
    double real = 0;
    // Positions lie within [-0.5, 1.5) in fractional units, so differences within (-2, 2).
    int reach[3];
    for (std::size_t k = 0; k < 3; ++k) {
        const double spacing = 1 / std::sqrt(inverse(0, k) * inverse(0, k) + inverse(1, k) * inverse(1, k) +
                                             inverse(2, k) * inverse(2, k));
        // Two cells beyond the cut-off are enough to catch each image in range. Along the third
        // axis of the triclinic cell the lattice planes are 11.3 apart, so a cut-off of 14.87
        // gives ceil(1.32) + 2 = 4.
        reach[k] = static_cast<int>(std::ceil(rc / spacing)) + 2;
    }
    for (int u = -reach[0]; u <= reach[0]; ++u)
        for (int v = -reach[1]; v <= reach[1]; ++v)
            for (int w = -reach[2]; w <= reach[2]; ++w) {
                const Vector t =
                    double(u) * row(cloud.cell, 0) + double(v) * row(cloud.cell, 1) + double(w) * row(cloud.cell, 2);
                for (std::size_t i = 0; i < n; ++i)
                    for (std::size_t j = 0; j < n; ++j) {
                        // Only the ion itself is left out; its images in other cells do interact
                        // with it.
                        if (u == 0 && v == 0 && w == 0 && i == j) continue;
                        const double r = VovaRudeduz::LinearAlgebra::norm(cloud.positions[j] + t - cloud.positions[i]);
                        if (r < rc) real += 0.5 * cloud.charges[i] * cloud.charges[j] * std::erfc(alpha * r) / r;
                    }
            }
    double reciprocal = 0;
    int lower[3], upper[3];
    for (std::size_t k = 0; k < 3; ++k) {
        // The product of g with a cell vector is 2 pi times its index, which bounds the index. For
        // a length of 9.7 and kc = 1.858 the bound is 2.87, and the two floors give -3 to 2. No
        // test on |g| follows, so the whole box counts; terms near its edge can be far larger than
        // the 1e-11 tolerance of the comparison.
        const double m = kc * VovaRudeduz::LinearAlgebra::norm(row(cloud.cell, k)) / (2 * M_PI);
        lower[k] = static_cast<int>(std::floor(-m));
        upper[k] = static_cast<int>(std::floor(m));
    }
    for (int h = lower[0]; h <= upper[0]; ++h)
        for (int k = lower[1]; k <= upper[1]; ++k)
            for (int l = lower[2]; l <= upper[2]; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                Vector g;
                for (std::size_t c = 0; c < 3; ++c)
                    g[c] = 2 * M_PI * (h * inverse(c, 0) + k * inverse(c, 1) + l * inverse(c, 2));
                const double g2 = VovaRudeduz::LinearAlgebra::squaredNorm(g);
                double t = 0;
                for (std::size_t i = 0; i < n; ++i)
                    for (std::size_t j = 0; j < n; ++j)
                        t += cloud.charges[i] * cloud.charges[j] *
                             std::cos(VovaRudeduz::LinearAlgebra::dot(g, cloud.positions[j] - cloud.positions[i]));
                reciprocal += std::exp(-g2 / (4 * alpha * alpha)) * t / g2;
            }
    double self = 0;
    for (double q : cloud.charges) self -= alpha / std::sqrt(M_PI) * q * q;
    return real + 2 * M_PI / volume * reciprocal + self;
}

TEST(EwaldSummation, AgreesWithTheTermByTermSumForLongAndShortCutoffs) {
    const ChargeCloud cloud = makeCloud(17, triclinic);
    // A cut-off beyond the cell (one bin, several images) and one inside it (several bins per axis).
    for (const double alpha : {0.25, 0.9}) {
        SCOPED_TRACE(alpha);
        const double rc = realTail / alpha;
        const double kc = reciprocalTail * alpha;
        const EwaldSummation sum(cloud.cell, cloud.positions, cloud.charges, alpha, rc, kc);
        const double expected = directEnergy(cloud, alpha, rc, kc);
        // Both sides cut off the same terms, so they agree far more closely than the 1e-6 tails.
        EXPECT_NEAR(sum.calculateEnergy(), expected, 1e-11 * std::fabs(expected));

        // Per-atom potentials add up to the energy.
        double fromPotentials = 0;
        for (std::size_t i = 0; i < cloud.charges.size(); ++i) {
            // No self term is added here, so the two potentials together must already contain it:
            // half the charge times -2 alpha q / sqrt(pi) gives the -alpha q^2 / sqrt(pi) of
            // directEnergy.
            fromPotentials += 0.5 * cloud.charges[i] *
                              (sum.calculateRealSpacePotential(i) + sum.calculateReciprocalSpacePotential(i));
        }
        EXPECT_NEAR(fromPotentials, expected, 1e-11 * std::fabs(expected));
    }
}

TEST(EwaldSummation, EnergyDoesNotDependOnTheSplittingParameter) {
    const ChargeCloud cloud = makeCloud(40, triclinic);
    const double alpha = 0.45;
    const auto energyAt = [&cloud](double a) {
        return EwaldSummation(cloud.cell, cloud.positions, cloud.charges, a, realTail / a, reciprocalTail * a);
    };
    const EwaldSummation reference = energyAt(alpha);
    const double energy = reference.calculateEnergy();
    for (const double factor : {0.5, 2.0}) {
        SCOPED_TRACE(factor);
        const EwaldSummation other = energyAt(alpha * factor);
        EXPECT_NEAR(other.calculateEnergy(), energy, 1e-6 * std::fabs(energy));
        // The split itself moves a lot.
        EXPECT_GT(std::fabs(other.calculateRealSpaceEnergy() - reference.calculateRealSpaceEnergy()),
                  0.1 * std::fabs(energy));
    }
}

TEST(EwaldSummation, LeftHandedCellsGiveTheEnergyOfTheSameLattice) {
    const ChargeCloud cloud = makeCloud(12, triclinic);
    // Positions are Cartesian, so exchanging two rows or negating one leaves the crystal unchanged
    // and only turns the determinant from about 920.7 to -920.7.
    const Matrix swapped = makeMatrix(row(triclinic, 1), row(triclinic, 0), row(triclinic, 2));
    const Matrix mirrored = makeMatrix(-1.0 * row(triclinic, 0), row(triclinic, 1), row(triclinic, 2));
    ASSERT_LT(VovaRudeduz::LinearAlgebra::determinant(swapped), 0);
    const EwaldSummation right(triclinic, cloud.positions, cloud.charges, 0.5, realTail / 0.5, reciprocalTail * 0.5);
    // Each reciprocal term is a square times positive factors; a signed volume in the prefactor
    // would make this energy negative for left-handed cells.
    EXPECT_GT(right.calculateReciprocalSpaceEnergy(), 0);
    for (const Matrix& cell : {swapped, mirrored}) {
        const EwaldSummation left(cell, cloud.positions, cloud.charges, 0.5, realTail / 0.5, reciprocalTail * 0.5);
        EXPECT_DOUBLE_EQ(left.getVolume(), right.getVolume());
        EXPECT_GT(left.calculateReciprocalSpaceEnergy(), 0);
        EXPECT_NEAR(left.calculateEnergy(), right.calculateEnergy(), 1e-7 * std::fabs(right.calculateEnergy()));
    }
}

TEST(EwaldSummation, RejectsInputItCannotSum) {
    const ChargeCloud cloud = makeCloud(4, triclinic);
    using System::ExceptionServices::ArgumentOutOfRangeException;
    using System::ExceptionServices::InvalidOperationException;
    EXPECT_THROW(EwaldSummation(triclinic, cloud.positions, {1.0, -1.0}, 0.5, 7, 4), ArgumentOutOfRangeException);
    EXPECT_THROW(EwaldSummation(triclinic, cloud.positions, cloud.charges, 0.0, 7, 4), ArgumentOutOfRangeException);
    EXPECT_THROW(EwaldSummation(triclinic, cloud.positions, cloud.charges, 0.5, -1, 4), ArgumentOutOfRangeException);
    // NaN fails every ordered comparison, so a plain test for negative values would let it
    // through.
    EXPECT_THROW(EwaldSummation(triclinic, cloud.positions, cloud.charges, 0.5, 7, NAN), ArgumentOutOfRangeException);
    const Matrix flat = makeMatrix({5, 0, 0}, {0, 5, 0}, {5, 5, 0});
    EXPECT_THROW(EwaldSummation(flat, cloud.positions, cloud.charges, 0.5, 7, 4), InvalidOperationException);
    // A needle-thin cell would need an endless search.
    const Matrix thin = makeMatrix({1e-7, 0, 0}, {0, 5, 0}, {0, 0, 5});
    // The volume is 2.5e-6 rather than zero, but a cut-off of 7 spans 7e7 cells along the first
    // axis.
    EXPECT_THROW(EwaldSummation(thin, cloud.positions, cloud.charges, 0.5, 7, 4), InvalidOperationException);

    const EwaldSummation sum(triclinic, cloud.positions, cloud.charges, 0.5, 7, 4);
    EXPECT_THROW(sum.calculateRealSpacePotential(4), ArgumentOutOfRangeException);
    // Without cut-offs only the self term remains.
    const EwaldSummation bare(triclinic, cloud.positions, cloud.charges, 0.5, 0, 0);
    // Zero is a valid cut-off, unlike the -1 above: no distance is below it, and the only wave
    // vector left is the excluded zero one.
    EXPECT_DOUBLE_EQ(bare.calculateEnergy(), bare.calculateSelfEnergy());
}

}  // namespace
