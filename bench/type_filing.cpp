// Founding of new structure types in one space-group folder: the cost per type must not grow with the
// number of types already there. Reports the CPU time (user and system, of the filing thread) per type of
// the first and of the last tenth; the wall time of file-system calls varies too much with other load.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <time.h>

#include <filesystem>
#include <string>
#include <typeinfo>

#include "RavidurirazoDozeridOvireravu/StructureModel/StructureTypeFolder.hpp"

namespace {

namespace fs = std::filesystem;
using RavidurirazoDozeridOvireravu::StructureModel::StructureTypeIndex;

double threadCpuSeconds() {
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

void BM_FoundTenThousandTypes(benchmark::State& state) {
    constexpr int typeCount = 10000;
    constexpr int tenth = typeCount / 10;
    const fs::path root = fs::temp_directory_path() / ("tavrin-bench-type-filing-" + std::to_string(::getpid()));
    double first = 0.0;
    double last = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root);
        const fs::path spaceGroup = root / "Optima" / "SpaceGroup-227";
        fs::create_directories(spaceGroup);
        StructureTypeIndex index;
        state.ResumeTiming();
        double start = threadCpuSeconds();
        for (int k = 0; k < typeCount; ++k) {
            const std::string text =
                "Space.Group.Number\t227\n\n&environment_0\n\tSite.Multiplicity\t\t" + std::to_string(k) + "\n";
            benchmark::DoNotOptimize(index.getStructureIndex(typeid(index), spaceGroup, text));
            if (k + 1 == tenth || k + 1 == typeCount - tenth || k + 1 == typeCount) {
                const double now = threadCpuSeconds();
                const double seconds = now - start;
                if (k + 1 == tenth) {
                    first = seconds;
                } else if (k + 1 == typeCount) {
                    last = seconds;
                }
                start = now;
            }
        }
    }
    fs::remove_all(root);
    state.counters["first_tenth_us_per_type"] = first / tenth * 1e6;
    state.counters["last_tenth_us_per_type"] = last / tenth * 1e6;
    state.counters["last_over_first"] = last / first;
}
BENCHMARK(BM_FoundTenThousandTypes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
