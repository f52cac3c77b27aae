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

// The steady clock never runs backwards, so a change of the system time can't distort the sums
// built from these differences.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One worker's loop over structure numbers: generate, design, convert and test, file.
void designs(benchmark::State& state, const DesignBench::Crystal& crystal) {
    // The process id and the crystal name keep the folders of concurrent processes and of the four
    // compositions apart.
    const fs::path work =
        fs::temp_directory_path() / ("tavrin-bench-design-" + std::to_string(::getpid()) + "-" + crystal.name);
    // Clears what an earlier run under the same process id may have left; a missing folder is no
    // error here.
    fs::remove_all(work);
    fs::create_directories(work);
    // The same text sets up both the design and the report parameters, and it names the work
    // folder just created.
    const System::IO::StreamReader text(DesignBench::parameterText(work));
    CrystalDesignParameters parameters;
    parameters.initialize(text);
    CrystalProductionReportParameters reportParameters;
    reportParameters.initialize(text, 0);
    const fs::path processFolder = work / "Factory" / "bench" / "Mpi_0";
    fs::create_directories(processFolder);
    CrystalProductionReporter reporter;
    reporter.setCrystalProductionReportParameters(reportParameters);
    reporter.setProductionFolderPath(processFolder);

    RandomStructureGenerator generator;
    DesignBench::setUpGenerator(generator, crystal, parameters);
    CrystalDesigner designer;
    designer.setDesignParameters(parameters);
    const double preciseRate =
        parameters.getPreciseOptimizationParameters().getFeasibleGeometricalConstraintErrorRate();

    // These totals are local, so they start from zero whenever the library calls the function
    // again with another iteration count.
    double optimizerSeconds = 0.0;
    double designSeconds = 0.0;
    double filingSeconds = 0.0;
    std::uint64_t steps = 0;
    std::uint64_t feasible = 0;
    std::uint64_t exceptional = 0;
    // Wraps each optimiser stage the designer hands over, so that its time can be separated from
    // the rest of the design. It captures the totals by reference and must not outlive them.
    const CrystalDesigner::StageRunner timedStage = [&](CrystalOptimizer& optimizer,
                                                        AlgebraicCrystalStructure& structure) {
        const auto start = Clock::now();
        optimizer.optimize(structure);
        optimizerSeconds += secondsSince(start);
        // Adds the configured step number of the stage, not a count of steps measured while it
        // ran.
        steps += optimizer.getOptimizationParameters().getNumberOfIterativeBalanceSteps();
    };
    for (auto _ : state) {
        BooleanCrystalStructure structure;
        try {
            generator.generate(structure);
            // Started after generation, so the cost of the random start appears in none of the
            // millisecond counters, though it does lower designs_per_second.
            const auto designStart = Clock::now();
            designer.designCrystal(structure, timedStage);
            designSeconds += secondsSince(designStart);
            const auto filingStart = Clock::now();
            // The error rate of the precise stage is set before the conversion and the feasibility
            // test, so both see it. The conversion counts as filing time.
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
            // An exception ends only this design. The iteration still counts in n, so the shares
            // and means below are taken over all starts, not just the completed ones.
            ++exceptional;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["feasible_share"] = static_cast<double>(feasible) / n;
    state.counters["exceptional_share"] = static_cast<double>(exceptional) / n;
    state.counters["steps_per_design"] = static_cast<double>(steps) / n;
    state.counters["optimizer_ms"] = 1e3 * optimizerSeconds / n;
    // Whatever design time the stages did not use is booked as constraint work. With 5.0 s of
    // design, 4.2 s of it in the optimiser, and 10 iterations, this gives 1e3 * 0.8 / 10 = 80 ms.
    state.counters["constraints_ms"] = 1e3 * (designSeconds - optimizerSeconds) / n;
    state.counters["filing_ms"] = 1e3 * filingSeconds / n;
    // The library divides a rate counter by CPU time unless told otherwise, hence designs per
    // core-second.
    state.counters["designs_per_second"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    fs::remove_all(work);
}

// The reference points into the static list of crystals() and stays valid until the program ends.
// An unknown name throws instead of falling back to another crystal.
const DesignBench::Crystal& crystalNamed(const std::string& name) {
    for (const auto& crystal : DesignBench::crystals()) {
        if (name == crystal.name) return crystal;
    }
    throw std::invalid_argument(name);
}

// At least five seconds per composition, because random starts differ in cost and outcome and a
// few designs would give unsteady means.
BENCHMARK_CAPTURE(designs, rock_salt, crystalNamed("rock_salt"))->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK_CAPTURE(designs, rutile, crystalNamed("rutile"))->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK_CAPTURE(designs, perovskite, crystalNamed("perovskite"))->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK_CAPTURE(designs, spinel, crystalNamed("spinel"))->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace
