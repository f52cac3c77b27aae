// Optimiser steps per second on real ionic cells whose pair lists the structure models build.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "DesignBenchSupport.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Optimization/CrystalOptimizer.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Optimization/IterativeBalanceOptimizationParameters.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "System/IO/StreamReader.hpp"

namespace {

using RavidurirazoDozeridOvireravu::Design::Optimization::CrystalOptimizer;
using RavidurirazoDozeridOvireravu::Design::Optimization::IterativeBalanceOptimizationParameters;
using RavidurirazoDozeridOvireravu::StructureModel::AlgebraicCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanCrystalStructure;

// The crystal stretched by 5 %, its bonds and pairs as a design's refresh makes them (distance
// constraints, then the coordination numbers enforced), as the algebraic twin the optimiser relaxes.
AlgebraicCrystalStructure stretchedCrystal(const DesignBench::Crystal& crystal, bool primitive) {
    DesignBench::Cell cell = DesignBench::loadCell(crystal, primitive);
    // Lattice and Cartesian positions grow by the same factor, so the fractional coordinates stay
    // put and every distance rises by 5 %: a Ti-O bond of 1.95 angstrom becomes 2.0475.
    cell.unitCell.setLatticeMatrix(cell.unitCell.getLatticeMatrix() * 1.05);
    for (auto& atom : cell.atoms) atom.position *= 1.05;
    BooleanCrystalStructure structure;
    structure.setStructure(cell.unitCell, std::move(cell.atoms));
    // The same ratio is given to the optimiser in optimizerSteps; change both together, or the
    // pairs are built under one ratio and relaxed under another.
    structure.setExclusiveRadiusRatio(1.3);
    // The order matters: the distances are traced on the stretched cell first, the constrained
    // pairs are then updated and turned into bonds and other pairs, and only then can the
    // coordination numbers be enforced on them.
    structure.traceInteratomicDistances();
    structure.updateConstrainedPairs();
    structure.constrainInteratomicDistances();
    structure.enforceCoordinationNumbers();
    AlgebraicCrystalStructure algebraic;
    algebraic.import(structure);
    return algebraic;
}

// Sums ten lists, five kinds of pair each in a plain and a translated form. The translated ones
// matter most in small cells, where many neighbours are periodic images.
std::size_t pairCount(const AlgebraicCrystalStructure& s) {
    return s.getCovalentBondPairs().size() + s.getCovalentExclusionPairs().size() + s.getIonicBondPairs().size() +
           s.getIonicExclusionPairs().size() + s.getIonicRepulsionPairs().size() +
           s.getTranslatedCovalentBondPairs().size() + s.getTranslatedCovalentExclusionPairs().size() +
           s.getTranslatedIonicBondPairs().size() + s.getTranslatedIonicExclusionPairs().size() +
           s.getTranslatedIonicRepulsionPairs().size();
}

// One local stage of the example parameter file (2000 steps, 0.3 to 0.05 angstrom) per iteration, each
// from the same stretched start.
void optimizerSteps(benchmark::State& state, const DesignBench::Crystal& crystal, bool primitive) {
    // Built once before the loop, so that loading the file and making the pairs stay out of the
    // timing.
    const AlgebraicCrystalStructure start = stretchedCrystal(crystal, primitive);
    IterativeBalanceOptimizationParameters local;
    local.initialize(System::IO::StreamReader(""), IterativeBalanceOptimizationParameters::localStage);
    CrystalOptimizer optimizer;
    optimizer.setOptimizationParameters(local, 1.3);
    AlgebraicCrystalStructure work = start;
    std::uint64_t steps = 0;
    for (auto _ : state) {
        // Restores the stretched start; without it, later passes would begin from an already
        // relaxed structure. The copy is part of the measured time.
        work = start;
        optimizer.optimize(work);
        benchmark::DoNotOptimize(work.getAtoms().data());
        // Counts the configured steps of the stage, so steps_per_second rests on the step budget
        // and not on a measured count.
        steps += local.getNumberOfIterativeBalanceSteps();
    }
    state.counters["atoms"] = static_cast<double>(start.getAtoms().size());
    state.counters["pairs"] = static_cast<double>(pairCount(start));
    state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}

// Returns a reference into the static list, so no crystal is copied; a name not in it throws.
const DesignBench::Crystal& crystalNamed(const std::string& name) {
    for (const auto& crystal : DesignBench::crystals()) {
        if (name == crystal.name) return crystal;
    }
    throw std::invalid_argument(name);
}

// The last argument chooses the primitive cell: the conventional rock-salt cell holds 8 atoms on a
// face-centred lattice, and a quarter of it leaves 2.
BENCHMARK_CAPTURE(optimizerSteps, rock_salt_2_atoms, crystalNamed("rock_salt"), true)->Unit(benchmark::kMillisecond);
// The conventional rutile cell is already primitive, with 2 Ti and 4 O.
BENCHMARK_CAPTURE(optimizerSteps, rutile_6_atoms, crystalNamed("rutile"), false)->Unit(benchmark::kMillisecond);
// The same crystal in two sizes, 56 / 4 = 14 atoms here and 56 below, shows how the step rate
// changes with the number of atoms and pairs.
BENCHMARK_CAPTURE(optimizerSteps, spinel_primitive_14_atoms, crystalNamed("spinel"), true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(optimizerSteps, spinel_conventional_56_atoms, crystalNamed("spinel"), false)
    ->Unit(benchmark::kMillisecond);

}  // namespace
