// Cost of the coordination feasibility check, of the coordination enforcement and prunes on a warm cache, and
// of constructing a structure while many graphs are cached.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Design/Optimization/MoleculeOptimizer.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicMolecularStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CoordinationFeasibilityCaches.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/Internal/CoordinationFeasibilityCheckParameters.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/Internal/CoordinationFeasibilityChecker.hpp"
#include "System/Units.hpp"

#include "DesignBenchSupport.hpp"

namespace {

using namespace RavidurirazoDozeridOvireravu::StructureModel;
using Constraints::CoordinationFeasibilityCaches;
using Constraints::Internal::CoordinationFeasibilityChecker;
using Constraints::Internal::CoordinationLinkingStructure;
using RoviVuzarod::Crystallography::UnitCell;
using System::Units::angstromToBohr;
using Vector = BooleanAtom::Vector;

// Ionic species with radii in angstrom (Shannon's radius of the coordination +-0.03).
BooleanAtomicSpecies species(const char* ion, std::int16_t ionicNumber, double radius, double repulsion) {
    BooleanAtomicSpecies s;
    s.ion = RoviVuzarod::Generic::IonicAtomicNumber(ion);
    s.coordinationNumberConstraint = Constraints::CoordinationNumberConstraint(0, ionicNumber);
    s.ionicRadius = Constraints::IonicRadius(angstromToBohr(radius - 0.03), angstromToBohr(radius + 0.03));
    s.ionicRepulsionRadius = Constraints::IonicRepulsionRadius(angstromToBohr(repulsion));
    return s;
}

UnitCell cubicCell(double edge) {
    UnitCell::Matrix m;
    for (std::size_t k = 0; k < 3; ++k) m(k, k) = edge;
    return UnitCell(m);
}

// MgO4 tetrahedron, TiO6 octahedron or KO12 cuboctahedron: the centre bonded to every ligand, the ligands
// repelling each other with the given repulsion radius (angstrom).
CoordinationLinkingStructure polyhedron(int coordinationNumber, double oxygenRepulsion) {
    const BooleanAtomicSpecies centre = coordinationNumber == 4   ? species("Mg2+", 4, 0.57, 0.6)
                                        : coordinationNumber == 6 ? species("Ti4+", 6, 0.605, 0.6)
                                                                  : species("K+", 12, 1.64, 1.6);
    const BooleanAtomicSpecies oxygen = species("O2-", -1, 1.40, oxygenRepulsion);
    const double d = angstromToBohr(coordinationNumber == 4 ? 1.97 : coordinationNumber == 6 ? 2.005 : 3.04);
    std::vector<Vector> directions;
    if (coordinationNumber == 4) {
        const double t = 0.5773502691896258;
        directions = {{t, t, t}, {t, -t, -t}, {-t, t, -t}, {-t, -t, t}};
    } else if (coordinationNumber == 6) {
        directions = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    } else {
        const double s = 0.7071067811865476;
        for (const double a : {s, -s}) {
            for (const double b : {s, -s}) {
                directions.push_back({a, b, 0});
                directions.push_back({a, 0, b});
                directions.push_back({0, a, b});
            }
        }
    }
    BooleanCrystalStructure structure;
    const Vector middle{20, 20, 20};
    std::vector<BooleanAtom> atoms{BooleanAtom(centre, middle)};
    for (const Vector& direction : directions) atoms.emplace_back(oxygen, middle + direction * d);
    structure.setStructure(cubicCell(40.0), std::move(atoms));
    std::vector<BooleanAtom>& placed = structure.getAtoms();
    std::vector<TranslatedAtomIndex> partners;
    for (std::uint16_t j = 1; j < placed.size(); ++j) {
        placed[0].ionicBonds.insert(j);
        placed[j].ionicBonds.insert(0);
        partners.emplace_back(j, LatticeTranslation());
        for (std::uint16_t k = static_cast<std::uint16_t>(j + 1); k < placed.size(); ++k) {
            placed[j].ionicRepulsions.insert(k);
            placed[k].ionicRepulsions.insert(j);
        }
    }
    CoordinationLinkingStructure arrangement;
    arrangement.setSourceAtom(0, partners, structure.getUnitCell(), structure.getAtoms());
    return arrangement;
}

std::size_t pairCount(const AlgebraicMolecularStructure& m) {
    return m.getCovalentBondPairs().size() + m.getCovalentExclusionPairs().size() + m.getIonicBondPairs().size() +
           m.getIonicExclusionPairs().size() + m.getIonicRepulsionPairs().size();
}

// One trial of the check: molecule, two relaxation stages (up to 12000 steps), final test. The second argument
// is the ligands' repulsion radius in hundredths of an angstrom: 130 lets the polyhedron relax into its windows
// (the relaxation stops once nothing pushes), 150 for six and 170 for twelve ligands crowd them so that every
// step runs.
void checkTrial(benchmark::State& state) {
    const CoordinationLinkingStructure arrangement =
        polyhedron(static_cast<int>(state.range(0)), 0.01 * static_cast<double>(state.range(1)));
    CoordinationFeasibilityChecker checker;
    BooleanMolecularStructure molecule = checker.createInitialStructure(arrangement);
    molecule.setExclusiveRadiusRatio(1.3);
    const std::size_t pairs = pairCount(AlgebraicMolecularStructure(molecule));
    double feasible = 0.0;
    for (auto _ : state) {
        feasible += checker.isFeasible(arrangement, 1, 1.3) ? 1.0 : 0.0;
    }
    state.counters["feasible"] = benchmark::Counter(feasible, benchmark::Counter::kAvgIterations);
    const auto& parameters = Constraints::Internal::CoordinationFeasibilityCheckParameters::get();
    const double steps = static_cast<double>(parameters.getFirstStage().getNumberOfIterativeBalanceSteps() +
                                             parameters.getSecondStage().getNumberOfIterativeBalanceSteps());
    state.counters["pairs"] = static_cast<double>(pairs);
    // Seconds per pair and step of the full step count (a trial that settles stops earlier), shown with an SI
    // prefix ("2.5n" is 2.5 ns).
    state.counters["perPairStep"] =
        benchmark::Counter(static_cast<double>(pairs) * steps,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(checkTrial)->Args({6, 130})->Args({12, 130})->Args({6, 150})->Args({12, 170})->Unit(benchmark::kMillisecond);

// The two relaxation stages of one trial with a given force pass (0 pair by pair, 1 two pairs, 2 four pairs at
// a time), so that the passes compare within one process: a tetrahedron that relaxes (130) or stays crowded
// (170), and the crowded polyhedra of checkTrial.
void relaxation(benchmark::State& state) {
    using RavidurirazoDozeridOvireravu::Design::Optimization::MoleculeOptimizer;
    const auto pass = static_cast<MoleculeOptimizer::ForcePass>(state.range(2));
    if (pass == MoleculeOptimizer::ForcePass::fourPairs && MoleculeOptimizer::widestForcePass() != pass) {
        state.SkipWithError("the processor lacks the four-pair pass");
        return;
    }
    const CoordinationLinkingStructure arrangement =
        polyhedron(static_cast<int>(state.range(0)), 0.01 * static_cast<double>(state.range(1)));
    CoordinationFeasibilityChecker checker;
    BooleanMolecularStructure initial = checker.createInitialStructure(arrangement);
    initial.setExclusiveRadiusRatio(1.3);
    const AlgebraicMolecularStructure start(initial);
    const auto& parameters = Constraints::Internal::CoordinationFeasibilityCheckParameters::get();
    const MoleculeOptimizer first(parameters.getFirstStage(), 1.3);
    const MoleculeOptimizer second(parameters.getSecondStage(), 1.3);
    for (auto _ : state) {
        AlgebraicMolecularStructure molecule = start;
        first.optimize(molecule, pass);
        second.optimize(molecule, pass);
        benchmark::DoNotOptimize(molecule.getAtoms().data());
    }
    state.counters["pairs"] = static_cast<double>(pairCount(start));
}
BENCHMARK(relaxation)
    ->ArgsProduct({{4}, {130, 170}, {0, 1, 2}})
    ->ArgsProduct({{6}, {150}, {0, 1, 2}})
    ->ArgsProduct({{12}, {170}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// n x n x n conventional rock-salt cells (a = 5.64 angstrom) with the radii of the NaCl prediction example.
BooleanCrystalStructure rockSalt(int n) {
    BooleanAtomicSpecies sodium = species("Na+", 6, 1.02, 1.0);
    sodium.ionicRadius = Constraints::IonicRadius(angstromToBohr(0.97), angstromToBohr(1.07));
    BooleanAtomicSpecies chlorine = species("Cl-", 6, 1.81, 1.8);
    chlorine.ionicRadius = Constraints::IonicRadius(angstromToBohr(1.76), angstromToBohr(1.86));
    auto [cell, atoms] = DesignBench::rockSaltSupercell(angstromToBohr(5.64), n, [&](bool isSodium, const Vector& at) {
        return BooleanAtom(isSodium ? sodium : chlorine, at);
    });
    BooleanCrystalStructure structure;
    structure.setStructure(cell, std::move(atoms));
    structure.wrapAtomsIntoCell();
    structure.traceInteratomicDistances();
    return structure;
}

void constrain(BooleanCrystalStructure& structure) {
    for (BooleanAtom& atom : structure.getAtoms()) atom.clearPartners();
    structure.updateConstrainedPairs();
    structure.constrainInteratomicDistances();
}

// Answers every graph of the n x n x n cell once, so that later refreshes find them in the caches.
void warmCaches(int n) {
    BooleanCrystalStructure warm = rockSalt(n);
    constrain(warm);
    warm.enforceCoordinationNumbers();
    warm.pruneInfeasibleCoordinations();
    warm.pruneInfeasiblePolyhedraLinkings();
}

// Enforcement and both prunes on a warm cache (every graph already answered); the partner sets are rebuilt
// outside the timing.
void enforceAndPrune(benchmark::State& state) {
    warmCaches(static_cast<int>(state.range(0)));
    BooleanCrystalStructure structure = rockSalt(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        constrain(structure);
        state.ResumeTiming();
        structure.enforceCoordinationNumbers();
        structure.pruneInfeasibleCoordinations();
        structure.pruneInfeasiblePolyhedraLinkings();
    }
    state.counters["atoms"] = static_cast<double>(structure.getAtoms().size());
}
BENCHMARK(enforceAndPrune)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// The designer's whole refresh after a relaxation: empty sets, update the constrained list, constrain,
// enforce, both prunes.
void refresh(benchmark::State& state) {
    warmCaches(static_cast<int>(state.range(0)));
    BooleanCrystalStructure structure = rockSalt(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        constrain(structure);
        structure.enforceCoordinationNumbers();
        structure.pruneInfeasibleCoordinations();
        structure.pruneInfeasiblePolyhedraLinkings();
    }
    state.counters["atoms"] = static_cast<double>(structure.getAtoms().size());
}
BENCHMARK(refresh)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// A distinct graph for every number.
Constraints::BooleanAtomicGraph numberedGraph(int number) {
    Constraints::BooleanAtomicGraph::Node node;
    node.ion = RoviVuzarod::Generic::IonicAtomicNumber(RoviVuzarod::Generic::AtomicNumber(1 + number % 90),
                                                       RoviVuzarod::Generic::OxidationState(number / 90));
    Constraints::BooleanAtomicGraph graph(std::vector<Constraints::BooleanAtomicGraph::Node>{node});
    graph.updateKey();
    return graph;
}

// Construction of a structure while the given number of graphs of each kind is cached.
void construction(benchmark::State& state) {
    CoordinationFeasibilityCaches::clearForTesting();
    const int count = static_cast<int>(state.range(0));
    for (int number = 0; number < count; ++number) {
        const Constraints::BooleanAtomicGraph graph = numberedGraph(number);
        CoordinationFeasibilityCaches::insertCoordinationComposition(graph, number % 2 == 0);
        CoordinationFeasibilityCaches::insertCoordinationLinking(graph, number % 2 == 1);
    }
    for (auto _ : state) {
        BooleanCrystalStructure structure;
        benchmark::DoNotOptimize(structure);
    }
    CoordinationFeasibilityCaches::clearForTesting();
}
BENCHMARK(construction)->Arg(1000)->Arg(100000)->Unit(benchmark::kNanosecond);

}  // namespace
