/*
 * Turns a crystal into point charges and hands them to EwaldSummation. calculateEnergy builds a
 * Voronoi copy with neighbours and passes it to calculateEwaldSum, which assigns the charges,
 * derives the splitting parameter and cut-offs from the cell, and sums. The charges and these
 * three numbers stay in the object, and the two potential methods read them back, so a sum over
 * the same structure has to come first.
 */
#include "RavidurirazoDozeridOvireravu/Enthalpy/MadelungEnergyCalculator.hpp"

#include <cmath>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Enthalpy/EwaldSummation.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/Units.hpp"

namespace RavidurirazoDozeridOvireravu::Enthalpy {

namespace {

using StructureModel::VoronoiAtom;
using StructureModel::VoronoiCrystalStructure;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::InvalidOperationException;

constexpr double squareRootOfPi = 1.7724538509055159;
// sqrt(ln 10^6): exp(-(alpha r_c)^2) = 10^-6.
constexpr double realSpaceCutoffFactor = 3.716922188849838;
// 2 sqrt(ln 10^6): exp(-k_c^2 / 4 alpha^2) = 10^-6.
constexpr double reciprocalSpaceCutoffFactor = 7.433844377699676;

// Keeps the atom order, because EwaldSummation pairs positions[i] with charges[i].
std::vector<EwaldSummation::Vector> getPositions(const VoronoiCrystalStructure& structure) {
    std::vector<EwaldSummation::Vector> positions;
    positions.reserve(structure.getAtoms().size());
    for (const VoronoiAtom& atom : structure.getAtoms()) {
        positions.push_back(atom.getPosition());
    }
    return positions;
}

}  // namespace

bool MadelungEnergyCalculator::SpeciesKeyLess::operator()(const SpeciesKey& left, const SpeciesKey& right) const {
    if (left.first != right.first) {
        return left.first < right.first;
    }
    return left.second < right.second;
}

double MadelungEnergyCalculator::calculateEnergy(const StructureModel::OptimalCrystalStructure& structure) {
    // Only ions and positions are carried over; neighbours are worked out afresh on this local
    // copy, so the caller's structure stays untouched.
    std::vector<VoronoiAtom> atoms;
    atoms.reserve(structure.getAtoms().size());
    for (const auto& atom : structure.getAtoms()) {
        atoms.emplace_back(atom.getIon(), atom.getPosition());
    }
    VoronoiCrystalStructure voronoi;
    voronoi.setStructure(structure.getUnitCell(), std::move(atoms));
    voronoi.identifyNeighbours();
    // This has to sit between identifyNeighbours, which fills the lists, and calculateEwaldSum,
    // which reads neighbours to build the species keys.
    if (!usesLikeChargedNeighbours) {
        for (VoronoiAtom& atom : voronoi.getAtoms()) {
            atom.getLikeChargedNeighbours().clear();
            atom.getTranslatedLikeChargedNeighbours().clear();
        }
    }
    return calculateEwaldSum(voronoi);
}

void MadelungEnergyCalculator::updateIndexChargePairDictionary(const VoronoiCrystalStructure& structure) {
    // Emptied first and refilled only by the final move, so a throw in between leaves no charges
    // rather than those of an earlier structure.
    indexChargePairDictionary.clear();
    const std::vector<VoronoiAtom>& atoms = structure.getAtoms();
    // Atoms are keyed by 16-bit indices: without this limit atom 65536 would wrap to key 0 and its
    // charge would be lost, since emplace keeps the first entry.
    if (atoms.size() > VoronoiCrystalStructure::maximumAtomCount) {
        throw InvalidOperationException(typeid(*this), "updateIndexChargePairDictionary",
                                        "Number of atoms exceeds 65535.");
    }
    IndexChargePairDictionary charges;
    std::vector<std::uint16_t> unmatched;
    double chargeSum = 0.0;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const auto index = static_cast<std::uint16_t>(i);
        // The key starts with an empty composition and gains one count per neighbour, by element
        // and not by ion: six neighbours of atomic number 8 give the single entry 8 with count 6.
        SpeciesKey key(atoms[i].getIon(), NeighbourComposition());
        for (const auto& neighbour : atoms[i].getNeighbours()) {
            if (neighbour.index >= atoms.size()) {
                throw InvalidOperationException(typeid(*this), "updateIndexChargePairDictionary",
                                                "Neighbour index is out of range of the atoms.");
            }
            key.second.add(atoms[neighbour.index].getIon().getAtomicNumber(), 1);
        }
        // The species key is tried first because it is the more specific; the bare ion serves as
        // fallback. Only charges found in a dictionary enter chargeSum.
        if (const auto species = speciesChargeDictionary.find(key); species != speciesChargeDictionary.end()) {
            charges.emplace(index, species->second);
            chargeSum += species->second;
        } else if (const auto ion = ionChargeDictionary.find(key.first); ion != ionChargeDictionary.end()) {
            charges.emplace(index, ion->second);
            chargeSum += ion->second;
        } else {
            unmatched.push_back(index);
        }
    }
    if (!unmatched.empty()) {
        // The unmatched atoms share the opposite of the matched total equally: a matched sum of
        // 3.0 with two unmatched atoms gives each -1.5. The cell is then neutral by construction,
        // so the tolerance is tested only when no atom is unmatched.
        const double balance = -chargeSum / static_cast<double>(unmatched.size());
        for (const std::uint16_t index : unmatched) {
            charges.emplace(index, balance);
        }
    } else if (!(std::fabs(chargeSum) <= neutralityTolerance)) {
        // The negated comparison also brings a NaN total here, which a plain greater-than test
        // would let through. The composition is built only for the message.
        RoviVuzarod::Generic::ChemicalComposition<Ion> composition;
        for (const VoronoiAtom& atom : atoms) {
            composition.add(atom.getIon(), 1);
        }
        throw InvalidOperationException(typeid(*this), "updateIndexChargePairDictionary",
                                        "Charges of " + composition.toString() + " are not neutral.");
    }
    indexChargePairDictionary = std::move(charges);
}

double MadelungEnergyCalculator::calculateEwaldSum(const VoronoiCrystalStructure& structure) {
    // Runs before the empty check, so an empty structure also replaces the charges of the previous
    // one; the splitting parameter and cut-offs then keep their former values.
    updateIndexChargePairDictionary(structure);
    const std::size_t count = structure.getAtoms().size();
    if (count == 0) {
        return 0.0;
    }
    const EwaldSummation::Matrix& lattice = structure.getUnitCell().getLatticeMatrix();
    // The magnitude: a left-handed cell must not flip the sign of the reciprocal part.
    const double volume = std::fabs(VovaRudeduz::LinearAlgebra::determinant(lattice));
    // Checked before the division by the squared volume below; isfinite rejects NaN as well as
    // infinity.
    if (!std::isfinite(volume) || volume == 0.0) {
        throw InvalidOperationException(typeid(*this), "calculateEwaldSum", "Unit cell is singular.");
    }
    // The parameter grows with the sixth root of N / V^2: 64 atoms in a volume of 1000 give 0.2,
    // times sqrt(pi) about 0.354, before the unit factor. A larger value shortens the real-space
    // cut-off and lengthens the reciprocal one; their product stays at 2 ln 10^6, about 27.6.
    ewaldParameter = squareRootOfPi * std::pow(static_cast<double>(count) / (volume * volume), 1.0 / 6.0) /
                     System::Units::bohrPerAngstromFactor;
    realSpaceCutoff = realSpaceCutoffFactor / ewaldParameter;
    reciprocalSpaceCutoff = reciprocalSpaceCutoffFactor * ewaldParameter;
    std::vector<double> charges;
    charges.reserve(count);
    // The map iterates in ascending index and the update has just filled keys 0 to count - 1, so
    // the charges come out in atom order, matching getPositions.
    for (const auto& entry : indexChargePairDictionary) {
        charges.push_back(entry.second);
    }
    const EwaldSummation summation(lattice, getPositions(structure), charges, ewaldParameter, realSpaceCutoff,
                                   reciprocalSpaceCutoff);
    return summation.calculateEnergy();
}

std::vector<double> MadelungEnergyCalculator::getAtomCharges(const VoronoiCrystalStructure& structure,
                                                             const char* methodName) const {
    const std::size_t count = structure.getAtoms().size();
    std::vector<double> charges;
    charges.reserve(count);
    for (const auto& [index, charge] : indexChargePairDictionary) {
        // Each key must equal the number of charges taken so far, so the walk stops at the first
        // gap: keys 0, 1, 3 yield two charges.
        if (static_cast<std::size_t>(index) != charges.size()) {
            break;
        }
        charges.push_back(charge);
    }
    // The second test catches surplus entries behind a gap: keys 0, 1, 2, 4 for three atoms give
    // three charges but a dictionary of four. Only counts are compared, so the caller must pass
    // the structure the charges were assigned to.
    if (charges.size() != count || indexChargePairDictionary.size() != count) {
        throw InvalidOperationException(typeid(*this), methodName, "Charges of the atoms are not assigned.");
    }
    return charges;
}

double MadelungEnergyCalculator::calculateRealSpacePotential(std::uint16_t atomIndex,
                                                             const VoronoiCrystalStructure& structure) const {
    if (atomIndex >= structure.getAtoms().size()) {
        throw ArgumentOutOfRangeException(typeid(*this), "calculateRealSpacePotential", "Atom index is out of range.");
    }
    // The summation is built anew for each call, cell list included, so looping over atoms repeats
    // that setup. Before the first sum the dictionary is empty and getAtomCharges throws.
    const EwaldSummation summation(structure.getUnitCell().getLatticeMatrix(), getPositions(structure),
                                   getAtomCharges(structure, "calculateRealSpacePotential"), ewaldParameter,
                                   realSpaceCutoff, reciprocalSpaceCutoff);
    return summation.calculateRealSpacePotential(atomIndex);
}

// Added to the real-space part this gives the whole Ewald potential at the atom; half the sum of
// charge times potential over all atoms is the Ewald energy.
double MadelungEnergyCalculator::calculateReciprocalSpacePotential(std::uint16_t atomIndex,
                                                                   const VoronoiCrystalStructure& structure) const {
    if (atomIndex >= structure.getAtoms().size()) {
        throw ArgumentOutOfRangeException(typeid(*this), "calculateReciprocalSpacePotential",
                                          "Atom index is out of range.");
    }
    const EwaldSummation summation(structure.getUnitCell().getLatticeMatrix(), getPositions(structure),
                                   getAtomCharges(structure, "calculateReciprocalSpacePotential"), ewaldParameter,
                                   realSpaceCutoff, reciprocalSpaceCutoff);
    return summation.calculateReciprocalSpacePotential(atomIndex);
}

}  // namespace RavidurirazoDozeridOvireravu::Enthalpy
