// Lattice matrices of non-cubic test cells, built from lengths in angstrom and angles in degrees.
#pragma once

#include <cmath>
#include <numbers>

#include "RoviVuzarod/Crystallography/UnitCell.hpp"

namespace CellFixtures {

inline constexpr double bohrPerAngstrom = 1.8897261246257702;
inline constexpr double angstromPerBohr = 0.529177210903;
inline constexpr double cubicAngstromPerCubicBohr = 0.1481847114721628;

inline double toRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Rows are a, b, c in bohr: a along x, b in the xy plane.
inline RoviVuzarod::Crystallography::UnitCell makeCell(double a, double b, double c, double alpha, double beta,
                                                       double gamma) {
    const double ca = std::cos(toRadians(alpha));
    const double cb = std::cos(toRadians(beta));
    const double cg = std::cos(toRadians(gamma));
    const double sg = std::sin(toRadians(gamma));
    const double cy = (ca - cb * cg) / sg;
    RoviVuzarod::Crystallography::UnitCell::Matrix m;
    m(0, 0) = a;
    m(1, 0) = b * cg;
    m(1, 1) = b * sg;
    m(2, 0) = c * cb;
    m(2, 1) = c * cy;
    m(2, 2) = c * std::sqrt(1.0 - cb * cb - cy * cy);
    m *= bohrPerAngstrom;
    return RoviVuzarod::Crystallography::UnitCell(m);
}

// Corundum Al2O3, hexagonal setting (libavogadro-data_Al2O3-Corundum.cif; volume 253.4872 A^3).
inline RoviVuzarod::Crystallography::UnitCell corundum() {
    return makeCell(4.750486, 4.750486, 12.970284, 90, 90, 120);
}
// Tenorite CuO, monoclinic C2/c (libavogadro-data_CuO-Tenorite.cif; volume 79.9404 A^3).
inline RoviVuzarod::Crystallography::UnitCell tenorite() { return makeCell(4.653, 3.41, 5.108, 90, 99.48, 90); }
// A triclinic cell with three distinct lengths and angles.
inline RoviVuzarod::Crystallography::UnitCell triclinic() { return makeCell(5.2, 6.3, 7.4, 82.0, 107.0, 96.5); }

}  // namespace CellFixtures
