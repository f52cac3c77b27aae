// Cost of the Voronoi candidate search and neighbour identification of a real crystal and its supercells.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"

namespace {

using RavidurirazoDozeridOvireravu::StructureModel::VoronoiAtom;
using RavidurirazoDozeridOvireravu::StructureModel::VoronoiCrystalStructure;
using RoviVuzarod::Crystallography::UnitCell;

// LiFePO4 (orthorhombic, 28 atoms per cell).
const VoronoiCrystalStructure& unitStructure() {
    // Read from disk once, at the first call, and shared by both benchmarks. That call comes from
    // supercell, before the timed loops, so file reading is not measured.
    static const VoronoiCrystalStructure structure(RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(
        std::string(TAVRIN_TEST_DATA_DIR) + "/cif/pymatgen-test-files_LiFePO4.cif"));
    return structure;
}

// The n x n x n supercell.
VoronoiCrystalStructure supercell(int n) {
    const VoronoiCrystalStructure& unit = unitStructure();
    const UnitCell::Matrix& lattice = unit.getUnitCell().getLatticeMatrix();
    std::vector<VoronoiAtom> atoms;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < n; ++k) {
                // The rows of the lattice are the cell vectors: i = 1, j = 0, k = 1 shifts a copy
                // by row 0 plus row 2. The shift is added to the positions directly, so they stay
                // in the length unit of the lattice.
                const UnitCell::Vector shift = lattice.getRow(0) * static_cast<double>(i) +
                                               lattice.getRow(1) * static_cast<double>(j) +
                                               lattice.getRow(2) * static_cast<double>(k);
                for (const VoronoiAtom& atom : unit.getAtoms()) {
                    atoms.emplace_back(atom.getIon(), atom.getPosition() + shift);
                }
            }
        }
    }
    VoronoiCrystalStructure structure;
    // All three vectors grow by n while the positions keep their lengths, so the n * n * n copies
    // fill the larger cell: n = 2 gives 8 * 28 = 224 atoms.
    structure.setStructure(UnitCell(lattice * static_cast<double>(n)), std::move(atoms));
    return structure;
}

// Candidate search alone: the short-distance test on a structure whose candidates are not known yet.
void candidateSearch(benchmark::State& state) {
    const VoronoiCrystalStructure prototype = supercell(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The copy is left out of the time. The prototype itself is only copied and read, so each
        // iteration begins from the same state.
        state.PauseTiming();
        VoronoiCrystalStructure structure = prototype;
        // Writes back the position the atom already has, so the geometry under test stays that of
        // the prototype.
        structure.getAtoms()[0].setPosition(prototype.getAtoms()[0].getPosition());
        state.ResumeTiming();
        benchmark::DoNotOptimize(structure.hasInfeasibleInteratomicDistance(0.5));
    }
    state.counters["atoms"] = static_cast<double>(prototype.getAtoms().size());
    // The atom count is multiplied by the iterations, divided by the time and inverted, which
    // gives seconds per atom: 224 atoms in 2.24 ms show as 10 microseconds. A value that stays
    // level as n grows means linear cost.
    state.counters["perAtom"] =
        benchmark::Counter(static_cast<double>(prototype.getAtoms().size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// What the analyzer asks of one crystal: pruning tests, neighbours and linkings.
void analysis(benchmark::State& state) {
    const VoronoiCrystalStructure prototype = supercell(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The removals below change the structure, so each iteration needs a fresh copy; unlike in
        // candidateSearch, the copy counts in the time.
        VoronoiCrystalStructure structure = prototype;
        structure.removePartiallyOccupiedAtomsWithinDistance(0.5);
        structure.removeAtomsWithinDistance(0.1);
        benchmark::DoNotOptimize(structure.hasInfeasibleInteratomicDistance(0.5));
        structure.identifyOppositelyChargedNeighbours();
        benchmark::DoNotOptimize(structure.getPolyhedraLinkings());
    }
    state.counters["atoms"] = static_cast<double>(prototype.getAtoms().size());
    state.counters["perAtom"] =
        benchmark::Counter(static_cast<double>(prototype.getAtoms().size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

// n runs from 1 to 4, which makes 28, 224, 756 and 1792 atoms.
BENCHMARK(candidateSearch)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(analysis)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);
