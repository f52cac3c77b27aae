// Helpers of the Voronoi tests: structures from texts and CIF files, a random triclinic cell and the
// direct candidate search written out from its definition.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalMatrix.hpp"

namespace VoronoiTest {

using RavidurirazoDozeridOvireravu::StructureModel::LatticeTranslation;
using RavidurirazoDozeridOvireravu::StructureModel::TranslatedAtomIndex;
using RavidurirazoDozeridOvireravu::StructureModel::VoronoiAtom;
using RavidurirazoDozeridOvireravu::StructureModel::VoronoiCrystalStructure;
using Matrix = RoviVuzarod::Crystallography::UnitCell::Matrix;
using Vector = RoviVuzarod::Crystallography::UnitCell::Vector;

// The default bonding radius is 3 angstrom.
constexpr double bohrPerAngstrom = VoronoiCrystalStructure::defaultMaximumBondingRadius / 3.0;

// The rows are the cell vectors, so a Cartesian position is the row vector fractional * lattice,
// and a fractional one is position * inverse. The rotations and DirectSearch rely on this layout.
inline Matrix latticeFromRows(const Vector& a, const Vector& b, const Vector& c) {
    Matrix lattice;
    lattice.setRow(0, a);
    lattice.setRow(1, b);
    lattice.setRow(2, c);
    return lattice;
}

// Lengths in angstrom, angles in degrees; the result in bohr.
inline Matrix latticeFromParameters(double a, double b, double c, double alpha, double beta, double gamma) {
    const double toRadian = std::acos(-1.0) / 180.0;
    const double ca = std::cos(alpha * toRadian);
    const double cb = std::cos(beta * toRadian);
    const double cg = std::cos(gamma * toRadian);
    const double sg = std::sin(gamma * toRadian);
    // With a along x and b in the xy plane, b · c = bc cos(alpha) reads cb * cg + cy * sg = ca,
    // which gives the y part of the unit vector along c. It divides by sin(gamma), so gamma must
    // not be 0 or 180 degrees.
    const double cy = (ca - cb * cg) / sg;
    // The z part of c follows from its unit length. Angles that cannot close a cell make the
    // root's argument negative and the entry NaN.
    const Matrix lattice = latticeFromRows(Vector{a, 0.0, 0.0}, Vector{b * cg, b * sg, 0.0},
                                           Vector{c * cb, c * cy, c * std::sqrt(1.0 - cb * cb - cy * cy)});
    // Scaling the finished matrix changes the edges only; the angles stay as given.
    return lattice * bohrPerAngstrom;
}

// An aggregate, so tests can write {"Na+", Vector{...}} and leave out the occupancy for a fully
// occupied site. The struct keeps only the pointer to the ion text, which string literals satisfy.
struct FractionalAtom {
    const char* ion;  // "Na+", "O2-", "Fe" ...
    Vector fractional;
    double occupancy = 1.0;
};

// Atoms keep the order of the list, so the position of an entry is the atom index that tests use
// in their expected neighbours.
inline VoronoiCrystalStructure makeStructure(const Matrix& lattice, const std::vector<FractionalAtom>& atoms) {
    const RoviVuzarod::Crystallography::UnitCell cell(lattice);
    std::vector<VoronoiAtom> list;
    for (const FractionalAtom& atom : atoms) {
        // VoronoiAtom is given a Cartesian position in bohr, while the tests state fractional
        // ones.
        VoronoiAtom voronoiAtom(RoviVuzarod::Generic::IonicAtomicNumber(atom.ion),
                                cell.toCartesianPosition(atom.fractional));
        voronoiAtom.setSiteOccupancy(atom.occupancy);
        list.push_back(voronoiAtom);
    }
    VoronoiCrystalStructure structure;
    structure.setStructure(cell, std::move(list));
    return structure;
}

inline std::string dataPath(const std::string& relative) { return std::string(TAVRIN_TEST_DATA_DIR) + "/" + relative; }

// The pyrite-type MnTe2 of the test data with Te at exactly x = 5/8, where neighbour distances tie, and the same
// crystal with Te at x = 0.626, where nothing ties.
struct PyriteWithAndWithoutTies {
    // Both come from the same file text and differ only in the Te coordinates, so a difference in
    // coordination can come only from how ties are decided.
    RoviVuzarod::Crystallography::CrystallographicInformation tied, untied;
};

// Edits the text of the CIF file in memory, writes it to a temporary file and loads both versions
// through the same reader.
inline PyriteWithAndWithoutTies loadPyriteWithAndWithoutTies() {
    const std::string path = dataPath("analyzer/MnTe2-pyrite-type.cif");
    std::ifstream stream(path);
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // Matches the literal text, spacing included. An unreadable file leaves the text empty, so it
    // ends in the same exception as a file without this site.
    const std::size_t at = text.find("0.625 0.625 0.625");
    if (at == std::string::npos) {
        throw std::runtime_error("no Te at x = 0.625 in " + path);
    }
    // 17 is the length of both triples (three times 5 characters and 2 blanks), and only the first
    // occurrence is replaced.
    text.replace(at, 17, "0.626 0.626 0.626");
    // The process id keeps test processes running in parallel from overwriting each other's file.
    const std::filesystem::path moved =
        std::filesystem::temp_directory_path() / ("tavrin-MnTe2-moved-" + std::to_string(::getpid()) + ".cif");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded below.
    std::ofstream(moved) << text;
    PyriteWithAndWithoutTies pyrite{RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(path),
                                    RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(moved)};
    std::filesystem::remove(moved);
    return pyrite;
}

inline VoronoiCrystalStructure loadCif(const std::string& file) {
    return VoronoiCrystalStructure(
        RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(dataPath("cif/" + file)));
}

// A triclinic cell with random edges and angles, rotated at random so that no row lies on an axis.
inline Matrix randomTriclinicLattice(std::mt19937& random, double minimumEdge, double maximumEdge) {
    std::uniform_real_distribution<double> edge(minimumEdge, maximumEdge);
    std::uniform_real_distribution<double> angle(65.0, 115.0);
    Matrix lattice;
    for (;;) {
        const double alpha = angle(random);
        const double beta = angle(random);
        const double gamma = angle(random);
        lattice = latticeFromParameters(edge(random), edge(random), edge(random), alpha, beta, gamma);
        // Rejects NaN cells and almost flat ones, whose inverse would be useless; the limit is a
        // volume in cubic bohr.
        if (std::isfinite(VovaRudeduz::LinearAlgebra::determinant(lattice)) &&
            std::fabs(VovaRudeduz::LinearAlgebra::determinant(lattice)) > 1e-3) {
            break;
        }
    }
    std::uniform_real_distribution<double> turn(0.0, 2.0 * std::acos(-1.0));
    const double x = turn(random);
    const double z = turn(random);
    const Matrix rotationX =
        latticeFromRows(Vector{1, 0, 0}, Vector{0, std::cos(x), std::sin(x)}, Vector{0, -std::sin(x), std::cos(x)});
    const Matrix rotationZ =
        latticeFromRows(Vector{std::cos(z), std::sin(z), 0}, Vector{-std::sin(z), std::cos(z), 0}, Vector{0, 0, 1});
    // Rotations multiply from the right because the cell vectors are rows. They keep lengths,
    // angles and volume, so the determinant check above still holds.
    return lattice * rotationX * rotationZ;
}

// The candidate search exactly as defined: the box from the plane spacings, every translation
// of it and every atom.
struct DirectSearch {
    // Held by reference: the structure must outlive the search, and a radius changed later applies
    // to the next call.
    const VoronoiCrystalStructure& structure;

    // Covers every image within 2R, provided the fractional coordinates of the atoms lie in [0,
    // 1): then the floor of an image's coordinate is its translation.
    std::vector<LatticeTranslation> box(std::size_t i) const {
        const Matrix& lattice = structure.getUnitCell().getLatticeMatrix();
        const Matrix inverse = VovaRudeduz::LinearAlgebra::inverse(lattice);
        const Vector f = structure.getAtoms()[i].getPosition() * inverse;
        const double twoR = 2.0 * structure.getMaximumBondingRadius();
        int lower[3];
        int upper[3];
        for (std::size_t k = 0; k < 3; ++k) {
            // The length of column k of the inverse is one over the spacing of the lattice planes
            // k, so a step of length d changes fractional coordinate k by at most d * c.
            const double c = std::sqrt(inverse(0, k) * inverse(0, k) + inverse(1, k) * inverse(1, k) +
                                       inverse(2, k) * inverse(2, k));
            // For a cubic cell of edge 10, 2R = 12 and f = 0.5, the range -0.7 to 1.7 gives
            // translations -1 to 1. A plain cast would round -0.7 to 0 and lose a layer of cells.
            lower[k] = static_cast<int>(std::floor(f[k] - twoR * c));
            upper[k] = static_cast<int>(std::floor(f[k] + twoR * c));
        }
        std::vector<LatticeTranslation> translations;
        for (int u = lower[0]; u <= upper[0]; ++u) {
            for (int v = lower[1]; v <= upper[1]; ++v) {
                for (int w = lower[2]; w <= upper[2]; ++w) {
                    translations.emplace_back(static_cast<std::int16_t>(u), static_cast<std::int16_t>(v),
                                              static_cast<std::int16_t>(w));
                }
            }
        }
        return translations;
    }

    // Squared distance from atom i in the home cell to the image of atom j shifted by t; callers
    // compare it with the squared cutoff and need no root.
    double squaredDistance(std::size_t i, std::size_t j, const LatticeTranslation& t) const {
        const Matrix& lattice = structure.getUnitCell().getLatticeMatrix();
        const Vector& xi = structure.getAtoms()[i].getPosition();
        const Vector& xj = structure.getAtoms()[j].getPosition();
        double sum = 0.0;
        for (std::size_t r = 0; r < 3; ++r) {
            const double d = (xj[r] + (lattice(0, r) * t.u + lattice(1, r) * t.v + lattice(2, r) * t.w)) - xi[r];
            sum += d * d;
        }
        return sum;
    }

    // Ascending indices of the other atoms in the home cell. The comparison is strict, so an atom
    // at exactly 2R is left out and radius 0 finds nothing.
    std::vector<std::uint16_t> inCell(std::size_t i) const {
        const double cutoff = 2.0 * structure.getMaximumBondingRadius();
        std::vector<std::uint16_t> found;
        for (std::size_t j = 0; j < structure.getAtoms().size(); ++j) {
            if (j != i && squaredDistance(i, j, LatticeTranslation()) < cutoff * cutoff) {
                found.push_back(static_cast<std::uint16_t>(j));
            }
        }
        return found;
    }

    // Ordered by translation (u, then v, then w) and within one translation by atom index.
    std::vector<TranslatedAtomIndex> translated(std::size_t i) const {
        const double cutoff = 2.0 * structure.getMaximumBondingRadius();
        std::vector<TranslatedAtomIndex> found;
        for (const LatticeTranslation& t : box(i)) {
            // The home cell belongs to inCell; keeping it here would count those atoms twice and
            // make atom i its own neighbour at distance 0.
            if (t.isZero()) {
                continue;
            }
            // Unlike in inCell, j == i stays in, because an atom's own images are real neighbours
            // when a cell edge is shorter than 2R.
            for (std::size_t j = 0; j < structure.getAtoms().size(); ++j) {
                if (squaredDistance(i, j, t) < cutoff * cutoff) {
                    found.emplace_back(static_cast<std::uint16_t>(j), t);
                }
            }
        }
        return found;
    }
};

}  // namespace VoronoiTest
