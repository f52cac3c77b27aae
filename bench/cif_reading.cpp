// Cost of reading one CIF file and of expanding its sites by the symmetry operations.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "../tests/RoviVuzarod/Crystallography/IO/CifTestSupport.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "System/IO/FileStream.hpp"

using RoviVuzarod::Crystallography::IO::CifStreamReader;

namespace {

// The entries of files are relative to this folder, which the build has to supply as a macro.
const std::filesystem::path dataFolder = TAVRIN_TEST_DATA_DIR;

// Struvite: 20 sites, 4 operations; corundum: 2 sites, 36 operations; ITV: 29 sites, 24 operations.
const char* const files[] = {"cif/libavogadro-data_NH4-MgPO4-6-H2O-Struvite.cif",
                             "cif/libavogadro-data_Al2O3-Corundum.cif", "cif-raw/libavogadro-data_ITV.cif"};

// The benchmark argument indexes files, so it must stay within 0 to 2. Opening, reading and
// parsing all fall inside the timed loop.
void readFile(benchmark::State& state) {
    const auto path = dataFolder / files[state.range(0)];
    for (auto _ : state) {
        benchmark::DoNotOptimize(CifStreamReader::loadCifFile(path));
    }
    state.SetLabel(path.filename().string());
}
BENCHMARK(readFile)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The same without opening and reading the file.
void readText(benchmark::State& state) {
    const auto path = dataFolder / files[state.range(0)];
    const CifStreamReader reader(path);
    // Read once before the loop, so that the timing covers only the parsing of text already in
    // memory.
    const std::string text = reader.readAllText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.readCrystallographicInformation(text));
    }
    state.SetLabel(path.filename().string());
}
BENCHMARK(readText)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The file is parsed once outside the timing; each pass expands the same sites again, so the atom
// count of the last pass fits every pass.
void expandBySymmetry(benchmark::State& state) {
    const auto path = dataFolder / files[state.range(0)];
    const auto information = CifStreamReader::loadCifFile(path);
    std::size_t atoms = 0;
    for (auto _ : state) {
        const auto expanded = TavrinTest::expandBySymmetry(information);
        atoms = expanded.size();
        benchmark::DoNotOptimize(expanded.data());
    }
    state.SetLabel(path.filename().string() + ", " + std::to_string(atoms) + " atoms");
}
// DenseRange includes both ends, giving 0, 1 and 2: one run per entry of files. A new entry needs
// a higher upper bound in all three registrations.
BENCHMARK(expandBySymmetry)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
