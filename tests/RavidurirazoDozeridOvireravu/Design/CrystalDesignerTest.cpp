// The design loop: designs of rock salt from random starts, the parameter file's distance ratios in TiO2
// designs, its counters and time-outs, the cell test and the closing step.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Design/CrystalDesigner.hpp"
#include "RavidurirazoDozeridOvireravu/Design/DesignTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Generation/RandomStructureGenerator.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/ExceptionServices/TypeName.hpp"
#include "System/IO/ScratchDirectory.hpp"
#include "System/RandomSeedSource.hpp"

// The symmetry library's cell reduction, replaced in this test binary by a stand-in that forwards to the
// library unless a test has set a cell for it to return (its columns are the lattice vectors). The library
// always returns the three shortest lattice vectors, whose angles lie between 60 and 120 degrees, and the
// structure refuses a packing that the designer's cell test would refuse, so only a stand-in cell lets the
// designer meet a cell that is infeasible after its reduction.
namespace ReductionStandIn {
std::optional<RoviVuzarod::Crystallography::UnitCell::Matrix> cell;
}

extern "C" int spg_delaunay_reduce(double lattice[3][3], const double symprec) {
    if (ReductionStandIn::cell) {
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) lattice[j][i] = (*ReductionStandIn::cell)(i, j);
        }
        return 1;
    }
    using Reduction = int (*)(double[3][3], double);
    static const auto library = reinterpret_cast<Reduction>(::dlsym(RTLD_NEXT, "spg_delaunay_reduce"));
    return library(lattice, symprec);
}

namespace {

namespace Constraints = RavidurirazoDozeridOvireravu::StructureModel::Constraints;
using DesignTest::angstrom;
using DesignTest::DesignBlocks;
using RavidurirazoDozeridOvireravu::Design::CrystalDesigner;
using RavidurirazoDozeridOvireravu::Design::Generation::RandomStructureGenerator;
using RavidurirazoDozeridOvireravu::StructureModel::AtomPairTranslation;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtom;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtomicSpecies;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::LatticeTranslation;
using RoviVuzarod::Crystallography::UnitCell;
using System::ExceptionServices::getTypeName;
using System::ExceptionServices::InvalidOperationException;
using Matrix = UnitCell::Matrix;
using Vector = UnitCell::Vector;
using VovaRudeduz::LinearAlgebra::norm;

class CrystalDesignerTest : public ::testing::Test {
protected:
    void TearDown() override { System::RandomSeedSource::useRandomDevice(); }
};

// The worker's start volume: the summed cubes of the maximum ionic radii times 1.33333333333333 over the
// packing fraction.
double targetVolume(const RandomStructureGenerator::Composition& composition, double packingFraction) {
    double volume = 0.0;
    for (const auto& [species, count] : composition) {
        const double r = species.ionicRadius.getMaximum();
        volume += count * 1.33333333333333 * r * r * r;
    }
    return volume / packingFraction;
}

RandomStructureGenerator rockSaltGenerator(
    const RavidurirazoDozeridOvireravu::Design::CrystalDesignParameters& parameters) {
    RandomStructureGenerator generator;
    const auto& generation =
        parameters.getInitialStructureGenerationParameters().getRandomStructureGenerationParameters();
    generator.setGenerationParameters(generation);
    RandomStructureGenerator::Composition composition;
    composition.add(DesignTest::sodium(), 1);
    composition.add(DesignTest::chlorine(), 1);
    generator.setComposition(composition);
    generator.setTargetVolume(targetVolume(composition, generation.getInitialPackingFraction()));
    return generator;
}

// Opposite ions within the distance range around atom i, images included (searched over a box of cells).
int countOppositeNeighbours(const BooleanCrystalStructure& structure, std::size_t i, double lower, double upper) {
    const Matrix& lattice = structure.getUnitCell().getLatticeMatrix();
    const auto& atoms = structure.getAtoms();
    int count = 0;
    for (std::size_t j = 0; j < atoms.size(); ++j) {
        if (atoms[j].ion.getOxidationState().getValue() * atoms[i].ion.getOxidationState().getValue() >= 0) continue;
        for (int u = -4; u <= 4; ++u) {
            for (int v = -4; v <= 4; ++v) {
                for (int w = -4; w <= 4; ++w) {
                    const Vector image = atoms[j].position + Vector{double(u), double(v), double(w)} * lattice;
                    const double d = norm(image - atoms[i].position);
                    if (d > lower && d < upper) ++count;
                }
            }
        }
    }
    return count;
}

// Na+ and Cl- of the example file from random starts: most designs end feasible, and every feasible one
// has six chloride ions at 2.73 to 2.93 angstrom (within the precise error rate) around each sodium ion
// and the other way round, counted from the positions alone.
TEST_F(CrystalDesignerTest, RockSaltFromRandomStartsEndsSixCoordinated) {
    System::RandomSeedSource::useFixedSeed(11);
    const auto parameters = DesignBlocks{}.read();
    RandomStructureGenerator generator = rockSaltGenerator(parameters);
    CrystalDesigner designer;
    designer.setDesignParameters(parameters);

    const int starts = 20;
    int feasible = 0;
    for (int n = 0; n < starts; ++n) {
        BooleanCrystalStructure structure;
        generator.generate(structure);
        designer.designCrystal(structure);
        EXPECT_EQ(designer.getTotalStepCount(), 0u);  // counters are 0 between designs
        structure.setFeasibleErrorRate(0.05);
        if (!structure.isFeasible()) continue;
        ++feasible;
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(countOppositeNeighbours(structure, i, angstrom(2.73) * 0.95, angstrom(2.93) * 1.05), 6);
            const BooleanAtom& atom = structure.getAtoms()[i];
            EXPECT_EQ(atom.ionicBonds.size() + atom.translatedIonicBonds.size(), 6u);
        }
    }
    EXPECT_GE(feasible, starts / 2);
}

// Ti4+ and O2- of examples/prediction-TiO2.txt (Shannon's radii widened by 0.05 angstrom), six and three
// opposite neighbours.
RandomStructureGenerator titaniaGenerator(
    const RavidurirazoDozeridOvireravu::Design::CrystalDesignParameters& parameters) {
    const auto ion = [](const char* name, std::int16_t ionicNumber, double smallest, double largest, double repulsion) {
        return BooleanAtomicSpecies{RoviVuzarod::Generic::IonicAtomicNumber(name),
                                    Constraints::CoordinationNumberConstraint(0, ionicNumber),
                                    Constraints::CovalentRadius(angstrom(1.0), angstrom(1.1)),
                                    Constraints::IonicRadius(angstrom(smallest), angstrom(largest)),
                                    Constraints::IonicRepulsionRadius(angstrom(repulsion))};
    };
    RandomStructureGenerator generator;
    const auto& generation =
        parameters.getInitialStructureGenerationParameters().getRandomStructureGenerationParameters();
    generator.setGenerationParameters(generation);
    RandomStructureGenerator::Composition composition;
    composition.add(ion("Ti4+", 6, 0.555, 0.655, 1.40), 2);
    composition.add(ion("O2-", 3, 1.31, 1.41, 1.20), 4);
    generator.setComposition(composition);
    generator.setTargetVolume(targetVolume(composition, generation.getInitialPackingFraction()));
    return generator;
}

using PairSet = std::set<std::tuple<std::uint16_t, std::uint16_t, LatticeTranslation>>;

// The pairs of the list that are not in the expected set and the expected ones missing from the list, as
// "i j u,v,w," entries; empty when the two agree.
std::string differenceOf(const std::vector<AtomPairTranslation>& list, const PairSet& expected) {
    PairSet listed;
    for (const AtomPairTranslation& pair : list) listed.emplace(pair.i, pair.j, pair.translation);
    const auto describe = [](const char* heading, const PairSet& from, const PairSet& without) {
        std::string text;
        for (const auto& [i, j, t] : from) {
            if (!without.count({i, j, t}))
                text += " " + std::to_string(i) + " " + std::to_string(j) + " " + t.toString();
        }
        return text.empty() ? text : heading + text + "\n";
    };
    return describe("listed beyond the reach:", listed, expected) + describe("missing:", expected, listed);
}

// Atom i and the image of atom j (i < j, or an atom and its own image once per pair of opposite
// translations) nearer than the ratio times x times the sum of their largest ionic radii for opposite ions,
// the ratio times the sum of their repulsion radii for like ones; images in the home cell left out.
PairSet imagePairsWithin(const BooleanCrystalStructure& structure, double ratio, double exclusionRatio) {
    const auto& atoms = structure.getAtoms();
    const Matrix& lattice = structure.getUnitCell().getLatticeMatrix();
    PairSet pairs;
    for (std::uint16_t i = 0; i < atoms.size(); ++i) {
        for (std::uint16_t j = i; j < atoms.size(); ++j) {
            const bool opposite =
                atoms[i].ion.getOxidationState().getValue() * atoms[j].ion.getOxidationState().getValue() < 0;
            const double bound =
                opposite
                    ? ratio * exclusionRatio * (atoms[i].ionicRadius.getMaximum() + atoms[j].ionicRadius.getMaximum())
                    : ratio * (atoms[i].ionicRepulsionRadius.get() + atoms[j].ionicRepulsionRadius.get());
            const std::array<int, 3> box = DesignTest::imageBox(lattice, bound);
            for (int u = -box[0]; u <= box[0]; ++u) {
                for (int v = -box[1]; v <= box[1]; ++v) {
                    for (int w = -box[2]; w <= box[2]; ++w) {
                        const LatticeTranslation t(static_cast<std::int16_t>(u), static_cast<std::int16_t>(v),
                                                   static_cast<std::int16_t>(w));
                        if (t.isZero() || (i == j && t < LatticeTranslation())) continue;
                        const Vector image = atoms[j].position + Vector{double(u), double(v), double(w)} * lattice;
                        if (norm(image - atoms[i].position) < bound) pairs.emplace(i, j, t);
                    }
                }
            }
        }
    }
    return pairs;
}

// A design works with the parameter file's exclusion ratio x and its tracer and constrainer cut-off ratios T
// and C, none of them the structure's defaults (1.3, 4.0, 2.0). TiO2 from fixed seeds: a design ends
// feasible exactly when its ions keep the distance rules at the file's x, measured from the positions; its
// last tracing took every image pair within T times the pair's reach (x times the largest radii for
// opposite ions, the repulsion radii for like ones) and kept those within C times it.
TEST_F(CrystalDesignerTest, DesignsUseTheFilesDistanceRatios) {
    struct Case {
        double exclusion, tracer, constrainer;
    };
    for (const Case c : {Case{1.15, 2.5, 1.5}, Case{1.65, 6.0, 3.0}}) {
        SCOPED_TRACE(c.exclusion);
        System::RandomSeedSource::useFixedSeed(11);
        DesignBlocks blocks;
        blocks.exclusion = "Minimum.Exclusion.Distance.Ratio " + std::to_string(c.exclusion) + "\n";
        blocks.options = "Maximum.Steps.of.Structural.Optimization 20000\nInteratomic.Distance.Tracer.Cutoff.Ratio " +
                         std::to_string(c.tracer) + "\nInteratomic.Distance.Constrainer.Cutoff.Ratio " +
                         std::to_string(c.constrainer) + "\n";
        const auto parameters = blocks.read();
        const double errorRate =
            parameters.getPreciseOptimizationParameters().getFeasibleGeometricalConstraintErrorRate();
        RandomStructureGenerator generator = titaniaGenerator(parameters);
        CrystalDesigner designer;
        designer.setDesignParameters(parameters);

        int feasible = 0;
        for (int n = 0; n < 10; ++n) {
            SCOPED_TRACE(n);
            BooleanCrystalStructure structure;
            generator.generate(structure);
            designer.designCrystal(structure);
            structure.setFeasibleErrorRate(errorRate);
            feasible += structure.isFeasible();
            EXPECT_EQ(structure.isFeasible(),
                      DesignTest::keepsIonicDistanceRules(structure.getUnitCell().getLatticeMatrix(),
                                                          structure.getAtoms(), errorRate, c.exclusion));
            EXPECT_EQ(differenceOf(structure.getTracedPairs(), imagePairsWithin(structure, c.tracer, c.exclusion)), "");
            EXPECT_EQ(
                differenceOf(structure.getConstrainedPairs(), imagePairsWithin(structure, c.constrainer, c.exclusion)),
                "");
        }
        EXPECT_GE(feasible, 5);
    }
}

// A lone ion in a cubic cell with its own images as the only partners; with a large repulsion radius the
// images push the cell outward at the cell limit, which the global stage block below sets to an edge
// growth of 0.5 bohr per 25-step stage.
BooleanCrystalStructure loneIon(double edge, double minimumIonicRadius, double repulsionRadius,
                                std::int16_t ionicNumber) {
    const BooleanAtomicSpecies species{
        RoviVuzarod::Generic::IonicAtomicNumber("Na+"), Constraints::CoordinationNumberConstraint(0, ionicNumber),
        Constraints::CovalentRadius(1.0, 1.0), Constraints::IonicRadius(minimumIonicRadius, minimumIonicRadius + 0.1),
        Constraints::IonicRepulsionRadius(repulsionRadius)};
    BooleanCrystalStructure structure;
    const Matrix lattice = Matrix::identity() * edge;
    structure.setStructure(UnitCell(lattice),
                           std::vector<BooleanAtom>{BooleanAtom(species, Vector{0.5, 0.5, 0.5} * lattice)});
    return structure;
}

// Radius whose sphere (4.18879020478638 r³) is the given volume.
double radiusOfSphere(double volume) { return std::cbrt(volume / 4.18879020478638); }

std::string globalStage(std::uint64_t steps, double cellFactor) {
    return "Pressure 0.0\nNumber.of.Iterative.Balance.Steps " + std::to_string(steps) +
           "\nInitial.Maximum.Atomic.Displacement 0.1\nFinal.Maximum.Atomic.Displacement 0.1\n"
           "Maximum.Unit.Cell.Displacement.Factor " +
           std::to_string(cellFactor) + "\n";
}

// Edge growth of a cubic cell per stage: steps × cell limit / √3, the cell limit being the factor times
// 0.1 angstrom.
double cellFactorForGrowth(double edgeGrowth, std::uint64_t steps) {
    return edgeGrowth * std::sqrt(3.0) / static_cast<double>(steps) / angstrom(0.1);
}

struct Counters {
    std::uint64_t total, ceaseless, sinceTrace, sinceReduction;
};

Counters countersOf(const CrystalDesigner& designer) {
    return {designer.getTotalStepCount(), designer.getCeaselessGlobalStepCount(), designer.getStepsSinceTrace(),
            designer.getStepsSinceReduction()};
}

// With default time-outs and 25-step global stages the distances are traced again after the 5th stage
// since the last trace (125 > 100) and the cell is reduced after the 9th (225 > 200). A cell that grows
// until its packing falls below the minimum ends the design with "Unit cell is infeasible." at the first
// update without a reduction, and the counters keep their values at that moment.
TEST_F(CrystalDesignerTest, TimeOutsCountGlobalSteps) {
    struct Case {
        int lastFeasibleStage;
        Counters counters;
    };
    const Case cases[] = {
        {6, {175, 175, 50, 175}},  // traced after stage 5, no reduction yet
        {10, {275, 275, 50, 50}},  // reduced after stage 9, which also traced
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastFeasibleStage);
        DesignBlocks blocks;
        blocks.global = globalStage(25, cellFactorForGrowth(0.5, 25));
        CrystalDesigner designer;
        designer.setDesignParameters(blocks.read());

        // Packing 0.2 between the volumes after the last feasible stage and the next one.
        const double before = std::pow(8.0 + 0.5 * c.lastFeasibleStage, 3.0);
        const double after = std::pow(8.0 + 0.5 * (c.lastFeasibleStage + 1), 3.0);
        BooleanCrystalStructure structure = loneIon(8.0, radiusOfSphere(0.2 * (before + after) / 2.0), 7.0, 6);
        try {
            designer.designCrystal(structure);
            ADD_FAILURE() << "no exception";
        } catch (const InvalidOperationException& e) {
            EXPECT_EQ(e.getClassName(), getTypeName<CrystalDesigner>());
            EXPECT_EQ(e.getMethodName(), "updateConstraints");
            EXPECT_EQ(e.getMessage(), "Unit cell is infeasible.");
        }
        const Counters counters = countersOf(designer);
        EXPECT_EQ(counters.total, c.counters.total);
        EXPECT_EQ(counters.ceaseless, c.counters.ceaseless);
        EXPECT_EQ(counters.sinceTrace, c.counters.sinceTrace);
        EXPECT_EQ(counters.sinceReduction, c.counters.sinceReduction);
        EXPECT_NEAR(structure.getUnitCell().getVolume(), after, 1e-4 * after);  // the factor is written with 6 decimals
    }
}

// Engine outputs drawn by a design of a lone ion, in whole perturbations of 12 + 6 outputs; nothing else
// draws when no atom has partners.
int perturbationsDrawn(const std::mt19937& before, const std::mt19937& after) {
    std::mt19937 reference = before;
    for (int n = 0; n <= 200; ++n) {
        if (reference == after) return n;
        reference.discard(18);
    }
    return -1;
}

// An ion whose coordination numbers stay unmet is perturbed strongly once its ceaseless global steps exceed
// the limit (2525 > 2500 after the 101st stage with the defaults), and the count starts again. The seed is
// fixed: a strong perturbation strains the cell at random, and about one strain in a thousand leaves a
// packing that the forced reduction after it refuses.
TEST_F(CrystalDesignerTest, CeaselessGlobalStepsLeadToStrongPerturbations) {
    System::RandomSeedSource::useFixedSeed(7);
    struct Case {
        std::uint64_t limit;
        std::uint64_t stages;
        int perturbations;
    };
    const Case cases[] = {{2500, 100, 0}, {2500, 101, 1}, {125, 5, 0}, {125, 6, 1}, {40, 6, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.stages));
        DesignBlocks blocks;
        blocks.global = globalStage(25, 0.02);
        blocks.options = "Maximum.Steps.of.Structural.Optimization " + std::to_string(25 * c.stages) +
                         "\nMaximum.Steps.of.Ceaseless.Global.Structural.Optimization " + std::to_string(c.limit) +
                         "\n";
        CrystalDesigner designer;
        designer.setDesignParameters(blocks.read());
        BooleanCrystalStructure structure = loneIon(8.0, radiusOfSphere(0.5 * 512.0), 1.0, 6);
        const std::mt19937 engine = structure.getEngine();
        designer.designCrystal(structure);
        EXPECT_EQ(perturbationsDrawn(engine, structure.getEngine()), c.perturbations);
    }
}

// Coordination numbers -1 pass the coordination test; a local stage that leaves the own-image repulsions
// violated fails twice, the structure is reduced and perturbed, and the next global stage's update reduces
// the cell whatever the reduction counter said: here that reduction meets a cell grown below the minimum
// packing and the structure's reduction refuses it. A reduction time-out next to the integer limit still
// expires, since the counter stops at the largest value instead of wrapping. A budget of one step runs
// the whole first cycle.
TEST_F(CrystalDesignerTest, LocalStageFailingTwicePerturbsAndForcesTheNextReduction) {
    const std::uint64_t maximum = std::numeric_limits<std::uint64_t>::max();
    DesignBlocks blocks;
    blocks.global = globalStage(10, cellFactorForGrowth(4.0, 10));
    blocks.local =
        "Number.of.Iterative.Balance.Steps 1\nInitial.Maximum.Atomic.Displacement 0.0001\n"
        "Final.Maximum.Atomic.Displacement 0.0001\n";
    struct Case {
        std::string timeout;
        std::uint64_t sinceReduction;
    };
    for (const Case& c : {Case{"200", 210}, Case{std::to_string(maximum - 1), maximum}}) {
        SCOPED_TRACE(c.timeout);
        blocks.options =
            "Maximum.Steps.of.Structural.Optimization 20000\nUnit.Cell.Reduction.Timeout " + c.timeout + "\n";
        CrystalDesigner designer;
        designer.setDesignParameters(blocks.read());
        // Edge 6, then 10 after the first global stage (packing 0.25), 14 or so after the second.
        BooleanCrystalStructure structure = loneIon(6.0, radiusOfSphere(250.0), 8.0, -1);
        const std::mt19937 engine = structure.getEngine();
        try {
            designer.designCrystal(structure);
            ADD_FAILURE() << "no exception";
        } catch (const InvalidOperationException& e) {
            EXPECT_EQ(e.getClassName(), getTypeName<BooleanCrystalStructure>());
            EXPECT_EQ(e.getMethodName(), "reduceStructure");
            EXPECT_EQ(e.getMessage(), "Unit cell cannot be reduced due to small packing fraction.");
        }
        const Counters counters = countersOf(designer);
        EXPECT_EQ(counters.total, 10u + 1u + 1u + 10u);
        EXPECT_EQ(counters.ceaseless, 10u);
        EXPECT_EQ(counters.sinceTrace, 10u);
        EXPECT_EQ(counters.sinceReduction, c.sinceReduction);
        EXPECT_EQ(perturbationsDrawn(engine, structure.getEngine()), 1);
    }

    blocks.options = "Maximum.Steps.of.Structural.Optimization 1\n";
    CrystalDesigner designer;
    designer.setDesignParameters(blocks.read());
    BooleanCrystalStructure structure = loneIon(6.0, radiusOfSphere(250.0), 8.0, -1);
    const std::mt19937 engine = structure.getEngine();
    designer.designCrystal(structure);
    EXPECT_EQ(perturbationsDrawn(engine, structure.getEngine()), 1);
    EXPECT_EQ(countersOf(designer).total, 0u);
}

// A design that spends its budget leaves its last relaxation without bonds, wrapped into the cell and with
// image pairs traced and constrained at its final positions. Without a budget no cycle runs and the atoms
// stay where they were.
TEST_F(CrystalDesignerTest, SpentBudgetTracesAtTheFinalPositions) {
    System::RandomSeedSource::useFixedSeed(5);
    DesignBlocks blocks;
    blocks.options = "Maximum.Steps.of.Structural.Optimization 50\n";
    const auto parameters = blocks.read();
    RandomStructureGenerator generator = rockSaltGenerator(parameters);

    CrystalDesigner budgeted;
    budgeted.setDesignParameters(parameters);
    const CrystalDesigner unbudgeted;  // the defaults: a budget of 0
    for (const CrystalDesigner* designer : std::vector<const CrystalDesigner*>{&budgeted, &unbudgeted}) {
        BooleanCrystalStructure structure;
        generator.generate(structure);
        const std::vector<BooleanAtom> start = structure.getAtoms();
        CrystalDesigner copy = *designer;
        copy.designCrystal(structure);

        BooleanCrystalStructure fresh = structure;
        fresh.wrapAtomsIntoCell();
        fresh.traceInteratomicDistances();
        fresh.updateConstrainedPairs();
        EXPECT_FALSE(structure.getTracedPairs().empty());
        EXPECT_EQ(structure.getTracedPairs(), fresh.getTracedPairs());
        EXPECT_EQ(structure.getConstrainedPairs(), fresh.getConstrainedPairs());
        ASSERT_EQ(structure.getAtoms().size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const BooleanAtom& atom = structure.getAtoms()[i];
            EXPECT_TRUE(atom.ionicBonds.empty() && atom.translatedIonicBonds.empty() && atom.ionicRepulsions.empty() &&
                        atom.translatedIonicRepulsions.empty());
            const Vector fractional = structure.getUnitCell().toFractionalPosition(atom.position);
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_GE(fractional[k], 0.0);
                EXPECT_LT(fractional[k], 1.0);
            }
            if (designer == &unbudgeted) {
                EXPECT_NEAR(norm(atom.position - start[i].position), 0.0, 1e-9);
            }
        }
        EXPECT_FALSE(structure.isFeasible());
    }
}

// Positive volume, summed minimum spheres above 0.2 of the volume, and every angle from 36 to 144 degrees.
TEST_F(CrystalDesignerTest, FeasibleUnitCellNeedsVolumePackingAndAngles) {
    const double degree = 0.017453292519943295;
    // A triclinic cell with the given angles (alpha, beta, gamma) and edges 7, 8, 9 bohr.
    const auto cellOf = [degree](double alpha, double beta, double gamma) {
        const double a = 7.0, b = 8.0, c = 9.0;
        const double cx = c * std::cos(beta * degree);
        const double cy = c * (std::cos(alpha * degree) - std::cos(beta * degree) * std::cos(gamma * degree)) /
                          std::sin(gamma * degree);
        Matrix lattice;
        lattice.setRow(0, Vector{a, 0.0, 0.0});
        lattice.setRow(1, Vector{b * std::cos(gamma * degree), b * std::sin(gamma * degree), 0.0});
        lattice.setRow(2, Vector{cx, cy, std::sqrt(c * c - cx * cx - cy * cy)});
        return lattice;
    };
    struct Case {
        const char* name;
        Matrix lattice;
        double packing;
        bool feasible;
    };
    Matrix leftHanded = cellOf(80.0, 95.0, 100.0);
    leftHanded.setRow(2, leftHanded.getRow(2) * -1.0);
    const Case cases[] = {
        {"triclinic", cellOf(80.0, 95.0, 100.0), 0.3, true},
        {"left-handed", leftHanded, 0.3, false},
        {"packing at the minimum", cellOf(80.0, 95.0, 100.0), 0.2, false},
        {"packing above the minimum", cellOf(80.0, 95.0, 100.0), 0.2001, true},
        {"alpha 36.1", cellOf(36.1, 80.0, 80.0), 0.3, true},
        {"alpha 35.9", cellOf(35.9, 80.0, 80.0), 0.3, false},
        {"beta 143.9", cellOf(100.0, 143.9, 100.0), 0.3, true},
        {"beta 144.1", cellOf(100.0, 144.1, 100.0), 0.3, false},
        {"gamma 35.9", cellOf(80.0, 80.0, 35.9), 0.3, false},
    };
    const CrystalDesigner designer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double volume = std::fabs(VovaRudeduz::LinearAlgebra::determinant(c.lattice));
        // Two atoms, one charged (minimum ionic radius) and one neutral (minimum covalent radius), each
        // holding half of the sphere volume.
        const double r = radiusOfSphere(c.packing * volume / 2.0);
        BooleanAtomicSpecies charged{RoviVuzarod::Generic::IonicAtomicNumber("Mg2+"),
                                     {},
                                     Constraints::CovalentRadius(0.1, 0.2),
                                     Constraints::IonicRadius(r, r + 1.0),
                                     Constraints::IonicRepulsionRadius(1.0)};
        BooleanAtomicSpecies neutral{RoviVuzarod::Generic::IonicAtomicNumber(RoviVuzarod::Generic::AtomicNumber(14), 0),
                                     {},
                                     Constraints::CovalentRadius(r, r + 1.0),
                                     Constraints::IonicRadius(0.1, 0.2),
                                     Constraints::IonicRepulsionRadius(1.0)};
        BooleanCrystalStructure structure;
        structure.setStructure(UnitCell(c.lattice), std::vector<BooleanAtom>{BooleanAtom(charged, Vector{}),
                                                                             BooleanAtom(neutral, Vector{})});
        EXPECT_EQ(designer.isFeasibleUnitCell(structure), c.feasible);
    }
}

// A reduction that gives a cell with an angle of 150 degrees (volume and packing kept) ends the designer's
// reduction and forced update with "Unit cell is infeasible despite the reduction."; one with right angles
// passes.
TEST_F(CrystalDesignerTest, CellInfeasibleAfterTheReductionIsRefused) {
    const double degree = 0.017453292519943295;
    // Rows a = (10, 0, 0), b at the angle gamma to a, c along z: volume 1000 bohr³ for every gamma.
    const auto reducedCell = [degree](double gamma) {
        Matrix lattice;
        lattice.setRow(0, Vector{10.0, 0.0, 0.0});
        lattice.setRow(1, Vector{10.0 * std::cos(gamma * degree), 10.0 * std::sin(gamma * degree), 0.0});
        lattice.setRow(2, Vector{0.0, 0.0, 10.0 / std::sin(gamma * degree)});
        return lattice;
    };
    using Update = void (CrystalDesigner::*)(BooleanCrystalStructure&);
    struct Case {
        const char* method;
        Update update;
    };
    const Case cases[] = {{"reduceStructure", &CrystalDesigner::reduceStructure},
                          {"forceUpdateConstraints", &CrystalDesigner::forceUpdateConstraints}};
    for (const Case& c : cases) {
        for (const double gamma : {150.0, 90.0}) {
            SCOPED_TRACE(std::string(c.method) + " " + std::to_string(gamma));
            // One ion whose sphere of 300 bohr³ fills 0.3 of the cubic cell of 1000 bohr³.
            BooleanCrystalStructure structure = loneIon(10.0, radiusOfSphere(300.0), 1.0, -1);
            CrystalDesigner designer;
            ReductionStandIn::cell = reducedCell(gamma);
            try {
                (designer.*c.update)(structure);
                EXPECT_EQ(gamma, 90.0) << "no exception";
            } catch (const InvalidOperationException& e) {
                EXPECT_EQ(gamma, 150.0);
                EXPECT_EQ(e.getClassName(), getTypeName<CrystalDesigner>());
                EXPECT_EQ(e.getMethodName(), c.method);
                EXPECT_EQ(e.getMessage(), "Unit cell is infeasible despite the reduction.");
            }
            ReductionStandIn::cell.reset();
            EXPECT_NEAR(structure.getUnitCell().getLatticeMatrix()(1, 0), reducedCell(gamma)(1, 0), 1e-12);
        }
    }
}

class CrystalDesignerRecordingTest : public TavrinTest::ScratchDirectory {
protected:
    void TearDown() override {
        System::RandomSeedSource::useRandomDevice();
        ScratchDirectory::TearDown();
    }
};

// The recording design writes a frame after every n-th optimiser step over all its stages and cycles, into
// the structure's trajectory file: elapsed counts n, 2n, 3n ... without a gap, up to the steps made.
TEST_F(CrystalDesignerRecordingTest, FramesFollowEveryNthStepOfTheWholeDesign) {
    for (const std::uint64_t frequency : {1u, 10u}) {
        SCOPED_TRACE(frequency);
        System::RandomSeedSource::useFixedSeed(3);
        DesignBlocks blocks;
        blocks.options = "Maximum.Steps.of.Structural.Optimization 100\n";
        const auto parameters = blocks.read();
        RandomStructureGenerator generator = rockSaltGenerator(parameters);
        CrystalDesigner designer;
        designer.setDesignParameters(parameters);
        const std::filesystem::path work = root / std::to_string(frequency);
        std::filesystem::create_directories(work);
        auto recorder = DesignTest::makeRecorder(work, frequency, "Mpi_0_Production_1");

        BooleanCrystalStructure structure;
        generator.generate(structure);
        designer.designCrystal(structure, recorder);

        const std::uint64_t steps = recorder.getElapsedCount();
        EXPECT_GE(steps, 100u);  // a cycle that has begun always ends
        const auto frames = DesignTest::readFrames(work / "Factory" / "Production_0" / "Mpi_0" / "Mpi_0_Production_1" /
                                                   "optimizationProcess.md");
        ASSERT_EQ(frames.size(), steps / frequency);
        for (std::size_t k = 0; k < frames.size(); ++k) {
            ASSERT_EQ(frames[k].elapsedCount, (k + 1) * frequency) << k;
            EXPECT_EQ(frames[k].elements, (std::vector<std::string>{"Na", "Cl"})) << k;
        }
    }
}

}  // namespace
