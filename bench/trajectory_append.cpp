// Cost of appending one trajectory frame to its file, the write a recorded design makes at every recorded step:
// through the descriptor that the trajectory writer keeps open (check that the name still holds the file, lock,
// write, unlock).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "System/IO/FileStream.hpp"

namespace {

// A frame of a two-atom cell, as the trajectory writer lays it out.
std::vector<std::string> frame() {
    const std::string atom = "  Cs  0.000000000000000  0.000000000000000  0.000000000000000"
                             "  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0";
    return {"2", "  elapsed_count=  1 ()  Cell_Vectors=  4.1  0.0  0.0  0.0  4.1  0.0  0.0  0.0  4.1", atom, atom};
}

void appendFrame(benchmark::State& state) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tavrin-bench-" + std::to_string(::getpid()) + ".md");
    System::IO::FileStream stream(path, System::IO::FileMode::create);
    stream.keepOpen();  // as the trajectory writer does
    const std::vector<std::string> lines = frame();
    std::size_t written = 0;
    for (auto _ : state) {
        stream.write(lines);
        // Kept small, so that every run measures the same file operations.
        if (++written % 4096 == 0) {
            state.PauseTiming();
            std::filesystem::resize_file(path, 0);
            state.ResumeTiming();
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK(appendFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
