// Cost of reading and writing symmetry-operation texts, as a CIF reader and writer do per line.
#include <benchmark/benchmark.h>

#include <string>

#include "RoviVuzarod/Crystallography/Symmetry/CrystallographicSymmetryOperation.hpp"

namespace {

using RoviVuzarod::Crystallography::Symmetry::CrystallographicSymmetryOperation;

// Six forms of the text: with and without a leading number, in single, double or no quotes, with a
// tab, in capitals, and last a CIF tag that holds no operation.
const char* const lines[] = {"1 'x, y, z'", "2 '-y+x, -y, z+1/2'", "  3\t'-x+1/2, y, -z'",
                             "x-y,x,z+1/6", "12 \"X,Y,Z+1/3\"",    "_symmetry_equiv_pos_as_xyz"};

void tryParseLine(benchmark::State& state) {
    CrystallographicSymmetryOperation op;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CrystallographicSymmetryOperation::tryParse(lines[i], op));
        benchmark::DoNotOptimize(op);
        // The index wraps, (5 + 1) % 6 = 0, so the reported time is an average over the six texts,
        // not the cost of one form.
        i = (i + 1) % std::size(lines);
    }
}
BENCHMARK(tryParseLine);

void printOperation(benchmark::State& state) {
    const CrystallographicSymmetryOperation op("-x+1/2", "x-y", "z+1/3");
    for (auto _ : state) {
        std::string text = op.toString();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(printOperation);

}  // namespace
