// Small ionic crystals for the enthalpy tests: cells in several settings, ions at Cartesian positions.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"

namespace EnthalpyTest {

using Matrix = RoviVuzarod::Crystallography::UnitCell::Matrix;
using Vector = RoviVuzarod::Crystallography::UnitCell::Vector;
using Ion = RoviVuzarod::Generic::IonicAtomicNumber;

struct Crystal {
    Matrix cell;
    std::vector<std::pair<std::string, Vector>> atoms;  // ion text, Cartesian position (bohr)
};

inline Matrix makeMatrix(const Vector& a, const Vector& b, const Vector& c) {
    Matrix m;
    for (std::size_t k = 0; k < 3; ++k) {
        m(0, k) = a[k];
        m(1, k) = b[k];
        m(2, k) = c[k];
    }
    return m;
}

inline Vector row(const Matrix& m, std::size_t r) { return Vector{m(r, 0), m(r, 1), m(r, 2)}; }

// Rock salt in its conventional cubic cell: 4 ion pairs, nearest neighbours at a/2.
inline Crystal rockSaltConventional(double a, const std::string& cation, const std::string& anion) {
    Crystal crystal{makeMatrix({a, 0, 0}, {0, a, 0}, {0, 0, a}), {}};
    const double h = a / 2;
    for (const Vector& f : {Vector{0, 0, 0}, Vector{0, h, h}, Vector{h, 0, h}, Vector{h, h, 0}}) {
        crystal.atoms.emplace_back(cation, f);
        crystal.atoms.emplace_back(anion, f + Vector{h, 0, 0});
    }
    return crystal;
}

// Face-centred cubic primitive cell (a rhombohedron) with two ions.
inline Crystal fccPair(double a, const std::string& cation, const std::string& anion, const Vector& anionOffset) {
    const double h = a / 2;
    return Crystal{makeMatrix({0, h, h}, {h, 0, h}, {h, h, 0}), {{cation, {0, 0, 0}}, {anion, anionOffset}}};
}

// Zinc blende in its conventional cubic cell: 4 ion pairs, nearest neighbours at a sqrt(3) / 4.
inline Crystal zincBlendeConventional(double a, const std::string& cation, const std::string& anion) {
    Crystal crystal{makeMatrix({a, 0, 0}, {0, a, 0}, {0, 0, a}), {}};
    const double h = a / 2;
    const double q = a / 4;
    for (const Vector& f : {Vector{0, 0, 0}, Vector{0, h, h}, Vector{h, 0, h}, Vector{h, h, 0}}) {
        crystal.atoms.emplace_back(cation, f);
        crystal.atoms.emplace_back(anion, f + Vector{q, q, q});
    }
    return crystal;
}

// Cell rows and positions turned by a rotation about an oblique axis (angles in radians).
inline Crystal rotated(const Crystal& crystal, double theta, double phi) {
    const double ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
    // Rz(theta) * Rx(phi).
    Matrix r;
    r(0, 0) = ct, r(0, 1) = -st * cp, r(0, 2) = st * sp;
    r(1, 0) = st, r(1, 1) = ct * cp, r(1, 2) = -ct * sp;
    r(2, 0) = 0, r(2, 1) = sp, r(2, 2) = cp;
    auto turn = [&r](const Vector& v) { return r * v; };
    Crystal result{makeMatrix(turn(row(crystal.cell, 0)), turn(row(crystal.cell, 1)), turn(row(crystal.cell, 2))), {}};
    for (const auto& [ion, position] : crystal.atoms) {
        result.atoms.emplace_back(ion, turn(position));
    }
    return result;
}

// The same lattice with the first two rows exchanged: a left-handed cell.
inline Crystal leftHanded(Crystal crystal) {
    crystal.cell = makeMatrix(row(crystal.cell, 1), row(crystal.cell, 0), row(crystal.cell, 2));
    return crystal;
}

// The same lattice with c replaced by c + a + b and a by a - b: oblique, non-reduced rows.
inline Crystal sheared(Crystal crystal) {
    const Vector a = row(crystal.cell, 0), b = row(crystal.cell, 1), c = row(crystal.cell, 2);
    crystal.cell = makeMatrix(a - b, b, c + a + b);
    return crystal;
}

inline RavidurirazoDozeridOvireravu::StructureModel::OptimalCrystalStructure toStructure(const Crystal& crystal) {
    RavidurirazoDozeridOvireravu::StructureModel::OptimalCrystalStructure structure;
    structure.setUnitCell(RoviVuzarod::Crystallography::UnitCell(crystal.cell));
    std::vector<RavidurirazoDozeridOvireravu::StructureModel::OptimalAtom> atoms;
    for (const auto& [ion, position] : crystal.atoms) {
        atoms.emplace_back(Ion(ion), position);
    }
    structure.setAtoms(std::move(atoms));
    return structure;
}

}  // namespace EnthalpyTest
