/*
 * Holds what one symbol admits and excludes, by atomic number, ion, oxidation state and element
 * category, and decides whether an ion belongs to it. Exclusions are checked before admissions,
 * and an ion that no feasible set mentions is refused. Merging forms the union of two rule sets,
 * while moving empties the source.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/IonicAtomicNumberConstraints.hpp"

#include <utility>

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints {

namespace {

// A moved-from std::set has unspecified content, so the clear is what guarantees an empty source.
// The two arguments must be different sets, or the clear would wipe the result.
template <typename T>
void takeOver(std::set<T>& destination, std::set<T>& source) {
    destination = std::move(source);
    source.clear();
}

// False as soon as either set is empty. Looping over the second set and looking up in the first is
// cheapest when the second is the small one.
template <typename T>
bool intersects(const std::set<T>& listed, const std::set<T>& present) {
    for (const T& value : present) {
        if (listed.contains(value)) return true;
    }
    return false;
}

}  // namespace

// The members start as empty sets, and the assignment then takes over the content.
IonicAtomicNumberConstraints::IonicAtomicNumberConstraints(IonicAtomicNumberConstraints&& other) noexcept {
    *this = std::move(other);
}

IonicAtomicNumberConstraints& IonicAtomicNumberConstraints::operator=(IonicAtomicNumberConstraints&& other) noexcept {
    // Without this test a self-move would end with all sets cleared by takeOver.
    if (this == &other) return *this;
    // Each set is moved by name, so a new member has to be added here and in merge, or it is
    // silently left behind.
    takeOver(feasibleAtomicNumbers, other.feasibleAtomicNumbers);
    takeOver(feasibleIonicAtomicNumbers, other.feasibleIonicAtomicNumbers);
    takeOver(feasibleOxidationStates, other.feasibleOxidationStates);
    takeOver(feasibleChemicalElementCategories, other.feasibleChemicalElementCategories);
    takeOver(infeasibleAtomicNumbers, other.infeasibleAtomicNumbers);
    takeOver(infeasibleIonicAtomicNumbers, other.infeasibleIonicAtomicNumbers);
    takeOver(infeasibleOxidationStates, other.infeasibleOxidationStates);
    takeOver(infeasibleChemicalElementCategories, other.infeasibleChemicalElementCategories);
    return *this;
}

// With atomic number 26 feasible and oxidation state +3 infeasible, an ion of 26 with +2 is
// admitted and one with +3 is refused.
bool IonicAtomicNumberConstraints::isFeasibleIonicAtomicNumber(
    const RoviVuzarod::Generic::IonicAtomicNumber& ion) const {
    const auto& z = ion.getAtomicNumber();
    const auto& q = ion.getOxidationState();
    if (infeasibleAtomicNumbers.contains(z) || infeasibleIonicAtomicNumbers.contains(ion) ||
        infeasibleOxidationStates.contains(q)) {
        return false;
    }
    // The categories are looked up only if some rule uses them; otherwise the empty set makes both
    // intersection tests false.
    const bool hasCategoryRules =
        !infeasibleChemicalElementCategories.empty() || !feasibleChemicalElementCategories.empty();
    const CategorySet categories = hasCategoryRules ? getChemicalElementCategories(z) : CategorySet();
    // Has to come before the feasible tests: an element listed by number is still refused if one
    // of its categories is excluded.
    if (intersects(infeasibleChemicalElementCategories, categories)) return false;
    // The feasible sets are alternatives, so one hit is enough.
    if (feasibleAtomicNumbers.contains(z) || feasibleIonicAtomicNumbers.contains(ion) ||
        feasibleOxidationStates.contains(q)) {
        return true;
    }
    return intersects(feasibleChemicalElementCategories, categories);
}

// Existing entries stay and duplicates are absorbed. The argument must be another object, because
// std::set does not allow inserting a range of its own elements.
void IonicAtomicNumberConstraints::merge(const IonicAtomicNumberConstraints& other) {
    feasibleAtomicNumbers.insert(other.feasibleAtomicNumbers.begin(), other.feasibleAtomicNumbers.end());
    feasibleIonicAtomicNumbers.insert(other.feasibleIonicAtomicNumbers.begin(), other.feasibleIonicAtomicNumbers.end());
    feasibleOxidationStates.insert(other.feasibleOxidationStates.begin(), other.feasibleOxidationStates.end());
    feasibleChemicalElementCategories.insert(other.feasibleChemicalElementCategories.begin(),
                                             other.feasibleChemicalElementCategories.end());
    infeasibleAtomicNumbers.insert(other.infeasibleAtomicNumbers.begin(), other.infeasibleAtomicNumbers.end());
    infeasibleIonicAtomicNumbers.insert(other.infeasibleIonicAtomicNumbers.begin(),
                                        other.infeasibleIonicAtomicNumbers.end());
    infeasibleOxidationStates.insert(other.infeasibleOxidationStates.begin(), other.infeasibleOxidationStates.end());
    infeasibleChemicalElementCategories.insert(other.infeasibleChemicalElementCategories.begin(),
                                               other.infeasibleChemicalElementCategories.end());
}

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints
