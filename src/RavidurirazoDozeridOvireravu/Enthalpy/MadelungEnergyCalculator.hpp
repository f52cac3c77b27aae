// Madelung energy of a crystal: point charges from charge dictionaries, summed by the Ewald method.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "RoviVuzarod/Generic/ChemicalComposition.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {
class OptimalCrystalStructure;
class VoronoiCrystalStructure;
}  // namespace RavidurirazoDozeridOvireravu::StructureModel

namespace RavidurirazoDozeridOvireravu::Enthalpy {

// Positions in bohr and charges in elementary charges give energies in hartree.
class MadelungEnergyCalculator {
public:
    using Ion = RoviVuzarod::Generic::IonicAtomicNumber;
    using NeighbourComposition = RoviVuzarod::Generic::ChemicalComposition<RoviVuzarod::Generic::AtomicNumber>;
    // An ion with the elements of its neighbours, each neighbour counted once.
    using SpeciesKey = std::pair<Ion, NeighbourComposition>;
    // By the ion, then by the composition: fewer atoms first, then its entries in atomic-number order.
    struct SpeciesKeyLess {
        bool operator()(const SpeciesKey& left, const SpeciesKey& right) const;
    };
    using IonChargeDictionary = std::map<Ion, double>;
    using SpeciesChargeDictionary = std::map<SpeciesKey, double, SpeciesKeyLess>;
    using IndexChargePairDictionary = std::map<std::uint16_t, double>;

    // Largest total charge accepted when every atom has a charge from the dictionaries.
    static constexpr double neutralityTolerance = 1.0e-5;

    MadelungEnergyCalculator() = default;
    MadelungEnergyCalculator(const MadelungEnergyCalculator&) = default;
    MadelungEnergyCalculator(MadelungEnergyCalculator&&) noexcept = default;
    MadelungEnergyCalculator& operator=(const MadelungEnergyCalculator&) = default;
    MadelungEnergyCalculator& operator=(MadelungEnergyCalculator&&) noexcept = default;
    virtual ~MadelungEnergyCalculator() = default;

    // Energy of the cell: a Voronoi copy of the structure with all neighbours identified (like-charged
    // ones dropped when the switch is off), then calculateEwaldSum.
    double calculateEnergy(const StructureModel::OptimalCrystalStructure& structure);
    // Charge of every atom: species key, else ion, else the share of the balance that makes the cell
    // neutral. Throws InvalidOperationException when every atom is matched and the total charge is not
    // zero within the tolerance, and when a neighbour index lies outside the atom list.
    void updateIndexChargePairDictionary(const StructureModel::VoronoiCrystalStructure& structure);
    // Charges, then the splitting parameter and cut-offs for the cell, then the Ewald energy; 0 without
    // atoms. Throws InvalidOperationException for a singular cell.
    double calculateEwaldSum(const StructureModel::VoronoiCrystalStructure& structure);
    // The two parts of the Ewald potential at one atom with the charges, splitting parameter and cut-offs
    // of the last sum; the reciprocal part carries the self term. Throw ArgumentOutOfRangeException for an
    // index outside the atom list and InvalidOperationException when the charges are not those of the
    // structure's atoms.
    double calculateRealSpacePotential(std::uint16_t atomIndex,
                                       const StructureModel::VoronoiCrystalStructure& structure) const;
    double calculateReciprocalSpacePotential(std::uint16_t atomIndex,
                                             const StructureModel::VoronoiCrystalStructure& structure) const;

    bool getUsesLikeChargedNeighbours() const { return usesLikeChargedNeighbours; }
    void setUsesLikeChargedNeighbours(bool value) { usesLikeChargedNeighbours = value; }
    const IonChargeDictionary& getIonChargeDictionary() const { return ionChargeDictionary; }
    IonChargeDictionary& getIonChargeDictionary() { return ionChargeDictionary; }
    const SpeciesChargeDictionary& getSpeciesChargeDictionary() const { return speciesChargeDictionary; }
    SpeciesChargeDictionary& getSpeciesChargeDictionary() { return speciesChargeDictionary; }
    double getEwaldParameter() const { return ewaldParameter; }
    double getRealSpaceCutoff() const { return realSpaceCutoff; }
    double getReciprocalSpaceCutoff() const { return reciprocalSpaceCutoff; }
    const IndexChargePairDictionary& getIndexChargePairDictionary() const { return indexChargePairDictionary; }

private:
    // Charges in atom order; throws when the dictionary does not cover exactly the structure's atoms.
    std::vector<double> getAtomCharges(const StructureModel::VoronoiCrystalStructure& structure,
                                       const char* methodName) const;

    bool usesLikeChargedNeighbours = true;
    IonChargeDictionary ionChargeDictionary;
    SpeciesChargeDictionary speciesChargeDictionary;
    // Per bohr.
    double ewaldParameter = 1.0;
    // Bohr.
    double realSpaceCutoff = 0.0;
    // Per bohr.
    double reciprocalSpaceCutoff = 0.0;
    IndexChargePairDictionary indexChargePairDictionary;
};

}  // namespace RavidurirazoDozeridOvireravu::Enthalpy
