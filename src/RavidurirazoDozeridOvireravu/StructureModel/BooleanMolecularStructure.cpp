// Construction and centring of the feasibility check's molecule.
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanMolecularStructure.hpp"

#include <cmath>

#include "System/RandomSeedSource.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

using RoviVuzarod::Crystallography::UnitCell;

BooleanMolecularStructure::BooleanMolecularStructure()
    : CoordinationLinkingProfiler(WithoutCaches()), engine(System::RandomSeedSource::next()) {}

// Works in fractional coordinates: one pass collects them with the floor sums, a second applies
// one common shift to every atom, so distances within the molecule stay as they were.
void BooleanMolecularStructure::centerInUnitCell() {
    // Without atoms the division by the count below would be 0/0.
    if (atoms.empty()) return;
    const UnitCell::Matrix inverse = unitCell.getInverseMatrix();
    std::vector<UnitCell::Vector> fractionals;
    fractionals.reserve(atoms.size());
    UnitCell::Vector meanFloor{};
    for (const BooleanAtom& atom : atoms) {
        fractionals.push_back(atom.position * inverse);
        for (std::size_t k = 0; k < 3; ++k) meanFloor[k] += std::floor(fractionals.back()[k]);
    }
    const double count = static_cast<double>(atoms.size());
    for (std::size_t k = 0; k < 3; ++k) meanFloor[k] /= count;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        UnitCell::Vector fractional = fractionals[i];
        // For fractions -0.1 and 0.2 on an axis the floors are -1 and 0, the mean is -0.5, and the
        // atoms move to 0.9 and 1.2.
        for (std::size_t k = 0; k < 3; ++k) fractional[k] = fractional[k] - meanFloor[k] + 0.5;
        atoms[i].position = unitCell.toCartesianPosition(fractional);
    }
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
