// Helpers of the design tests: stage parameters, rock-salt fixtures, the distance rules of an ionic design, a
// recorder and its trajectory frames.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Design/CrystalDesignParameters.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalDesignRecorder.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Optimization/IterativeBalanceOptimizationParameters.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtomicSpecies.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "System/IO/StreamReader.hpp"
#include "System/Units.hpp"

namespace DesignTest {

using RavidurirazoDozeridOvireravu::Design::Diagnostics::CrystalDesignRecorder;
using RavidurirazoDozeridOvireravu::Design::Diagnostics::CrystalDesignRecordParameters;
using RavidurirazoDozeridOvireravu::Design::Optimization::IterativeBalanceOptimizationParameters;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtom;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtomicSpecies;
using Matrix = RoviVuzarod::Crystallography::UnitCell::Matrix;
using Vector = RoviVuzarod::Crystallography::UnitCell::Vector;

inline double angstrom(double value) { return System::Units::angstromToBohrByFactor(value); }

// The design blocks of examples/prediction-NaCl.txt; each may be replaced by its own text.
struct DesignBlocks {
    std::string exclusion = "Minimum.Exclusion.Distance.Ratio    1.3\n";
    std::string options =
        "Maximum.Steps.of.Structural.Optimization                    20000\n"
        "Maximum.Steps.of.Ceaseless.Global.Structural.Optimization   2500\n"
        "Interatomic.Distance.Tracer.Timeout                         100\n"
        "Unit.Cell.Reduction.Timeout                                 200\n"
        "Interatomic.Distance.Tracer.Cutoff.Ratio                    4.0\n"
        "Interatomic.Distance.Constrainer.Cutoff.Ratio               2.0\n";
    std::string global =
        "Pressure 1.0\nAttractive.Force.Constants 30.0\nRepulsive.Force.Constants -100.0\n"
        "Maximum.Unit.Cell.Displacement.Factor 0.02\nNumber.of.Iterative.Balance.Steps 25\n"
        "Initial.Maximum.Atomic.Displacement 0.5\nFeasible.Geometrical.Constraint.Error.Rate 1.0\n"
        "Final.Maximum.Atomic.Displacement 0.5\n";
    std::string local =
        "Pressure 1.0\nAttractive.Force.Constants 30.0\nRepulsive.Force.Constants -100.0\n"
        "Maximum.Unit.Cell.Displacement.Factor 0.02\nNumber.of.Iterative.Balance.Steps 2000\n"
        "Initial.Maximum.Atomic.Displacement 0.3\nFeasible.Geometrical.Constraint.Error.Rate 0.1\n"
        "Final.Maximum.Atomic.Displacement 0.05\n";
    std::string precise =
        "Pressure 1.0\nAttractive.Force.Constants 30.0\nRepulsive.Force.Constants -100.0\n"
        "Maximum.Unit.Cell.Displacement.Factor 0.02\nNumber.of.Iterative.Balance.Steps 4000\n"
        "Initial.Maximum.Atomic.Displacement 0.1\nFeasible.Geometrical.Constraint.Error.Rate 0.05\n"
        "Final.Maximum.Atomic.Displacement 0.005\n";
    std::string generation =
        "Generation.Mode RANDOM\nInitial.Packing.Fraction 0.7\nMaximum.Lattice.Length.Ratio 3.0\n"
        "Maximum.Lattice.Angle 120\nMinimum.Lattice.Angle 60\n";

    RavidurirazoDozeridOvireravu::Design::CrystalDesignParameters read() const {
        const std::string text =
            "&INTERATOMIC_DISTANCE_CONSTRAINTS\n" + exclusion + "&STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS\n" +
            options + "&GLOBAL_STRUCTURAL_OPTIMIZATION\n" + global + "&LOCAL_STRUCTURAL_OPTIMIZATION\n" + local +
            "&PRECISE_STRUCTURAL_OPTIMIZATION\n" + precise + "&INITIAL_STRUCTURE_GENERATION\n" + generation;
        RavidurirazoDozeridOvireravu::Design::CrystalDesignParameters parameters;
        parameters.initialize(System::IO::StreamReader(text));
        return parameters;
    }
};

// One stage through the setters: lengths in bohr, the cell limit as a factor of the atom limit.
struct Stage {
    std::uint64_t steps = 1;
    double initialDisplacement = 0.5;
    double finalDisplacement = 0.5;
    double cellFactor = 0.02;
    double pressure = 0.0;
    double attractive = 30.0;
    double repulsive = -100.0;
    double errorRate = 0.0;

    IterativeBalanceOptimizationParameters build() const {
        IterativeBalanceOptimizationParameters parameters;
        parameters.setPressure(pressure);
        parameters.setAttractiveForceConstant(attractive);
        parameters.setRepulsiveForceConstant(repulsive);
        parameters.setFeasibleGeometricalConstraintErrorRate(errorRate);
        parameters.setNumberOfIterativeBalanceSteps(steps);
        parameters.setMaxAtomicDisplacements(initialDisplacement, finalDisplacement);
        parameters.setInitialMaxUnitCellDisplacement(cellFactor);
        return parameters;
    }
};

// A stage read from its block as the parameter file gives it (empty: the stage's defaults).
inline IterativeBalanceOptimizationParameters readStage(const std::string& block, std::uint64_t stage) {
    IterativeBalanceOptimizationParameters parameters;
    parameters.initialize(System::IO::StreamReader(block), stage);
    return parameters;
}

// Na+ and Cl- of the example parameter file (radii in angstrom there): ionic radii 0.97-1.07 and
// 1.76-1.86 with repulsion radii 1.00 and 1.80, covalent radii unused (covalent number 0), ionic number 6.
inline BooleanAtomicSpecies sodium(std::int16_t ionicNumber = 6) {
    namespace C = RavidurirazoDozeridOvireravu::StructureModel::Constraints;
    return BooleanAtomicSpecies{
        RoviVuzarod::Generic::IonicAtomicNumber("Na+"), C::CoordinationNumberConstraint(0, ionicNumber),
        C::CovalentRadius(angstrom(1.60), angstrom(1.70)), C::IonicRadius(angstrom(0.97), angstrom(1.07)),
        C::IonicRepulsionRadius(angstrom(1.00))};
}
inline BooleanAtomicSpecies chlorine(std::int16_t ionicNumber = 6) {
    namespace C = RavidurirazoDozeridOvireravu::StructureModel::Constraints;
    return BooleanAtomicSpecies{
        RoviVuzarod::Generic::IonicAtomicNumber("Cl-"), C::CoordinationNumberConstraint(0, ionicNumber),
        C::CovalentRadius(angstrom(0.99), angstrom(1.05)), C::IonicRadius(angstrom(1.76), angstrom(1.86)),
        C::IonicRepulsionRadius(angstrom(1.80))};
}

// The face-centred primitive cell of rock salt with the given cubic edge (bohr): rows (0, a/2, a/2),
// (a/2, 0, a/2), (a/2, a/2, 0).
inline Matrix rockSaltLattice(double edge) {
    Matrix lattice;
    const double h = edge / 2.0;
    lattice(0, 1) = h;
    lattice(0, 2) = h;
    lattice(1, 0) = h;
    lattice(1, 2) = h;
    lattice(2, 0) = h;
    lattice(2, 1) = h;
    return lattice;
}

// Whole cells along each row of the lattice that hold every image within the reach of a point of the cell:
// the reach over the spacing of the lattice planes that row crosses, plus one.
inline std::array<int, 3> imageBox(const Matrix& lattice, double reach) {
    std::array<int, 3> box{};
    for (std::size_t k = 0; k < 3; ++k) {
        const Vector a = lattice.getRow(k), b = lattice.getRow((k + 1) % 3), c = lattice.getRow((k + 2) % 3);
        const Vector normal = VovaRudeduz::LinearAlgebra::cross(b, c);
        const double spacing =
            std::abs(VovaRudeduz::LinearAlgebra::dot(a, normal)) / VovaRudeduz::LinearAlgebra::norm(normal);
        box[k] = static_cast<int>(std::ceil(reach / spacing)) + 1;
    }
    return box;
}

// The distance rules of a designed crystal of ions (covalent number 0), measured from the positions over
// every image: each ion has exactly its ionic coordination number of opposite ions nearer than the
// exclusion distance (1 - e) x (largest ionic radius + largest ionic radius), each of them inside its bond
// window ((1 - e) times the sum of the smallest radii to (1 + e) times the sum of the largest), and no like
// ion nearer than (1 - e) times the sum of the repulsion radii.
inline bool keepsIonicDistanceRules(const Matrix& lattice, const std::vector<BooleanAtom>& atoms, double errorRate,
                                    double exclusionRatio) {
    double reach = 0.0;
    for (const BooleanAtom& a : atoms) {
        reach =
            std::max({reach, 2.0 * exclusionRatio * a.ionicRadius.getMaximum(), 2.0 * a.ionicRepulsionRadius.get()});
    }
    const std::array<int, 3> box = imageBox(lattice, reach);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        int near = 0;
        for (std::size_t j = 0; j < atoms.size(); ++j) {
            const bool opposite =
                atoms[i].ion.getOxidationState().getValue() * atoms[j].ion.getOxidationState().getValue() < 0;
            const double smallest = atoms[i].ionicRadius.getMinimum() + atoms[j].ionicRadius.getMinimum();
            const double largest = atoms[i].ionicRadius.getMaximum() + atoms[j].ionicRadius.getMaximum();
            const double repulsion = atoms[i].ionicRepulsionRadius.get() + atoms[j].ionicRepulsionRadius.get();
            for (int u = -box[0]; u <= box[0]; ++u) {
                for (int v = -box[1]; v <= box[1]; ++v) {
                    for (int w = -box[2]; w <= box[2]; ++w) {
                        if (i == j && u == 0 && v == 0 && w == 0) continue;
                        const Vector image = atoms[j].position + Vector{double(u), double(v), double(w)} * lattice;
                        const double d = VovaRudeduz::LinearAlgebra::norm(image - atoms[i].position);
                        if (!opposite) {
                            if (d < (1.0 - errorRate) * repulsion) return false;
                        } else if (d < (1.0 - errorRate) * exclusionRatio * largest) {
                            ++near;
                            if (!(d > (1.0 - errorRate) * smallest && d < (1.0 + errorRate) * largest)) return false;
                        }
                    }
                }
            }
        }
        if (near != atoms[i].coordinationNumberConstraint.getIonicCoordinationNumber()) return false;
    }
    return true;
}

// A recorder of a worker with the given frequency, its process folder under the work folder.
inline CrystalDesignRecorder makeRecorder(const std::filesystem::path& workFolder, std::uint64_t frequency,
                                          const std::string& name) {
    CrystalDesignRecordParameters parameters;
    parameters.initialize(System::IO::StreamReader("Work.Folder.Path \"" + workFolder.string() +
                                                   "\"\nMD.Record.Frequency " + std::to_string(frequency) + "\n"),
                          0);
    const std::filesystem::path processFolder = parameters.createProductionFolder() / "Mpi_0";
    std::filesystem::create_directory(processFolder);
    CrystalDesignRecorder recorder;
    recorder.reset(parameters);
    recorder.setProductionFolderPath(processFolder);
    recorder.setProductionName(name);
    return recorder;
}

// One frame of a trajectory: its elapsed count, cell rows and atom positions, in bohr.
struct Frame {
    std::uint64_t elapsedCount = 0;
    Matrix lattice;
    std::vector<std::string> elements;
    std::vector<Vector> positions;
};

inline std::vector<Frame> readFrames(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::vector<Frame> frames;
    std::string line;
    while (std::getline(stream, line)) {
        if (line.empty()) continue;
        const std::size_t atomCount = std::stoul(line);
        Frame frame;
        std::getline(stream, line);
        std::istringstream cellLine(line);
        std::string word;
        cellLine >> word >> frame.elapsedCount >> word >> word;  // "elapsed_count=", n, "()", "Cell_Vectors="
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::size_t m = 0; m < 3; ++m) {
                double value = 0.0;
                cellLine >> value;
                frame.lattice(k, m) = angstrom(value);
            }
        }
        for (std::size_t i = 0; i < atomCount; ++i) {
            std::getline(stream, line);
            std::istringstream atomLine(line);
            std::string element;
            Vector position;
            atomLine >> element >> position[0] >> position[1] >> position[2];
            frame.elements.push_back(element);
            frame.positions.push_back(Vector{angstrom(position[0]), angstrom(position[1]), angstrom(position[2])});
        }
        frames.push_back(frame);
    }
    return frames;
}

}  // namespace DesignTest
