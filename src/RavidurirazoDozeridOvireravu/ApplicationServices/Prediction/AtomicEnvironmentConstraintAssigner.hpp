// Expands a requested ionic composition into every combination of its ions' coordination and radius options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtomicSpecies.hpp"
#include "RoviVuzarod/Generic/ChemicalComposition.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Prediction {

// Reads the process-wide radius tables, which must be loaded before the first call.
class AtomicEnvironmentConstraintAssigner {
public:
    using IonicAtomicNumber = RoviVuzarod::Generic::IonicAtomicNumber;
    using BooleanAtomicSpecies = StructureModel::BooleanAtomicSpecies;
    using IonicComposition = RoviVuzarod::Generic::ChemicalComposition<IonicAtomicNumber>;
    using SpeciesComposition = RoviVuzarod::Generic::ChemicalComposition<BooleanAtomicSpecies>;

    AtomicEnvironmentConstraintAssigner() = default;
    AtomicEnvironmentConstraintAssigner(const AtomicEnvironmentConstraintAssigner&) = default;
    AtomicEnvironmentConstraintAssigner(AtomicEnvironmentConstraintAssigner&&) noexcept = default;
    AtomicEnvironmentConstraintAssigner& operator=(const AtomicEnvironmentConstraintAssigner&) = default;
    AtomicEnvironmentConstraintAssigner& operator=(AtomicEnvironmentConstraintAssigner&&) noexcept = default;
    virtual ~AtomicEnvironmentConstraintAssigner() = default;

    // Rebuilds the options of every ion of the composition: each pair of a feasible covalent and a feasible ionic
    // coordination number (covalent outer), -1 for a kind without a list, every option with the ion's radii.
    // An ion without the radius line its options need throws InvalidFileException naming the ion and the
    // block: "IONIC_RADIUS" for a charged ion, "COVALENT_RADIUS" for a neutral one or one that may bond
    // covalently (a covalent option other than 0).
    void initialize(const IonicComposition& composition);
    // Every ion of the options, each at its first option.
    void getIonicAtomicNumbers(std::map<IonicAtomicNumber, std::size_t>& positions) const;
    // The number of combinations assign gives for the composition, counted from the tables' lists without
    // building any option; the largest 64-bit value when the product is larger.
    static std::uint64_t countCombinations(const IonicComposition& composition);
    // Every combination of one option per ion, odometer order with the first ion fastest and the all-first
    // combination last; each species carries its ion's count.
    std::vector<SpeciesComposition> assign(const IonicComposition& composition);

    const std::map<IonicAtomicNumber, std::vector<BooleanAtomicSpecies>>& getOptions() const { return options; }

private:
    SpeciesComposition makeCombination(const IonicComposition& composition,
                                       const std::map<IonicAtomicNumber, std::size_t>& positions) const;

    std::map<IonicAtomicNumber, std::vector<BooleanAtomicSpecies>> options;
};

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Prediction
