// Designs per core-second from random starts of four ionic compositions, with the example file's
// settings (step budget 20000), split into optimiser stages, constraint updates and filing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "DesignBenchSupport.hpp"
#include "RavidurirazoDozeridOvireravu/Design/CrystalDesignParameters.hpp"
#include "RavidurirazoDozeridOvireravu/Design/CrystalDesigner.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalProductionReportParameters.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalProductionReporter.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Generation/RandomStructureGenerator.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "System/IO/StreamReader.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using RavidurirazoDozeridOvireravu::Design::CrystalDesigner;
using RavidurirazoDozeridOvireravu::Design::CrystalDesignParameters;
using RavidurirazoDozeridOvireravu::Design::Diagnostics::CrystalProductionReporter;
using RavidurirazoDozeridOvireravu::Design::Diagnostics::CrystalProductionReportParameters;
using RavidurirazoDozeridOvireravu::Design::Generation::RandomStructureGenerator;
using RavidurirazoDozeridOvireravu::Design::Optimization::CrystalOptimizer;
using RavidurirazoDozeridOvireravu::StructureModel::AlgebraicCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanCrystalStructure;

// The design blocks and the filing settings of examples/prediction-NaCl.txt.
std::string parameterText(const fs::path& workFolder) {
    return "&CRYSTAL_PREDICTION_COMPUTER_SETTINGS\n"
           "Work.Folder.Path \"" +
           workFolder.string() +
           "\"\n"
           "Infeasible.Crystal.Data.Outputs OFF\nExceptional.Crystal.Data.Outputs OFF\n"
           "Space.Group.Precision 0.1\nFeasible.Space.Group.Number.Range 1 230\nMD.Record.Frequency 0\n"
           "&INTERATOMIC_DISTANCE_CONSTRAINTS\nMinimum.Exclusion.Distance.Ratio 1.3\n"
           "&STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS\nMaximum.Steps.of.Structural.Optimization 20000\n"
           "Maximum.Steps.of.Ceaseless.Global.Structural.Optimization 2500\nInteratomic.Distance.Tracer.Timeout 100\n"
           "Unit.Cell.Reduction.Timeout 200\nInteratomic.Distance.Tracer.Cutoff.Ratio 4.0\n"
           "Interatomic.Distance.Constrainer.Cutoff.Ratio 2.0\n"
           "&GLOBAL_STRUCTURAL_OPTIMIZATION\nNumber.of.Iterative.Balance.Steps 25\n"
           "Initial.Maximum.Atomic.Displacement 0.5\nFinal.Maximum.Atomic.Displacement 0.5\n"
           "Feasible.Geometrical.Constraint.Error.Rate 1.0\n"
           "&LOCAL_STRUCTURAL_OPTIMIZATION\nNumber.of.Iterative.Balance.Steps 2000\n"
           "Initial.Maximum.Atomic.Displacement 0.3\nFinal.Maximum.Atomic.Displacement 0.05\n"
           "Feasible.Geometrical.Constraint.Error.Rate 0.1\n"
           "&PRECISE_STRUCTURAL_OPTIMIZATION\nNumber.of.Iterative.Balance.Steps 4000\n"
           "Initial.Maximum.Atomic.Displacement 0.1\nFinal.Maximum.Atomic.Displacement 0.005\n"
           "Feasible.Geometrical.Constraint.Error.Rate 0.05\n"
           "&INITIAL_STRUCTURE_GENERATION\nInitial.Packing.Fraction 0.7\nMaximum.Lattice.Length.Ratio 3.0\n"
           "Maximum.Lattice.Angle 120\nMinimum.Lattice.Angle 60\n";
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One worker's loop over structure numbers: generate, design, convert and test, file.
void designs(benchmark::State& state, const DesignBench::Crystal& crystal) {
    const fs::path work =
        fs::temp_directory_path() / ("tavrin-bench-design-" + std::to_string(::getpid()) + "-" + crystal.name);
    fs::remove_all(work);
    fs::create_directories(work);
    const System::IO::StreamReader text(parameterText(work));
    CrystalDesignParameters parameters;
    parameters.initialize(text);
    CrystalProductionReportParameters reportParameters;
    reportParameters.initialize(text, 0);
    const fs::path processFolder = work / "Factory" / "bench" / "Mpi_0";
    fs::create_directories(processFolder);
    CrystalProductionReporter reporter;
    reporter.setCrystalProductionReportParameters(reportParameters);
    reporter.setProductionFolderPath(processFolder);

    RandomStructureGenerator::Composition composition;
    double volume = 0.0;
    for (const auto& [setting, count] : crystal.formulaUnit) {
        const auto species = setting.species();
        composition.add(species, count);
        const double r = species.ionicRadius.getMaximum();
        volume += count * 1.33333333333333 * r * r * r;
    }
    const auto& generation =
        parameters.getInitialStructureGenerationParameters().getRandomStructureGenerationParameters();
    RandomStructureGenerator generator;
    generator.setGenerationParameters(generation);
    generator.setComposition(composition);
    generator.setTargetVolume(volume / generation.getInitialPackingFraction());
    CrystalDesigner designer;
    designer.setDesignParameters(parameters);
    const double preciseRate =
        parameters.getPreciseOptimizationParameters().getFeasibleGeometricalConstraintErrorRate();

    double optimizerSeconds = 0.0;
    double designSeconds = 0.0;
    double filingSeconds = 0.0;
    std::uint64_t steps = 0;
    std::uint64_t feasible = 0;
    std::uint64_t exceptional = 0;
    const CrystalDesigner::StageRunner timedStage = [&](CrystalOptimizer& optimizer,
                                                        AlgebraicCrystalStructure& structure) {
        const auto start = Clock::now();
        optimizer.optimize(structure);
        optimizerSeconds += secondsSince(start);
        steps += optimizer.getOptimizationParameters().getNumberOfIterativeBalanceSteps();
    };
    for (auto _ : state) {
        BooleanCrystalStructure structure;
        try {
            generator.generate(structure);
            const auto designStart = Clock::now();
            designer.designCrystal(structure, timedStage);
            designSeconds += secondsSince(designStart);
            const auto filingStart = Clock::now();
            structure.setFeasibleErrorRate(preciseRate);
            const auto optimal = structure.toOptimalCrystalStructure();
            if (structure.isFeasible()) {
                ++feasible;
                reporter.reportOptimalCrystal(optimal);
            } else {
                reporter.reportInfeasibleCrystal(optimal, std::string("Mpi_0_Production_1"));
            }
            filingSeconds += secondsSince(filingStart);
        } catch (const std::exception&) {
            ++exceptional;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["feasible_share"] = static_cast<double>(feasible) / n;
    state.counters["exceptional_share"] = static_cast<double>(exceptional) / n;
    state.counters["steps_per_design"] = static_cast<double>(steps) / n;
    state.counters["optimizer_ms"] = 1e3 * optimizerSeconds / n;
    state.counters["constraints_ms"] = 1e3 * (designSeconds - optimizerSeconds) / n;
    state.counters["filing_ms"] = 1e3 * filingSeconds / n;
    state.counters["designs_per_second"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    fs::remove_all(work);
}

const DesignBench::Crystal& crystalNamed(const std::string& name) {
    for (const auto& crystal : DesignBench::crystals()) {
        if (name == crystal.name) return crystal;
    }
    throw std::invalid_argument(name);
}

BENCHMARK_CAPTURE(designs, rock_salt, crystalNamed("rock_salt"))->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK_CAPTURE(designs, rutile, crystalNamed("rutile"))->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK_CAPTURE(designs, perovskite, crystalNamed("perovskite"))->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK_CAPTURE(designs, spinel, crystalNamed("spinel"))->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace
