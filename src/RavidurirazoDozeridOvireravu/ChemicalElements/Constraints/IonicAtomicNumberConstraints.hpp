// Definition of one super chemical element: which ions it admits and which it excludes.
#pragma once

#include <set>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/ChemicalElementCategory.hpp"
#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "RoviVuzarod/Generic/OxidationState.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints {

// Collects the admission rule of one super element as eight ordered sets: four kinds of key
// (element, ion, oxidation state, category), once as inclusions and once as exclusions. Callers
// fill the sets directly through the non-const getters, or fold in another definition with merge,
// and then ask isFeasibleIonicAtomicNumber for a verdict. The class caches nothing, so a verdict
// reflects the sets as they stand at the call. It holds no lock either, so filling and querying
// from several threads needs ordering from outside.
class IonicAtomicNumberConstraints {
public:
    using AtomicNumberSet = std::set<RoviVuzarod::Generic::AtomicNumber>;
    using IonSet = std::set<RoviVuzarod::Generic::IonicAtomicNumber>;
    using OxidationStateSet = std::set<RoviVuzarod::Generic::OxidationState>;
    using CategorySet = std::set<ChemicalElementCategory>;

    // All eight sets start empty, which is a definition that admits nothing until an inclusion is
    // added.
    IonicAtomicNumberConstraints() = default;
    IonicAtomicNumberConstraints(const IonicAtomicNumberConstraints&) = default;
    // The source is left with empty sets.
    IonicAtomicNumberConstraints(IonicAtomicNumberConstraints&& other) noexcept;
    // Copies the sets by value, so later edits to one object leave the other untouched.
    IonicAtomicNumberConstraints& operator=(const IonicAtomicNumberConstraints&) = default;
    IonicAtomicNumberConstraints& operator=(IonicAtomicNumberConstraints&& other) noexcept;
    virtual ~IonicAtomicNumberConstraints() = default;

    // Exclusions first (element, ion, charge, category), then inclusions in the same order;
    // without any inclusion no ion is admitted.
    bool isFeasibleIonicAtomicNumber(const RoviVuzarod::Generic::IonicAtomicNumber& ion) const;

    // Adds every entry of the other definition's eight sets.
    void merge(const IonicAtomicNumberConstraints& other);

    const AtomicNumberSet& getFeasibleAtomicNumbers() const { return feasibleAtomicNumbers; }
    // Returns the member itself, not a copy: inserting or erasing through it edits the definition,
    // and the reference must not outlive the object.
    AtomicNumberSet& getFeasibleAtomicNumbers() { return feasibleAtomicNumbers; }
    const IonSet& getFeasibleIonicAtomicNumbers() const { return feasibleIonicAtomicNumbers; }
    IonSet& getFeasibleIonicAtomicNumbers() { return feasibleIonicAtomicNumbers; }
    const OxidationStateSet& getFeasibleOxidationStates() const { return feasibleOxidationStates; }
    OxidationStateSet& getFeasibleOxidationStates() { return feasibleOxidationStates; }
    const CategorySet& getFeasibleChemicalElementCategories() const { return feasibleChemicalElementCategories; }
    CategorySet& getFeasibleChemicalElementCategories() { return feasibleChemicalElementCategories; }
    const AtomicNumberSet& getInfeasibleAtomicNumbers() const { return infeasibleAtomicNumbers; }
    AtomicNumberSet& getInfeasibleAtomicNumbers() { return infeasibleAtomicNumbers; }
    const IonSet& getInfeasibleIonicAtomicNumbers() const { return infeasibleIonicAtomicNumbers; }
    IonSet& getInfeasibleIonicAtomicNumbers() { return infeasibleIonicAtomicNumbers; }
    const OxidationStateSet& getInfeasibleOxidationStates() const { return infeasibleOxidationStates; }
    OxidationStateSet& getInfeasibleOxidationStates() { return infeasibleOxidationStates; }
    const CategorySet& getInfeasibleChemicalElementCategories() const { return infeasibleChemicalElementCategories; }
    CategorySet& getInfeasibleChemicalElementCategories() { return infeasibleChemicalElementCategories; }

private:
    // Nothing here keeps inclusions and exclusions disjoint. Listing an element here and one of
    // its ions in infeasibleIonicAtomicNumbers admits the element's other ions, unless another
    // exclusion hits them, since exclusions are tested first.
    AtomicNumberSet feasibleAtomicNumbers;
    IonSet feasibleIonicAtomicNumbers;
    OxidationStateSet feasibleOxidationStates;
    CategorySet feasibleChemicalElementCategories;
    AtomicNumberSet infeasibleAtomicNumbers;
    IonSet infeasibleIonicAtomicNumbers;
    OxidationStateSet infeasibleOxidationStates;
    CategorySet infeasibleChemicalElementCategories;
};

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints
