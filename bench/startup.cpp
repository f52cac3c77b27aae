// Processor time of an empty run of the program: an extraction over a CIF folder without files, from the start
// of the process to its exit (the banner, the parameter file, the settings, the folders, the report); and the start
// of an appraisal over an empty CIF folder into a result tree of 100,102 folders, which the run checks and sweeps.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// TAVRIN_STARTUP_BINARY measures another build of the program, such as an earlier one.
std::string programPath() {
    const char* other = std::getenv("TAVRIN_STARTUP_BINARY");
    return other != nullptr ? std::string(other) : std::string(TAVRIN_BINARY);
}

// Runs the program once; returns the child's user and system time in seconds, or a negative value on failure.
double runOnce(const std::string& program, const fs::path& parameters, const char* mode) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) {
            ::_exit(127);
        }
        std::vector<std::string> arguments{program, mode, "-i", parameters.string()};
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1.0;
    }
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Runs the program of the mode once per iteration, with its processor time per run as a counter.
void timeRuns(benchmark::State& state, const fs::path& parameters, const char* mode) {
    const std::string program = programPath();
    double cpuSeconds = 0.0;
    for (auto _ : state) {
        const double used = runOnce(program, parameters, mode);
        if (used < 0.0) {
            state.SkipWithError("the program did not run to a normal end");
            break;
        }
        cpuSeconds += used;
    }
    state.counters["cpu_ms/run"] = cpuSeconds / static_cast<double>(state.iterations()) * 1e3;
    state.SetLabel(program);
}

void emptyRun(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("tavrin-bench-startup-" + std::to_string(::getpid()));
    fs::create_directories(folder / "cif");
    fs::create_directories(folder / "work");
    const fs::path parameters = folder / "parameters.txt";
    std::ofstream(parameters) << "&CRYSTAL_EXTRACTION_COMPUTER_SETTINGS\n"
                              << "Cif.Database.Folder.Path \"" << (folder / "cif").string() << "\"\n"
                              << "Work.Folder.Path \"" << (folder / "work").string() << "\"\n";
    timeRuns(state, parameters, "--crystal=extraction");
    fs::remove_all(folder);
}
BENCHMARK(emptyRun)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

// A result tree as runs leave it: 100 space groups of 500 types, each type folder with its fingerprint and one
// composition folder with its crystal; 100,102 folders and 100,000 files in all.
void makeResultTree(const fs::path& tree) {
    for (int group = 1; group <= 100; ++group) {
        const fs::path spaceGroup = tree / "Optima" / ("SpaceGroup-" + std::to_string(group));
        for (int type = 1; type <= 500; ++type) {
            const fs::path typeFolder = spaceGroup / ("Type-" + std::to_string(type));
            fs::create_directories(typeFolder / "O_3_Ca_1_Zr_1");
            std::ofstream(typeFolder / "fingerprint.txt") << "Space.Group.Number\t" << group << "\n";
            std::ofstream(typeFolder / "O_3_Ca_1_Zr_1" / "conventionalStructure.cif") << "data_x\n";
        }
    }
}

void startOnALargeResultTree(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("tavrin-bench-tree-" + std::to_string(::getpid()));
    fs::create_directories(folder / "cif");
    makeResultTree(folder / "out" / "AppraisedCrystals");
    const fs::path parameters = folder / "parameters.txt";
    std::ofstream(parameters) << "&CRYSTAL_APPRAISAL_COMPUTER_SETTINGS\n"
                              << "Cif.Database.Folder.Path \"" << (folder / "cif").string() << "\"\n"
                              << "Output.Folder.Path \"" << (folder / "out").string() << "\"\n\n"
                              << "&CHEMICAL_ELEMENT_REPLACEMENT\nSr Ca\n";
    timeRuns(state, parameters, "--crystal=appraisal");
    fs::remove_all(folder);
}
BENCHMARK(startOnALargeResultTree)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->UseRealTime();

}  // namespace
