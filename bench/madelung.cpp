// Madelung energy of large cells: the Ewald parts on their own and the whole calculation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Enthalpy/EwaldSummation.hpp"
#include "RavidurirazoDozeridOvireravu/Enthalpy/MadelungEnergyCalculator.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"

namespace {

using RavidurirazoDozeridOvireravu::Enthalpy::EwaldSummation;
using RavidurirazoDozeridOvireravu::Enthalpy::MadelungEnergyCalculator;
using RavidurirazoDozeridOvireravu::StructureModel::OptimalAtom;
using RavidurirazoDozeridOvireravu::StructureModel::OptimalCrystalStructure;
using Ion = RoviVuzarod::Generic::IonicAtomicNumber;
using Vector = EwaldSummation::Vector;

// Rock salt, n x n x n conventional cells (8 n^3 atoms) in an oblique setting of the same lattice,
// every ion shifted a little so that no symmetry helps.
struct Supercell {
    EwaldSummation::Matrix cell;
    // Cartesian, in bohr like the cell; entry i of charges belongs to entry i here.
    std::vector<Vector> positions;
    std::vector<double> charges;
};

Supercell makeSupercell(int n) {
    // About 5.64 angstrom in bohr.
    const double a = 10.6592;
    const double size = a * n;
    Supercell s;
    // Rows a, b, c + a: the same lattice, not orthogonal.
    s.cell(0, 0) = size;
    s.cell(1, 1) = size;
    // With the entries not set here at zero, adding a to c leaves the determinant at size^3, so
    // the volume is that of the cubic cell.
    s.cell(2, 0) = size;
    s.cell(2, 2) = size;
    unsigned state = 7;
    // A linear congruential generator from a fixed start, so the cell is the same in every run.
    // The 16 bits taken map to 0..1, hence each shift lies between -0.025 and 0.025.
    const auto jitter = [&state]() {
        state = state * 1103515245u + 12345u;
        return 0.05 * (static_cast<double>((state >> 8) & 0xffff) / 65535.0 - 0.5);
    };
    for (int i = 0; i < 2 * n; ++i) {
        for (int j = 0; j < 2 * n; ++j) {
            for (int k = 0; k < 2 * n; ++k) {
                // The braces fix the order of the three draws as x, y, z; function-call
                // parentheses would leave it to the compiler.
                s.positions.push_back(Vector{i * a / 2 + jitter(), j * a / 2 + jitter(), k * a / 2 + jitter()});
                // Neighbours along an axis differ in parity and so in sign. There are 2n ions
                // along each edge, an even number, so the signs also alternate across the cell
                // boundary and the charges sum to zero.
                s.charges.push_back((i + j + k) % 2 == 0 ? 1.0 : -1.0);
            }
        }
    }
    return s;
}

// The calculator's splitting parameter and cut-offs for a cell.
EwaldSummation makeSummation(const Supercell& s) {
    const double volume = std::fabs(VovaRudeduz::LinearAlgebra::determinant(s.cell));
    const double count = static_cast<double>(s.charges.size());
    // With 8 n^3 ions this falls as 1 / sqrt(n). For n = 5: volume 53.296^3 = 151,385, alpha =
    // 0.0557, which gives cut-offs of about 66.8 in real space and 0.414 in reciprocal space.
    const double alpha = std::sqrt(M_PI) * std::pow(count / (volume * volume), 1.0 / 6.0) / 1.8897261246257702;
    // At these cut-offs exp(-(alpha r)^2) and exp(-k^2 / (4 alpha^2)) are both 1e-6; changing one
    // factor alone would leave the two sums cut at different accuracy.
    return EwaldSummation(s.cell, s.positions, s.charges, alpha, 3.716922188849838 / alpha, 7.433844377699676 * alpha);
}

void BM_RealSpaceEnergy(benchmark::State& state) {
    const Supercell s = makeSupercell(static_cast<int>(state.range(0)));
    // Built before the loop, so only the sum is timed; BM_EwaldSummation builds it inside and
    // includes that cost.
    const EwaldSummation summation = makeSummation(s);
    for (auto _ : state) {
        benchmark::DoNotOptimize(summation.calculateRealSpaceEnergy());
    }
    state.counters["atoms"] = static_cast<double>(s.charges.size());
}

void BM_ReciprocalSpaceEnergy(benchmark::State& state) {
    const Supercell s = makeSupercell(static_cast<int>(state.range(0)));
    const EwaldSummation summation = makeSummation(s);
    for (auto _ : state) {
        benchmark::DoNotOptimize(summation.calculateReciprocalSpaceEnergy());
    }
    state.counters["atoms"] = static_cast<double>(s.charges.size());
}

void BM_EwaldSummation(benchmark::State& state) {
    const Supercell s = makeSupercell(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(makeSummation(s).calculateEnergy());
    }
    state.counters["atoms"] = static_cast<double>(s.charges.size());
}

// Voronoi copy, neighbour identification, charge assignment and Ewald sum.
void BM_MadelungEnergyCalculator(benchmark::State& state) {
    const Supercell s = makeSupercell(static_cast<int>(state.range(0)));
    OptimalCrystalStructure structure;
    structure.setUnitCell(RoviVuzarod::Crystallography::UnitCell(s.cell));
    std::vector<OptimalAtom> atoms;
    for (std::size_t i = 0; i < s.positions.size(); ++i) {
        atoms.emplace_back(Ion(s.charges[i] > 0 ? "Na+" : "Cl-"), s.positions[i]);
    }
    structure.setAtoms(std::move(atoms));
    MadelungEnergyCalculator calculator;
    calculator.getIonChargeDictionary()[Ion("Na+")] = 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(calculator.calculateEnergy(structure));
    }
    // Read from s, as atoms was moved into the structure.
    state.counters["atoms"] = static_cast<double>(s.positions.size());
}

// n = 5: 1,000 atoms.
BENCHMARK(BM_RealSpaceEnergy)->Arg(3)->Arg(5)->Arg(7)->Unit(benchmark::kMillisecond);
// n = 3, 5 and 7 are 216, 1,000 and 2,744 atoms.
BENCHMARK(BM_ReciprocalSpaceEnergy)->Arg(3)->Arg(5)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EwaldSummation)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MadelungEnergyCalculator)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
