// Crystals for the symmetry tests: CIF files expanded to every atom of their cell, and small built cells.
#pragma once

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "RoviVuzarod/Crystallography/CrystallographicAtom.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicInformation.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"

namespace SymmetryTestStructures {

using RoviVuzarod::Crystallography::CrystallographicAtom;
using RoviVuzarod::Crystallography::CrystallographicInformation;
using RoviVuzarod::Crystallography::UnitCell;
using Vector = UnitCell::Vector;

inline constexpr double bohrPerAngstrom = 1.8897261246257702;

// An atom with a field of its own, to see that conversions copy whole atoms.
class TaggedAtom : public CrystallographicAtom {
public:
    TaggedAtom() = default;
    TaggedAtom(const RoviVuzarod::Generic::IonicAtomicNumber& ion, const Vector& position, int tag)
        : CrystallographicAtom(ion, position), tag(tag) {}
    int tag = -1;
};

struct ExpandedCrystal {
    CrystallographicInformation information;
    UnitCell cell;
    std::vector<TaggedAtom> atoms;  // tag: index of the atom-site row the atom comes from
};

inline Vector wrapped(Vector fractional) {
    for (double& x : fractional) {
        x -= std::floor(x);
    }
    return fractional;
}

// Every image of every site under the file's operations, one atom per distinct position.
inline ExpandedCrystal loadExpandedCif(const std::string& fileName) {
    ExpandedCrystal crystal;
    crystal.information = RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(
        std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "cif" / fileName);
    crystal.cell = crystal.information.getUnitCell();
    const auto& sites = crystal.information.getAtomSites();
    for (std::size_t s = 0; s < sites.size(); ++s) {
        const RoviVuzarod::Generic::IonicAtomicNumber ion(sites[s].getAtomicNumber(), sites[s].getFormalCharge());
        std::vector<Vector> images;
        for (const auto& operation : crystal.information.getSymmetryOperations()) {
            const Vector image = wrapped(operation.apply(sites[s].getPosition()));
            bool known = false;
            for (const Vector& other : images) {
                Vector difference = image - other;
                for (double& x : difference) {
                    x -= std::round(x);
                }
                const Vector cartesian = crystal.cell.toCartesianPosition(difference);
                known = known || std::sqrt(cartesian[0] * cartesian[0] + cartesian[1] * cartesian[1] +
                                           cartesian[2] * cartesian[2]) < 1e-3;
            }
            if (!known) {
                images.push_back(image);
                crystal.atoms.emplace_back(ion, crystal.cell.toCartesianPosition(image), static_cast<int>(s));
            }
        }
    }
    return crystal;
}

// A cubic, tetragonal or orthorhombic cell with edges in angstrom.
inline UnitCell orthogonalCell(double a, double b, double c) {
    UnitCell::Matrix m;
    m(0, 0) = a * bohrPerAngstrom;
    m(1, 1) = b * bohrPerAngstrom;
    m(2, 2) = c * bohrPerAngstrom;
    return UnitCell(m);
}

inline double volumeInCubicAngstrom(const UnitCell& cell) {
    return std::abs(cell.getVolume()) / (bohrPerAngstrom * bohrPerAngstrom * bohrPerAngstrom);
}

}  // namespace SymmetryTestStructures
