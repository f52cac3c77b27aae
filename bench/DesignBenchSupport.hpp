// Shared settings of the design benchmarks: the species of four ionic crystals, their real cells and rock-salt
// supercells.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Design/CrystalDesignParameters.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Generation/RandomStructureGenerator.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtomicSpecies.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupTypeSearcher.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "System/Units.hpp"

namespace DesignBench {

using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtom;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtomicSpecies;
using RoviVuzarod::Crystallography::UnitCell;
namespace Constraints = RavidurirazoDozeridOvireravu::StructureModel::Constraints;

// One species: ion, ionic coordination number (no covalent bonds), ionic radius window and repulsion
// radius in angstrom.
struct SpeciesSetting {
    const char* ion;
    std::int16_t ionicNumber;
    double minimum, maximum, repulsion;

    BooleanAtomicSpecies species() const {
        const auto bohr = System::Units::angstromToBohrByFactor;
        return BooleanAtomicSpecies{
            RoviVuzarod::Generic::IonicAtomicNumber(ion), Constraints::CoordinationNumberConstraint(0, ionicNumber),
            Constraints::CovalentRadius(bohr(minimum), bohr(maximum)),
            Constraints::IonicRadius(bohr(minimum), bohr(maximum)), Constraints::IonicRepulsionRadius(bohr(repulsion))};
    }
};

// A composition to design with the real crystal it should give. Radius windows: Shannon's crystal radii
// at the coordination of the real crystal, 0.05 angstrom either side (rock salt: examples/prediction-NaCl.txt),
// each window checked against the cation-anion distances of the crystal file; repulsion radii at the lower
// end, below half of every like-ion distance of the crystal.
struct Crystal {
    const char* name;
    const char* cifFile;  // under tests/data/cif
    std::vector<std::pair<SpeciesSetting, std::uint16_t>> formulaUnit;
};

inline const std::vector<Crystal>& crystals() {
    static const std::vector<Crystal> list = {
        {"rock_salt",
         "libavogadro-data_NaCl-Halite.cif",
         {{{"Na+", 6, 0.97, 1.07, 1.00}, 1}, {{"Cl-", 6, 1.76, 1.86, 1.80}, 1}}},
        // Ti-O 1.95 and 1.98 angstrom.
        {"rutile",
         "libavogadro-data_TiO2-Rutile.cif",
         {{{"Ti4+", 6, 0.70, 0.80, 0.70}, 2}, {{"O2-", 3, 1.17, 1.27, 1.17}, 4}}},
        // Ti-O 1.95, Sr-O 2.76 angstrom.
        {"perovskite",
         "libavogadro-data_SrTiO3-Tausonite.cif",
         {{{"Sr2+", 12, 1.52, 1.62, 1.52}, 1}, {{"Ti4+", 6, 0.70, 0.80, 0.70}, 1}, {{"O2-", 6, 1.17, 1.27, 1.17}, 3}}},
        // Mg-O and Al-O 1.93 angstrom.
        {"spinel",
         "literature_spinel.cif",
         {{{"Mg2+", 4, 0.66, 0.76, 0.66}, 2}, {{"Al3+", 6, 0.63, 0.73, 0.63}, 4}, {{"O2-", 4, 1.19, 1.29, 1.19}, 8}}},
    };
    return list;
}

// The design blocks and the filing settings of examples/prediction-NaCl.txt.
inline std::string parameterText(const std::filesystem::path& workFolder) {
    return "&CRYSTAL_PREDICTION_COMPUTER_SETTINGS\n"
           "Work.Folder.Path \"" +
           workFolder.string() +
           "\"\n"
           "Infeasible.Crystal.Data.Outputs OFF\nExceptional.Crystal.Data.Outputs OFF\n"
           "Space.Group.Precision 0.1\nFeasible.Space.Group.Number.Range 1 230\nMD.Record.Frequency 0\n"
           "&INTERATOMIC_DISTANCE_CONSTRAINTS\nMinimum.Exclusion.Distance.Ratio 1.3\n"
           "&STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS\nMaximum.Steps.of.Structural.Optimization 20000\n"
           "Maximum.Steps.of.Ceaseless.Global.Structural.Optimization 2500\nInteratomic.Distance.Tracer.Timeout 100\n"
           "Unit.Cell.Reduction.Timeout 200\nInteratomic.Distance.Tracer.Cutoff.Ratio 4.0\n"
           "Interatomic.Distance.Constrainer.Cutoff.Ratio 2.0\n"
           "&GLOBAL_STRUCTURAL_OPTIMIZATION\nNumber.of.Iterative.Balance.Steps 25\n"
           "Initial.Maximum.Atomic.Displacement 0.5\nFinal.Maximum.Atomic.Displacement 0.5\n"
           "Feasible.Geometrical.Constraint.Error.Rate 1.0\n"
           "&LOCAL_STRUCTURAL_OPTIMIZATION\nNumber.of.Iterative.Balance.Steps 2000\n"
           "Initial.Maximum.Atomic.Displacement 0.3\nFinal.Maximum.Atomic.Displacement 0.05\n"
           "Feasible.Geometrical.Constraint.Error.Rate 0.1\n"
           "&PRECISE_STRUCTURAL_OPTIMIZATION\nNumber.of.Iterative.Balance.Steps 4000\n"
           "Initial.Maximum.Atomic.Displacement 0.1\nFinal.Maximum.Atomic.Displacement 0.005\n"
           "Feasible.Geometrical.Constraint.Error.Rate 0.05\n"
           "&INITIAL_STRUCTURE_GENERATION\nInitial.Packing.Fraction 0.7\nMaximum.Lattice.Length.Ratio 3.0\n"
           "Maximum.Lattice.Angle 120\nMinimum.Lattice.Angle 60\n";
}

// Random starts of the crystal's formula unit at the generation settings, with the workers' start volume:
// the summed cubes of the maximum ionic radii times 1.33333333333333 over the packing fraction.
inline void setUpGenerator(RavidurirazoDozeridOvireravu::Design::Generation::RandomStructureGenerator& generator,
                           const Crystal& crystal,
                           const RavidurirazoDozeridOvireravu::Design::CrystalDesignParameters& parameters) {
    RavidurirazoDozeridOvireravu::Design::Generation::RandomStructureGenerator::Composition composition;
    double volume = 0.0;
    for (const auto& [setting, count] : crystal.formulaUnit) {
        const auto species = setting.species();
        composition.add(species, count);
        const double r = species.ionicRadius.getMaximum();
        volume += count * 1.33333333333333 * r * r * r;
    }
    const auto& generation =
        parameters.getInitialStructureGenerationParameters().getRandomStructureGenerationParameters();
    generator.setGenerationParameters(generation);
    generator.setComposition(composition);
    generator.setTargetVolume(volume / generation.getInitialPackingFraction());
}

// The crystal's atoms as Boolean atoms of its species: the conventional cell of the file, or its primitive
// cell.
struct Cell {
    UnitCell unitCell;
    std::vector<BooleanAtom> atoms;
};

inline Cell loadCell(const Crystal& crystal, bool primitive) {
    const auto information = RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(
        std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "cif" / crystal.cifFile);
    const RavidurirazoDozeridOvireravu::StructureModel::VoronoiCrystalStructure full(information);
    std::vector<RoviVuzarod::Generic::IonicAtomicNumber> ions;
    std::vector<UnitCell::Vector> positions;
    for (const auto& atom : full.getAtoms()) {
        ions.push_back(atom.getIon());
        positions.push_back(atom.getPosition());
    }
    Cell cell{full.getUnitCell(), {}};
    if (primitive) {
        const RoviVuzarod::Crystallography::Symmetry::SpaceGroupTypeSearcher searcher(1e-3);
        const auto variables =
            searcher.getPrimitiveInputVariables(searcher.toSpglibCell(full.getUnitCell(), ions, positions));
        cell.unitCell = variables.unitCell;
        ions = variables.ions;
        positions.clear();
        for (const auto& fractional : variables.positions)
            positions.push_back(variables.unitCell.toCartesianPosition(fractional));
    }
    for (std::size_t i = 0; i < ions.size(); ++i) {
        for (const auto& [setting, count] : crystal.formulaUnit) {
            const BooleanAtomicSpecies species = setting.species();
            if (species.ion == ions[i]) cell.atoms.emplace_back(species, positions[i]);
        }
    }
    return cell;
}

// n x n x n conventional rock-salt cells of edge a (bohr): 8 n³ atoms, each made by atom(isSodium, position).
template <typename MakeAtom>
std::pair<UnitCell, std::vector<BooleanAtom>> rockSaltSupercell(double a, int n, MakeAtom atom) {
    UnitCell::Matrix lattice;
    for (std::size_t k = 0; k < 3; ++k) {
        lattice(k, k) = a * n;
    }
    const double fcc[4][3] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
    std::vector<BooleanAtom> atoms;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < n; ++k) {
                for (const auto& f : fcc) {
                    const UnitCell::Vector sodium{(i + f[0]) * a, (j + f[1]) * a, (k + f[2]) * a};
                    atoms.push_back(atom(true, sodium));
                    atoms.push_back(atom(false, sodium + UnitCell::Vector{0.5 * a, 0.0, 0.0}));
                }
            }
        }
    }
    return {UnitCell(lattice), std::move(atoms)};
}

}  // namespace DesignBench
