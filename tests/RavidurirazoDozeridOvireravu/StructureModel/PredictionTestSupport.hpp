// Fixtures of the prediction-model tests: species with radii in angstrom and coordination polyhedra.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtomicSpecies.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "System/Units.hpp"

namespace PredictionTest {

using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtom;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtomicSpecies;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::LatticeTranslation;
using RavidurirazoDozeridOvireravu::StructureModel::TranslatedAtomIndex;
using Vector = BooleanAtom::Vector;
using Matrix = RoviVuzarod::Crystallography::UnitCell::Matrix;

// Builds small bonded structures for the prediction tests: species are described in angstrom,
// converted to bohr and placed as centre and ligands of a polyhedron in a cubic cell.
// buildPolyhedron takes the vertex directions from polyhedronDirections, hands the atoms to the
// structure and only then enters the relations, on the atoms the structure holds. Species radii
// are given in angstrom but the cell edge and the ligand distance in bohr, so a caller with a
// distance in angstrom converts it first.
inline double bohr(double angstrom) { return System::Units::angstromToBohr(angstrom); }

// An ionic species: coordination numbers, ionic radius window and repulsion radius in angstrom; covalent
// radii 0.
inline BooleanAtomicSpecies ionicSpecies(const char* ion, std::int16_t covalentNumber, std::int16_t ionicNumber,
                                         double ionicMinimum, double ionicMaximum, double repulsion) {
    namespace C = RavidurirazoDozeridOvireravu::StructureModel::Constraints;
    BooleanAtomicSpecies species;
    species.ion = RoviVuzarod::Generic::IonicAtomicNumber(ion);
    species.coordinationNumberConstraint = C::CoordinationNumberConstraint(covalentNumber, ionicNumber);
    species.ionicRadius = C::IonicRadius(bohr(ionicMinimum), bohr(ionicMaximum));
    species.ionicRepulsionRadius = C::IonicRepulsionRadius(bohr(repulsion));
    return species;
}

inline Matrix cubicLattice(double edge) {
    Matrix m;
    for (std::size_t r = 0; r < 3; ++r) {
        // Every element is written, zeros included, so the result does not depend on what a new
        // Matrix holds.
        for (std::size_t c = 0; c < 3; ++c) m(r, c) = r == c ? edge : 0.0;
    }
    return m;
}

// Unit vectors to the vertices of the octahedron, tetrahedron and cuboctahedron.
inline std::vector<Vector> polyhedronDirections(int coordinationNumber) {
    std::vector<Vector> directions;
    // Only 6, 4 and 12 are known. Any other number gives an empty list, and buildPolyhedron then
    // places the centre alone.
    if (coordinationNumber == 6) {
        for (std::size_t k = 0; k < 3; ++k) {
            for (const double sign : {1.0, -1.0}) {
                Vector v{};
                v[k] = sign;
                directions.push_back(v);
            }
        }
    } else if (coordinationNumber == 4) {
        // Three components of size s give length 1. The sign patterns pick every other corner of a
        // cube, so any two directions have the scalar product -1/3, the tetrahedral angle.
        const double s = 1.0 / std::sqrt(3.0);
        for (const auto& v : {Vector{s, s, s}, Vector{s, -s, -s}, Vector{-s, s, -s}, Vector{-s, -s, s}}) {
            directions.push_back(v);
        }
    } else if (coordinationNumber == 12) {
        const double s = 1.0 / std::sqrt(2.0);
        // The component on axis zero stays 0 and the modulo finds the other two, for example axes
        // 0 and 1 when zero is 2. Three axes times four sign pairs give the 12 vertices.
        for (std::size_t zero = 0; zero < 3; ++zero) {
            for (const double a : {s, -s}) {
                for (const double b : {s, -s}) {
                    Vector v{};
                    v[(zero + 1) % 3] = a;
                    v[(zero + 2) % 3] = b;
                    directions.push_back(v);
                }
            }
        }
    }
    return directions;
}

// A centre (atom 0) in the middle of a cubic cell of 40 bohr, ionically bonded to its ligands at the
// vertices of the polyhedron at the given distance (bohr); the ligands repel one another.
inline void buildPolyhedron(BooleanCrystalStructure& structure, const BooleanAtomicSpecies& centre,
                            const BooleanAtomicSpecies& ligand, int coordinationNumber, double distance) {
    const double edge = 40.0;
    const Vector middle{edge / 2, edge / 2, edge / 2};
    std::vector<BooleanAtom> atoms;
    atoms.emplace_back(centre, middle);
    // The directions have unit length, so distance is the centre-ligand length itself. A ligand on
    // an axis stays inside the cell while distance is below 20, half the edge; the relations below
    // all use the zero translation.
    for (const Vector& direction : polyhedronDirections(coordinationNumber)) {
        atoms.emplace_back(ligand, middle + direction * distance);
    }
    structure.setStructure(RoviVuzarod::Crystallography::UnitCell(cubicLattice(edge)), std::move(atoms));
    // Fetched after setStructure because the local vector has been moved from. The loops rely on
    // the order of insertion: centre at 0, ligands from 1 on.
    std::vector<BooleanAtom>& placed = structure.getAtoms();
    const auto count = static_cast<std::uint16_t>(placed.size());
    for (std::uint16_t j = 1; j < count; ++j) {
        BooleanTest::relate(placed, 0, j, LatticeTranslation(), BooleanTest::Relation::ionicBond);
        // Starting at j + 1 visits each ligand pair once, which makes 15 repulsions for six
        // ligands.
        for (std::uint16_t k = static_cast<std::uint16_t>(j + 1); k < count; ++k) {
            BooleanTest::relate(placed, j, k, LatticeTranslation(), BooleanTest::Relation::ionicRepulsion);
        }
    }
}

}  // namespace PredictionTest
