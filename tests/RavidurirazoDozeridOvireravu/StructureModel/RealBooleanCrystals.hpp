// Boolean structures of rock salt, rutile and cubic perovskite at their real positions, with every cation
// ionically bonded to the anions of its first shell.
//
// Cells and positions (ångström, converted to bohr), from the standard descriptions of the three types:
// - rock salt NaCl, Fm-3m, a = 5.64; origin at Na: Na 4a (0, 0, 0), Cl 4b (1/2, 1/2, 1/2); 8 atoms;
// - rutile TiO2, P4_2/mnm, a = 4.594, c = 2.959, x(O) = 0.3048 (after Baur and Khan, Acta Cryst. B27, 1971);
//   origin at Ti: Ti 2a (0, 0, 0), (1/2, 1/2, 1/2); O 4f (x, x, 0), (-x, -x, 0), (1/2 + x, 1/2 - x, 1/2),
//   (1/2 - x, 1/2 + x, 1/2); 6 atoms;
// - cubic perovskite SrTiO3, Pm-3m, a = 3.905; origin at Ti: Ti 1a (0, 0, 0), Sr 1b (1/2, 1/2, 1/2),
//   O 3d (1/2, 0, 0), (0, 1/2, 0), (0, 0, 1/2); 5 atoms.
// These agree within 0.2 % with tests/data/cif/libavogadro-data_{NaCl-Halite,TiO2-Rutile,SrTiO3-Tausonite}.cif
// (COD 9008678, 9009083, 9006864), which the extraction tests read.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanTestSupport.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "System/Units.hpp"

namespace BooleanTest {

using RavidurirazoDozeridOvireravu::StructureModel::Constraints::CoordinationNumberConstraint;
using RoviVuzarod::Crystallography::UnitCell;

struct BooleanCrystal {
    UnitCell cell;
    std::vector<BooleanAtom> atoms;
};

// A species of the ion with no covalent bonds, the given ionic coordination number and zero radii.
inline BooleanAtomicSpecies ionicSpecies(const char* ion, std::int16_t coordinationNumber) {
    BooleanAtomicSpecies species;
    species.ion = RoviVuzarod::Generic::IonicAtomicNumber(std::string_view(ion));
    species.coordinationNumberConstraint = CoordinationNumberConstraint(0, coordinationNumber);
    return species;
}

struct FractionalSite {
    const BooleanAtomicSpecies* species;
    double x, y, z;
};

// Bonds every cation to each anion image within shellFactor times the cation's shortest cation-anion
// distance, entered on both atoms. Images within two cells on each axis are searched, enough for cells
// wider than the shell.
inline void bondFirstShells(BooleanCrystal& crystal, double shellFactor = 1.1) {
    auto& atoms = crystal.atoms;
    const UnitCell::Matrix& lattice = crystal.cell.getLatticeMatrix();
    const auto distance = [&](std::size_t i, std::size_t j, int u, int v, int w) {
        Vector d = atoms[j].position - atoms[i].position;
        for (std::size_t k = 0; k < 3; ++k) d[k] += u * lattice(0, k) + v * lattice(1, k) + w * lattice(2, k);
        return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    };
    const auto charge = [&](std::size_t i) { return atoms[i].ion.getOxidationState().getValue(); };
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (charge(i) <= 0) continue;
        double shortest = std::numeric_limits<double>::max();
        for (std::size_t j = 0; j < atoms.size(); ++j) {
            if (charge(j) >= 0) continue;
            for (int u = -2; u <= 2; ++u)
                for (int v = -2; v <= 2; ++v)
                    for (int w = -2; w <= 2; ++w) shortest = std::min(shortest, distance(i, j, u, v, w));
        }
        for (std::size_t j = 0; j < atoms.size(); ++j) {
            if (charge(j) >= 0) continue;
            for (int u = -2; u <= 2; ++u)
                for (int v = -2; v <= 2; ++v)
                    for (int w = -2; w <= 2; ++w) {
                        if (distance(i, j, u, v, w) > shellFactor * shortest) continue;
                        relate(atoms, static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(j),
                               LatticeTranslation(static_cast<std::int16_t>(u), static_cast<std::int16_t>(v),
                                                  static_cast<std::int16_t>(w)),
                               Relation::ionicBond);
                    }
        }
    }
}

// The cell of the given edges (ångström, right angles) repeated along each axis, the sites placed in every
// copy in site order within each copy, and the first shells bonded.
inline BooleanCrystal makeOrthogonalCrystal(double a, double b, double c, const std::vector<FractionalSite>& sites,
                                            int repeats) {
    using System::Units::angstromToBohr;
    UnitCell::Matrix lattice;
    lattice(0, 0) = angstromToBohr(a) * repeats;
    lattice(1, 1) = angstromToBohr(b) * repeats;
    lattice(2, 2) = angstromToBohr(c) * repeats;
    BooleanCrystal crystal{UnitCell(lattice), {}};
    crystal.atoms.reserve(sites.size() * static_cast<std::size_t>(repeats * repeats * repeats));
    for (int u = 0; u < repeats; ++u)
        for (int v = 0; v < repeats; ++v)
            for (int w = 0; w < repeats; ++w)
                for (const FractionalSite& site : sites) {
                    const Vector fractional{(site.x + u) / repeats, (site.y + v) / repeats, (site.z + w) / repeats};
                    crystal.atoms.emplace_back(*site.species, crystal.cell.toCartesianPosition(fractional));
                }
    bondFirstShells(crystal);
    return crystal;
}

// Rock salt; repeats 1, 2 and 4 give 8, 64 and 512 atoms. Per copy: Na at 0-3, Cl at 4-7.
inline BooleanCrystal makeRockSalt(int repeats = 1, const BooleanAtomicSpecies& na = ionicSpecies("Na+", 6),
                                   const BooleanAtomicSpecies& cl = ionicSpecies("Cl-", 6)) {
    return makeOrthogonalCrystal(5.64, 5.64, 5.64,
                                 {{&na, 0.0, 0.0, 0.0},
                                  {&na, 0.0, 0.5, 0.5},
                                  {&na, 0.5, 0.0, 0.5},
                                  {&na, 0.5, 0.5, 0.0},
                                  {&cl, 0.5, 0.5, 0.5},
                                  {&cl, 0.5, 0.0, 0.0},
                                  {&cl, 0.0, 0.5, 0.0},
                                  {&cl, 0.0, 0.0, 0.5}},
                                 repeats);
}

// Rutile: Ti at 0-1, O at 2-5.
inline BooleanCrystal makeRutile(const BooleanAtomicSpecies& ti = ionicSpecies("Ti4+", 6),
                                 const BooleanAtomicSpecies& o = ionicSpecies("O2-", 3)) {
    constexpr double x = 0.3048;
    return makeOrthogonalCrystal(4.594, 4.594, 2.959,
                                 {{&ti, 0.0, 0.0, 0.0},
                                  {&ti, 0.5, 0.5, 0.5},
                                  {&o, x, x, 0.0},
                                  {&o, 1.0 - x, 1.0 - x, 0.0},
                                  {&o, 0.5 + x, 0.5 - x, 0.5},
                                  {&o, 0.5 - x, 0.5 + x, 0.5}},
                                 1);
}

// Cubic perovskite: Ti 0, Sr 1, O 2-4.
inline BooleanCrystal makePerovskite(const BooleanAtomicSpecies& sr = ionicSpecies("Sr2+", 12),
                                     const BooleanAtomicSpecies& ti = ionicSpecies("Ti4+", 6),
                                     const BooleanAtomicSpecies& o = ionicSpecies("O2-", 6)) {
    return makeOrthogonalCrystal(
        3.905, 3.905, 3.905,
        {{&ti, 0.0, 0.0, 0.0}, {&sr, 0.5, 0.5, 0.5}, {&o, 0.5, 0.0, 0.0}, {&o, 0.0, 0.5, 0.0}, {&o, 0.0, 0.0, 0.5}}, 1);
}

}  // namespace BooleanTest
