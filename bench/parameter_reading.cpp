// Cost of reading the settings of an extraction worker from a parameter file that holds one very long line.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/Extraction/CrystalExtractor.hpp"
#include "System/IO/StreamReader.hpp"

namespace {

namespace fs = std::filesystem;
using RavidurirazoDozeridOvireravu::ApplicationServices::Extraction::CrystalExtractor;

// The parameter text of a run with a line of the given size in the computer settings block (one word, as a
// stray entry) or in the chemical-element definitions (tokens of one element).
std::string parameterText(const fs::path& folder, std::size_t size, bool tokens) {
    std::string line;
    if (tokens) {
        line = "A";
        while (line.size() < size) line += " Fe";
    } else {
        line = std::string(size, 'x');
    }
    std::string text = "&CRYSTAL_EXTRACTION_COMPUTER_SETTINGS\n";
    if (!tokens) text += line + "\n";
    text += "Cif.Database.Folder.Path \"" + folder.string() + "\"\nWork.Folder.Path \"" + folder.string() + "\"\n";
    text += "&CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS\nX Any\n";
    if (tokens) text += line + "\n";
    return text;
}

void initializeWorker(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("tavrin-bench-parameters-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::size_t size = static_cast<std::size_t>(state.range(0)) * 1000 * 1000;
    const bool tokens = state.range(1) != 0;
    const std::string text = parameterText(folder, size, tokens);
    for (auto _ : state) {
        const System::IO::StreamReader parameters(text);
        CrystalExtractor::ExtractCrystals worker(0);
        worker.initialize(parameters);
        benchmark::DoNotOptimize(worker);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetLabel(tokens ? "line of element tokens" : "line of one word");
    fs::remove_all(folder);
}
BENCHMARK(initializeWorker)->ArgsProduct({{1, 2, 4, 10}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
