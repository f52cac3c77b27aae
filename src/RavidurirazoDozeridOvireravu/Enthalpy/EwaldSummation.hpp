// Ewald summation of the Coulomb energy of periodic point charges.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "VovaRudeduz/LinearAlgebra/NumericalMatrix.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {
class PeriodicNeighbourSearch;
}

namespace RavidurirazoDozeridOvireravu::Enthalpy {

// Point charges (elementary charges) at Cartesian positions (bohr) in a cell whose rows are the lattice
// vectors; energies in hartree, potentials in hartree per elementary charge. The real-space part runs over
// a cell list, the reciprocal part over structure factors, so both cost linear time per atom and per
// lattice vector. Positions need not lie inside the cell.
class EwaldSummation {
public:
    using Matrix = VovaRudeduz::LinearAlgebra::NumericalMatrix<double, 3, 3>;
    using Vector = VovaRudeduz::LinearAlgebra::NumericalVector<double, 3>;

    // Throws ArgumentOutOfRangeException when the counts of positions and charges differ, for a splitting
    // parameter that is not finite and positive or a negative or non-finite cut-off, and
    // InvalidOperationException for a singular or non-finite cell or a summation box that is unbounded.
    EwaldSummation(const Matrix& cell, const std::vector<Vector>& positions, const std::vector<double>& charges,
                   double ewaldParameter, double realSpaceCutoff, double reciprocalSpaceCutoff);
    EwaldSummation(const EwaldSummation&) = default;
    EwaldSummation(EwaldSummation&&) noexcept = default;
    EwaldSummation& operator=(const EwaldSummation&) = default;
    EwaldSummation& operator=(EwaldSummation&&) noexcept = default;
    virtual ~EwaldSummation() = default;

    // Real-space, reciprocal-space and self parts together.
    double calculateEnergy() const;
    // 1/2 sum over pairs and images closer than the real-space cut-off of q_i q_j erfc(alpha r) / r.
    double calculateRealSpaceEnergy() const;
    // (2 pi / V) sum over the reciprocal box of exp(-G^2 / 4 alpha^2) |S(G)|^2 / G^2.
    double calculateReciprocalSpaceEnergy() const;
    // -alpha / sqrt(pi) sum of q_i^2.
    double calculateSelfEnergy() const;

    // Real-space potential at atom i from every other charge and every image of all charges.
    // Throws ArgumentOutOfRangeException for an index outside the atom list.
    double calculateRealSpacePotential(std::size_t atomIndex) const;
    // Reciprocal-space potential at atom i, less the self term 2 q_i alpha / sqrt(pi).
    double calculateReciprocalSpacePotential(std::size_t atomIndex) const;

    // |det| of the cell: a left-handed cell has the same volume as its mirror image.
    double getVolume() const { return volume; }
    std::size_t getAtomCount() const { return charges.size(); }

private:
    struct ReciprocalBox {
        int lower[3];
        int upper[3];
    };

    // Calls visit(q_j, squared distance, j) for every image of every atom j >= firstIndex within the cut-off
    // of atom i, atom i itself excluded.
    template <typename Visit>
    void visitRealSpaceNeighbours(std::size_t atomIndex, std::size_t firstIndex, Visit&& visit) const;
    // exp(i 2 pi h f) per axis, h over the box, laid out [axis][h - lower][atom].
    void fillPhaseTables(std::vector<double>& cosines, std::vector<double>& sines) const;
    // Calls visit(exp(-G^2 / 4 alpha^2) / G^2, Re S(G), Im S(G), phaseAt) for every G of the box but the origin;
    // phaseAt(i) gives cos and sin of G . x_i.
    template <typename Visit>
    void visitReciprocalVectors(Visit&& visit) const;
    void checkAtomIndex(std::size_t atomIndex, const char* methodName) const;

    Matrix lattice;
    Matrix inverseLattice;
    double volume = 0.0;
    double alpha = 1.0;
    double realCutoff = 0.0;
    double reciprocalCutoff = 0.0;
    std::vector<double> charges;
    // Cell list of the positions wrapped into the cell (read only once built, so copies share it), and
    // the charges in its bin order.
    std::shared_ptr<const StructureModel::Internal::PeriodicNeighbourSearch> search;
    std::vector<double> binnedCharges;
    // Reach of the cut-off in fractional units per axis.
    double fractionalReach[3] = {0.0, 0.0, 0.0};
    ReciprocalBox box{};
};

}  // namespace RavidurirazoDozeridOvireravu::Enthalpy
