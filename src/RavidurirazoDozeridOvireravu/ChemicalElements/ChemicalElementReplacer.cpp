/*
 * Builds variants of a crystal by substituting elements or ions at its atom sites and keeps those
 * whose total formal charge is allowed. initialize fills the charge set and two replacement maps
 * from the parameter block; a VariantEnumerator then walks all combinations, first of the element
 * map, then of the ion map, each starting from the original crystal. An odometer with one digit
 * per map key picks the substitutes, so sites that share a key change together. The enumerator
 * points into the replacer's maps, so the replacer must outlive it and must not be initialized
 * again meanwhile.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/ChemicalElementReplacer.hpp"

#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "System/IO/InvalidFileException.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements {

namespace {

// Marks a site that no replacement key matches; the largest std::size_t cannot be a position in
// the map.
constexpr std::size_t noKey = static_cast<std::size_t>(-1);

}  // namespace

// Clears the earlier settings first, so a second call replaces them instead of adding to them. An
// unreadable substitute throws partway, leaving the entries read so far in place, so the object
// should not be used after a failure.
void ChemicalElementReplacer::initialize(const System::IO::StreamReader& parameters) {
    feasibleTotalFormalCharges.clear();
    atomicNumberReplacements.clear();
    ionicAtomicNumberReplacements.clear();

    const System::IO::StreamReader block = parameters.getListBlock("&", blockName);
    readFeasibleTotalFormalCharges(block);

    for (const std::string& line : block.lines) {
        const std::vector<std::string> tokens = System::IO::StreamReader::splitIntoTokens(line);
        // A key without substitutes is passed over, so a list created below receives at least one
        // entry; the odometer needs that, as a digit with no substitutes would still select
        // position 0.
        if (tokens.size() < 2) {
            continue;
        }
        AtomicNumber element;
        IonicAtomicNumber ion;
        // The element reading takes precedence over the ion reading, and the first token decides
        // how the rest of the line must read. A line whose first token is neither is skipped,
        // which lets other settings share the block.
        if (AtomicNumber::tryParse(tokens.front(), element)) {
            // A key repeated on a later line appends to the same list, so the substitutes of both
            // lines are tried; one listed twice yields its variants twice.
            std::vector<AtomicNumber>& substitutes = atomicNumberReplacements[element];
            for (std::size_t i = 1; i < tokens.size(); ++i) {
                AtomicNumber substitute;
                if (!AtomicNumber::tryParse(tokens[i], substitute)) {
                    throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                                           "Could not read the replaced atomic numbers.");
                }
                substitutes.push_back(substitute);
            }
        } else if (IonicAtomicNumber::tryParse(tokens.front(), ion)) {
            std::vector<IonicAtomicNumber>& substitutes = ionicAtomicNumberReplacements[ion];
            for (std::size_t i = 1; i < tokens.size(); ++i) {
                IonicAtomicNumber substitute;
                if (!IonicAtomicNumber::tryParse(tokens[i], substitute)) {
                    throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                                           "Could not read the replaced ionic atomic numbers.");
                }
                substitutes.push_back(substitute);
            }
        }
    }
}

// An absent key means that neutral variants alone are kept; a key that is present but unreadable
// or without charges is an error, not a fall back to that default.
void ChemicalElementReplacer::readFeasibleTotalFormalCharges(const System::IO::StreamReader& block) {
    if (!block.hasKeyLine(feasibleTotalFormalChargesKey)) {
        feasibleTotalFormalCharges.insert(OxidationState(0));
        return;
    }
    // A list that reads only in part would silently reject every variant: it is refused instead.
    std::vector<std::string> tokens;
    if (!block.tryReadTextListValue(feasibleTotalFormalChargesKey, tokens) || tokens.empty()) {
        throw System::IO::InvalidFileException(
            typeid(*this), "initialize",
            "Could not read Feasible.Total.Formal.Charges: give one or more charges such as 0+, 2+ or 1-.");
    }
    for (const std::string& token : tokens) {
        OxidationState charge;
        if (!OxidationState::tryParse(token, charge)) {
            throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                                   "Could not read the charge \"" + token +
                                                       "\" of Feasible.Total.Formal.Charges: write each charge "
                                                       "with its sign, such as 0+, 2+ or 1-.");
        }
        feasibleTotalFormalCharges.insert(charge);
    }
}

// Collects all variants at once, so memory grows with the product of the list lengths; each
// variant is stored before moveNext overwrites the enumerator's working copy.
std::vector<ChemicalElementReplacer::CrystallographicInformation> ChemicalElementReplacer::replaceChemicalElements(
    const CrystallographicInformation& information) const {
    std::vector<CrystallographicInformation> variants;
    VariantEnumerator enumerator(*this, information);
    while (enumerator.moveNext()) {
        variants.push_back(enumerator.current());
    }
    return variants;
}

// Weights the formal charge of a site by its multiplicity: multiplicity 4 with charge 2 and
// multiplicity 8 with charge -1 give 8 - 8 = 0, which passes if 0 is in the set.
bool ChemicalElementReplacer::isFeasibleTotalFormalCharge(const CrystallographicInformation& information) const {
    std::int64_t total = 0;
    for (const auto& site : information.getAtomSites()) {
        total += static_cast<std::int64_t>(site.siteMultiplicity()) * site.getFormalCharge();
    }
    // The sum is kept in 64 bits and refused outside the 16-bit range before an OxidationState is
    // made from it, so an extreme total is simply not feasible.
    if (total < std::numeric_limits<std::int16_t>::min() || total > std::numeric_limits<std::int16_t>::max()) {
        return false;
    }
    return feasibleTotalFormalCharges.contains(OxidationState(total));
}

// Variant enumeration.

void ChemicalElementReplacer::VariantEnumerator::Odometer::reset(std::vector<std::size_t> substituteCounts) {
    counts = std::move(substituteCounts);
    positions.assign(counts.size(), 0);
    // Without digits there is no combination, so next returns false at once.
    finished = counts.empty();
}

// Advances before the first use, so the all-zero combination comes last. With counts {2, 3} the
// positions run (1,0), (0,1), (1,1), (0,2), (1,2), (0,0): six combinations, after which finished
// makes the next call return false.
bool ChemicalElementReplacer::VariantEnumerator::Odometer::next() {
    if (finished) {
        return false;
    }
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (++positions[i] < counts[i]) {
            return true;
        }
        positions[i] = 0;
    }
    // Every digit is back at its first substitute: this combination is the last one.
    finished = true;
    // True although finished is now set: the all-zero combination still has to be used by the
    // caller.
    return true;
}

// Chooses the first phase. With no replacements at all the crystal comes back once, unchanged,
// even if it has no sites; this test must therefore precede the one for empty sites.
ChemicalElementReplacer::VariantEnumerator::VariantEnumerator(const ChemicalElementReplacer& replacer,
                                                              const CrystallographicInformation& information)
    : replacer(&replacer), original(information) {
    if (replacer.atomicNumberReplacements.empty() && replacer.ionicAtomicNumberReplacements.empty()) {
        phase = Phase::unchanged;
    } else if (original.getAtomSites().empty()) {
        // No variant of a crystal without sites is kept.
        phase = Phase::done;
    } else if (!replacer.atomicNumberReplacements.empty()) {
        startElementPhase();
    } else {
        startIonPhase();
    }
}

// Prepares the element combinations. Digit k of the odometer, entry k of elementSubstitutes and
// the value k in siteKeys all mean the k-th key in map order, so the three must be built from the
// same unchanged map.
void ChemicalElementReplacer::VariantEnumerator::startElementPhase() {
    phase = Phase::elements;
    variant = original;
    elementSubstitutes.clear();
    std::vector<std::size_t> counts;
    for (const auto& [key, substitutes] : replacer->atomicNumberReplacements) {
        // Keeps a pointer to the list inside the replacer's map, not a copy.
        elementSubstitutes.push_back(&substitutes);
        counts.push_back(substitutes.size());
    }
    const auto& map = replacer->atomicNumberReplacements;
    siteKeys.assign(original.getAtomSites().size(), noKey);
    for (std::size_t s = 0; s < siteKeys.size(); ++s) {
        // Keys are matched against the original sites, so substitutions do not chain: with A
        // replaced by B and B by A, an A site becomes B and stays B in that variant.
        const auto found = map.find(original.getAtomSites()[s].getAtomicNumber());
        if (found != map.end()) {
            siteKeys[s] = static_cast<std::size_t>(std::distance(map.begin(), found));
        }
    }
    odometer.reset(std::move(counts));
}

// The ion counterpart of startElementPhase; it reuses siteKeys and the odometer, so the element
// phase must be over by then.
void ChemicalElementReplacer::VariantEnumerator::startIonPhase() {
    phase = Phase::ions;
    // Drops the last element substitution, so no variant mixes element and ion replacements.
    variant = original;
    ionSubstitutes.clear();
    std::vector<std::size_t> counts;
    for (const auto& [key, substitutes] : replacer->ionicAtomicNumberReplacements) {
        ionSubstitutes.push_back(&substitutes);
        counts.push_back(substitutes.size());
    }
    const auto& map = replacer->ionicAtomicNumberReplacements;
    siteKeys.assign(original.getAtomSites().size(), noKey);
    for (std::size_t s = 0; s < siteKeys.size(); ++s) {
        const auto& site = original.getAtomSites()[s];
        // A site matches when both its element and its formal charge equal those of the key; the
        // same element with another charge stays as it is.
        const auto found = map.find(IonicAtomicNumber(site.getAtomicNumber(), OxidationState(site.getFormalCharge())));
        if (found != map.end()) {
            siteKeys[s] = static_cast<std::size_t>(std::distance(map.begin(), found));
        }
    }
    odometer.reset(std::move(counts));
}

// Sets all keyed sites anew for the current positions, so nothing of the previous combination
// remains and variant needs no reset in between.
void ChemicalElementReplacer::VariantEnumerator::applyElementCombination() {
    auto& sites = variant.getAtomSites();
    for (std::size_t s = 0; s < sites.size(); ++s) {
        const std::size_t key = siteKeys[s];
        if (key != noKey) {
            sites[s].setAtomicNumber((*elementSubstitutes[key])[odometer.positions[key]]);
        }
    }
}

// Writes the substitute's charge along with its element, so ion variants can differ in total
// charge from the original.
void ChemicalElementReplacer::VariantEnumerator::applyIonCombination() {
    auto& sites = variant.getAtomSites();
    for (std::size_t s = 0; s < sites.size(); ++s) {
        const std::size_t key = siteKeys[s];
        if (key != noKey) {
            const IonicAtomicNumber& substitute = (*ionSubstitutes[key])[odometer.positions[key]];
            sites[s].setAtomicNumber(substitute.getAtomicNumber());
            sites[s].setFormalCharge(substitute.getOxidationState().getValue());
        }
    }
}

// Runs until a variant passes the charge test or the phases are used up; a rejected combination
// leads to another pass of the loop. After true, the variant holds the result until the next call;
// after false, further calls keep returning false.
bool ChemicalElementReplacer::VariantEnumerator::moveNext() {
    for (;;) {
        switch (phase) {
            case Phase::elements:
                if (!odometer.next()) {
                    // The ion phase is entered only when it has keys.
                    if (replacer->ionicAtomicNumberReplacements.empty()) {
                        phase = Phase::done;
                    } else {
                        startIonPhase();
                    }
                    continue;
                }
                applyElementCombination();
                if (replacer->isFeasibleTotalFormalCharge(variant)) {
                    return true;
                }
                continue;
            case Phase::ions:
                if (!odometer.next()) {
                    phase = Phase::done;
                    continue;
                }
                applyIonCombination();
                if (replacer->isFeasibleTotalFormalCharge(variant)) {
                    return true;
                }
                continue;
            // The crystal is handed out without the charge test, since nothing was replaced; phase
            // moves to done first, so it appears once.
            case Phase::unchanged:
                variant = original;
                phase = Phase::done;
                return true;
            case Phase::done:
                return false;
        }
    }
}

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements
