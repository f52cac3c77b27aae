// Cost of tracing image pairs and of the constraint refresh on rock-salt cells of 8, 64, 216 and 512 atoms.
#include <benchmark/benchmark.h>

#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/InteratomicDistanceConstrainer.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "System/Units.hpp"

#include "DesignBenchSupport.hpp"

namespace {

using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtom;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::CoordinationNumberConstraint;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::CovalentRadius;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::IonicRadius;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::IonicRepulsionRadius;
using RoviVuzarod::Crystallography::UnitCell;
using System::Units::angstromToBohrByFactor;

// Adds nothing to its base; it only gives the benches a short name for a structure whose tracing,
// list update and constraint steps they can call and time one by one.
class Structure : public RavidurirazoDozeridOvireravu::StructureModel::Internal::InteratomicDistanceConstrainer {};

// The radii and coordination numbers of the NaCl prediction example, in bohr.
BooleanAtom makeAtom(const char* ion, const UnitCell::Vector& position) {
    // Only the first letter is looked at: "Na+" gives the sodium radii and any other text the
    // chlorine ones, so a third kind of ion needs a branch of its own in each choice below.
    const bool sodium = ion[0] == 'N';
    BooleanAtom atom;
    atom.ion = RoviVuzarod::Generic::IonicAtomicNumber(ion);
    atom.position = position;
    atom.coordinationNumberConstraint = CoordinationNumberConstraint(0, 6);
    atom.covalentRadius = sodium ? CovalentRadius(angstromToBohrByFactor(1.60), angstromToBohrByFactor(1.70))
                                 : CovalentRadius(angstromToBohrByFactor(0.99), angstromToBohrByFactor(1.05));
    // Added up for an Na-Cl pair, the ionic ranges span 0.97 + 1.76 = 2.73 to 1.07 + 1.86 = 2.93
    // angstrom and so hold the nearest distance of rock salt, 5.64 / 2 = 2.82. The covalent ranges
    // above add up to 2.59 to 2.75 and end short of it.
    atom.ionicRadius = sodium ? IonicRadius(angstromToBohrByFactor(0.97), angstromToBohrByFactor(1.07))
                              : IonicRadius(angstromToBohrByFactor(1.76), angstromToBohrByFactor(1.86));
    atom.ionicRepulsionRadius = IonicRepulsionRadius(angstromToBohrByFactor(sodium ? 1.00 : 1.80));
    return atom;
}

// n x n x n conventional cells of rock salt (a = 5.64 angstrom): 8 n³ atoms.
Structure rockSalt(int n) {
    auto [cell, atoms] = DesignBench::rockSaltSupercell(
        angstromToBohrByFactor(5.64), n,
        [](bool sodium, const UnitCell::Vector& at) { return makeAtom(sodium ? "Na+" : "Cl-", at); });
    Structure structure;
    structure.setStructure(cell, std::move(atoms));
    // Works on the cell and atoms the structure now holds, hence after setStructure; the local
    // atoms have been moved from and must not be read any more.
    structure.wrapAtomsIntoCell();
    return structure;
}

// Clears the partners atom by atom and leaves the pair lists alone. The benches run it before
// constrainInteratomicDistances so that each iteration fills empty sets and does the same work as
// the first.
void emptyPartnerSets(Structure& structure) {
    for (BooleanAtom& atom : structure.getAtoms()) {
        atom.clearPartners();
    }
}

void counters(benchmark::State& state, const Structure& structure) {
    state.counters["atoms"] = static_cast<double>(structure.getAtoms().size());
    state.counters["traced"] = static_cast<double>(structure.getTracedPairs().size());
    state.counters["constrained"] = static_cast<double>(structure.getConstrainedPairs().size());
}

void trace(benchmark::State& state) {
    Structure structure = rockSalt(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        structure.traceInteratomicDistances();
    }
    // Outside the timed loop: it only brings the constrained list up to date for the counters.
    structure.updateConstrainedPairs();
    counters(state, structure);
}

void updateConstrainedPairs(benchmark::State& state) {
    Structure structure = rockSalt(static_cast<int>(state.range(0)));
    structure.traceInteratomicDistances();
    for (auto _ : state) {
        structure.updateConstrainedPairs();
    }
    counters(state, structure);
}

// Partner sets emptied, then filled from the in-cell pairs and the constrained list.
void constrainInteratomicDistances(benchmark::State& state) {
    Structure structure = rockSalt(static_cast<int>(state.range(0)));
    structure.traceInteratomicDistances();
    structure.updateConstrainedPairs();
    for (auto _ : state) {
        // Emptying is part of the measured time, here and in the two benches below.
        emptyPartnerSets(structure);
        structure.constrainInteratomicDistances();
    }
    counters(state, structure);
}

// One refresh on a traced structure: empty the sets, update the constrained list, constrain.
void refresh(benchmark::State& state) {
    Structure structure = rockSalt(static_cast<int>(state.range(0)));
    structure.traceInteratomicDistances();
    for (auto _ : state) {
        emptyPartnerSets(structure);
        structure.updateConstrainedPairs();
        structure.constrainInteratomicDistances();
    }
    counters(state, structure);
}

// The whole sequence: trace, then one refresh (empty sets, update the constrained list, constrain).
void traceAndRefresh(benchmark::State& state) {
    Structure structure = rockSalt(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Tracing is inside the loop here, so the time over that of refresh at the same size is
        // roughly the cost of one trace.
        structure.traceInteratomicDistances();
        emptyPartnerSets(structure);
        structure.updateConstrainedPairs();
        structure.constrainInteratomicDistances();
    }
    counters(state, structure);
}

// n = 3, the cell of 8 * 27 = 216 atoms, is run for trace alone; the others go from 64 straight to
// 512.
BENCHMARK(trace)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(updateConstrainedPairs)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(constrainInteratomicDistances)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(refresh)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(traceAndRefresh)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
