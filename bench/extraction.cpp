// Whole extraction runs over a corpus of real crystals: files per second, peak memory, speed-up over one
// thread, the symmetry searches per file and the share of the run spent inside the symmetry library.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <spglib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Analysis/VoronoiCrystallographicAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Extraction/CrystalExtractor.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamWriter.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupTypeSearcher.hpp"
#include "System/IO/FileStream.hpp"

namespace fs = std::filesystem;

// Time spent inside the symmetry library, summed over all threads, and the number of symmetry searches (datasets
// and standardisations). The program's calls reach these definitions first; each forwards to the library's own
// function.
namespace {
// Atomic because the extraction's worker threads pass through the wrappers below at the same time.
// The extraction bench zeroes all four just before a run and reads them just after it, so the
// figures belong to that run alone.
std::atomic<std::int64_t> symmetryNanoseconds{0};
std::atomic<std::int64_t> datasetSearches{0};
std::atomic<std::int64_t> standardisations{0};
// A part of symmetryNanoseconds, not an addition to it: the time of a standardisation goes into
// both.
std::atomic<std::int64_t> standardisationNanoseconds{0};

template <typename Function>
Function nextDefinition(const char* name) {
    // RTLD_NEXT starts the search behind the object that makes the call, so it finds the library's
    // function and not the wrapper of the same name, which would call itself without end. This
    // needs the symmetry library to be linked as a shared one.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Measures its own lifetime: the clock starts at construction and the destructor adds the elapsed
// time. In the wrappers it is destroyed after the return expression has been evaluated, so the
// whole library call falls inside it.
struct SymmetryTimer {
    std::atomic<std::int64_t>* alsoTo = nullptr;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~SymmetryTimer() {
        const std::int64_t elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        symmetryNanoseconds += elapsed;
        if (alsoTo != nullptr) {
            *alsoTo += elapsed;
        }
    }
};
}  // namespace

extern "C" {
// The name, the C linkage and the parameters have to match the library's declaration, or the
// program's calls would not be bound to this definition.
SpglibDataset* spg_get_dataset(double lattice[3][3], double position[][3], const int types[], int num_atom,
                               double symprec) {
    // Looked up on the first call only; the initialisation of a static local is thread-safe, so
    // workers that arrive together wait for one lookup.
    static const auto next = nextDefinition<decltype(&spg_get_dataset)>("spg_get_dataset");
    ++datasetSearches;
    const SymmetryTimer timer;
    return next(lattice, position, types, num_atom, symprec);
}
int spg_standardize_cell(double lattice[3][3], double position[][3], int types[], int num_atom, int to_primitive,
                         int no_idealize, double symprec) {
    static const auto next = nextDefinition<decltype(&spg_standardize_cell)>("spg_standardize_cell");
    ++standardisations;
    const SymmetryTimer timer{&standardisationNanoseconds};
    return next(lattice, position, types, num_atom, to_primitive, no_idealize, symprec);
}
// Timed but not counted: a reduction raises symmetry_share and leaves searches/file as it is.
int spg_delaunay_reduce(double lattice[3][3], double symprec) {
    static const auto next = nextDefinition<decltype(&spg_delaunay_reduce)>("spg_delaunay_reduce");
    const SymmetryTimer timer;
    return next(lattice, symprec);
}
}

namespace {

namespace Extraction = RavidurirazoDozeridOvireravu::ApplicationServices::Extraction;

const fs::path sharedData = TAVRIN_SHARED_DATA_DIR;

// Built anew on each call: the corpus is removed by a static object's destructor, after other statics are gone.
fs::path corpusRoot() { return fs::temp_directory_path() / ("tavrin-bench-extraction-" + std::to_string(::getpid())); }

// The real crystals, each copied `copies` times under other names, and a 2x1x1 supercell of each.
fs::path buildCorpus(int copies) {
    // One folder per number of copies, so the extraction runs with 4 copies and readAndOneSearch
    // share a corpus while the run with 12 has its own.
    const fs::path folder = corpusRoot() / ("corpus-" + std::to_string(copies));
    if (fs::exists(folder)) {
        return folder;
    }
    fs::create_directories(folder);
    RavidurirazoDozeridOvireravu::Analysis::VoronoiCrystallographicAnalyzer analyzer;
    analyzer.initialize(System::IO::StreamReader("&CRYSTALLOGRAPHIC_ANALYSIS_PARAMETERS\nSpace.Group.Precision 0.1\n"));
    for (const auto& entry : fs::directory_iterator(sharedData / "cif-ionic")) {
        if (entry.path().extension() != ".cif") {
            continue;
        }
        const std::string stem = entry.path().stem().string();
        for (int k = 0; k < copies; ++k) {
            // Spreads the copies over at most seven subfolders: with 12 copies, number 7 is back
            // in part-0 beside number 0. The number in the file name keeps the two apart.
            const fs::path subfolder = folder / ("part-" + std::to_string(k % 7));
            fs::create_directories(subfolder);
            fs::copy_file(entry.path(), subfolder / (stem + "-copy" + std::to_string(k) + ".cif"));
        }
        try {
            const auto structure = analyzer.readConventionalCifFile(
                RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(entry.path()));
            auto cell = structure.getUnitCell();
            auto lattice = cell.getLatticeMatrix();
            // Read before the row is doubled, because the second half of the supercell is shifted
            // by the original a, not by 2a.
            const auto a = lattice.getRow(0);
            for (std::size_t j = 0; j < 3; ++j) {
                lattice(0, j) *= 2.0;
            }
            cell.setLatticeMatrix(lattice);
            auto atoms = structure.getAtoms();
            // Fixed before the loop, which appends to the same vector: 8 atoms become 16, whereas
            // a bound that grew with the vector would never be reached.
            const std::size_t count = atoms.size();
            for (std::size_t i = 0; i < count; ++i) {
                // A copy, since push_back may reallocate the vector and leave a reference into it
                // dangling.
                auto shifted = atoms[i];
                shifted.setPosition(atoms[i].getPosition() + a);
                atoms.push_back(shifted);
            }
            RoviVuzarod::Crystallography::IO::CifStreamWriter(folder / (stem + "-supercell.cif"),
                                                              System::IO::FileMode::createNew)
                .write(RoviVuzarod::Crystallography::CrystallographicInformation(cell, atoms));
        } catch (...) {
            // A crystal the analyzer refuses gets no supercell; its copies still go into the corpus.
        }
    }
    return folder;
}

std::uint64_t countFiles(const fs::path& folder) {
    return static_cast<std::uint64_t>(
        std::count_if(fs::recursive_directory_iterator(folder), fs::recursive_directory_iterator(),
                      [](const auto& entry) { return entry.path().extension() == ".cif"; }));
}

// User and system time of the whole process.
double processCpuSeconds() {
    // Totals since the start of the process, over all its threads, so callers take the difference
    // of two readings.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A high-water mark of the whole process that does not fall again: a later run reports at least
// the peak of the earlier ones. Linux gives it in kilobytes, hence the division by 1024 for MiB.
long peakResidentKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Filled by the one-thread run and read by the runs after it, so that run has to be registered
// first for its number of copies.
std::map<int, double> singleThreadSeconds;  // per corpus size

// Arguments: thread count (0: every core), number of copies of each real crystal.
void extraction(benchmark::State& state) {
    const int threads =
        state.range(0) == 0 ? static_cast<int>(std::thread::hardware_concurrency()) : static_cast<int>(state.range(0));
    const int copies = static_cast<int>(state.range(1));
    const fs::path corpus = buildCorpus(copies);
    const std::uint64_t files = countFiles(corpus);
    const fs::path work = corpusRoot() / "work";
    const fs::path parameters = corpusRoot() / "parameters.txt";

    double seconds = 0.0;
    double cpuSeconds = 0.0;
    double symmetrySeconds = 0.0;
    double standardisationSeconds = 0.0;
    double datasets = 0.0;
    double standardised = 0.0;
    std::uint64_t optimal = 0;
    std::uint64_t exceptions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(work);
        fs::create_directories(work);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the extractor is given its path.
        std::ofstream(parameters) << "&CRYSTAL_EXTRACTION_COMPUTER_SETTINGS\n"
                                  << "Maximum.Number.of.Total.Threading " << threads << "\n"
                                  << "Cif.Database.Folder.Path \"" << corpus.string() << "\"\n"
                                  << "Work.Folder.Path \"" << work.string() << "\"\n\n"
                                  << "&CRYSTALLOGRAPHIC_ANALYSIS_PARAMETERS\nSpace.Group.Precision 0.1\n\n"
                                  << "&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\nE Any\n";
        Extraction::CrystalExtractor extractor;
        extractor.setInputFilePath(parameters);
        std::ostringstream discarded;
        // Keeps what the run writes to std::cout out of the benchmark's report. The old buffer has
        // to be back in place before the iteration ends, as discarded is destroyed there and
        // std::cout would be left with a dangling buffer.
        std::streambuf* const standardOutput = std::cout.rdbuf(discarded.rdbuf());
        symmetryNanoseconds = 0;
        datasetSearches = 0;
        standardisations = 0;
        standardisationNanoseconds = 0;
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processCpuSeconds();
        extractor.extractCrystals();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuSeconds += processCpuSeconds() - cpuStart;

        state.PauseTiming();
        std::cout.rdbuf(standardOutput);
        symmetrySeconds += static_cast<double>(symmetryNanoseconds.load()) * 1e-9;
        standardisationSeconds += static_cast<double>(standardisationNanoseconds.load()) * 1e-9;
        datasets += static_cast<double>(datasetSearches.load());
        standardised += static_cast<double>(standardisations.load());
        optimal = Extraction::optimalCifFileCount;
        exceptions = Extraction::exceptionCifFileCount;
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    const double perRun = seconds / runs;
    if (threads == 1) {
        singleThreadSeconds[copies] = perRun;
    }
    state.counters["files"] = static_cast<double>(files);
    state.counters["files/s"] = static_cast<double>(files) / perRun;
    state.counters["optimal"] = static_cast<double>(optimal);
    state.counters["exceptions"] = static_cast<double>(exceptions);
    // Processor time per file: equal for 1 and n threads when the threads do no extra work.
    state.counters["cpu_ms/file"] = cpuSeconds / runs / static_cast<double>(files) * 1e3;
    state.counters["peak_MiB"] = static_cast<double>(peakResidentKilobytes()) / 1024.0;
    // Thread time inside the symmetry library over thread time of the run.
    state.counters["symmetry_share"] = symmetrySeconds / (seconds * threads);
    // Example: 10 s on 8 threads make 80 thread seconds, of which 4 s of standardisation are 0.05.
    // The share is contained in symmetry_share.
    state.counters["standardisation_share"] = standardisationSeconds / (seconds * threads);
    // Calls into the symmetry library per file: datasets, standardisations and both.
    state.counters["datasets/file"] = datasets / runs / static_cast<double>(files);
    state.counters["standardisations/file"] = standardised / runs / static_cast<double>(files);
    state.counters["searches/file"] = (datasets + standardised) / runs / static_cast<double>(files);
    // The one-thread run finds its own entry and reports 1; with 40 s there and 10 s here the
    // speed-up is 4. Without a one-thread run at the same number of copies the counter is left
    // out.
    if (const auto found = singleThreadSeconds.find(copies); found != singleThreadSeconds.end()) {
        state.counters["speedup"] = found->second / perRun;
    }
    state.SetLabel(std::to_string(threads) + " threads");
}
// UseRealTime because the default, the calling thread's CPU time, would miss the work of other
// threads.
BENCHMARK(extraction)
    ->Args({1, 4})
    ->Args({0, 4})
    ->Args({0, 12})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// The least a pipeline does per file, as a yardstick for the extraction's cpu_ms/file: read the CIF, expand its
// sites by the operations, one symmetry search of the expanded cell at the run's precision (0.1 angstrom).
void readAndOneSearch(benchmark::State& state) {
    const fs::path corpus = buildCorpus(static_cast<int>(state.range(0)));
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (entry.path().extension() == ".cif") {
            paths.push_back(entry.path());
        }
    }
    // Directory iteration has no fixed order; sorting makes every run read the files in the same
    // one.
    std::sort(paths.begin(), paths.end());
    // 0.1 angstrom in bohr: 0.1 * 1.8897261.
    const RoviVuzarod::Crystallography::Symmetry::SpaceGroupTypeSearcher searcher(0.18897261246257704);
    double cpuSeconds = 0.0;
    for (auto _ : state) {
        // Zeroed in each iteration, so the count at the end is that of the last one and is divided
        // by the files alone, while cpuSeconds adds up and is divided by the iterations too.
        datasetSearches = 0;
        const double cpuStart = processCpuSeconds();
        for (const fs::path& path : paths) {
            try {
                const RavidurirazoDozeridOvireravu::StructureModel::VoronoiCrystalStructure expanded(
                    RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(path));
                std::vector<RoviVuzarod::Generic::IonicAtomicNumber> ions;
                std::vector<RoviVuzarod::Crystallography::UnitCell::Vector> positions;
                for (const auto& atom : expanded.getAtoms()) {
                    ions.push_back(atom.getIon());
                    positions.push_back(atom.getPosition());
                }
                benchmark::DoNotOptimize(
                    searcher.getDataset(RoviVuzarod::Crystallography::Symmetry::SpaceGroupTypeSearcher::toSpglibCell(
                        expanded.getUnitCell(), ions, positions)));
            } catch (...) {
                // A file that does not read or has no dataset costs what it cost.
            }
        }
        cpuSeconds += processCpuSeconds() - cpuStart;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["files"] = static_cast<double>(paths.size());
    state.counters["cpu_ms/file"] = cpuSeconds / runs / static_cast<double>(paths.size()) * 1e3;
    state.counters["searches/file"] = static_cast<double>(datasetSearches.load()) / static_cast<double>(paths.size());
}
BENCHMARK(readAndOneSearch)->Arg(4)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Its destructor runs at program exit and removes everything under the root, including the work
// folder and the parameter file. The error_code overload reports failure without throwing, which a
// destructor must not do.
struct RemoveCorpus {
    ~RemoveCorpus() {
        std::error_code ignored;
        fs::remove_all(corpusRoot(), ignored);
    }
} removeCorpus;

}  // namespace
