// Derives crystals from a given one by replacing elements or ions, keeping those of feasible total charge.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <vector>

#include "RoviVuzarod/Crystallography/CrystallographicInformation.hpp"
#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "RoviVuzarod/Generic/OxidationState.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements {

// Settings of block "CHEMICAL_ELEMENT_REPLACEMENT": a line "<element> <substitute> ..." or
// "<ion> <substitute ion> ..." per replaced species, and "Feasible.Total.Formal.Charges <charge> ...".
class ChemicalElementReplacer {
public:
    using AtomicNumber = RoviVuzarod::Generic::AtomicNumber;
    using IonicAtomicNumber = RoviVuzarod::Generic::IonicAtomicNumber;
    using OxidationState = RoviVuzarod::Generic::OxidationState;
    using CrystallographicInformation = RoviVuzarod::Crystallography::CrystallographicInformation;

    static constexpr const char* blockName = "CHEMICAL_ELEMENT_REPLACEMENT";
    static constexpr const char* feasibleTotalFormalChargesKey = "Feasible.Total.Formal.Charges";

    // Walks the variants of one crystal one at a time, in the order of replaceChemicalElements, holding
    // only the current one. Element combinations come first, then ion combinations; within each, the
    // first key is the fastest digit and the combination of every first substitute comes last.
    class VariantEnumerator {
    public:
        VariantEnumerator(const ChemicalElementReplacer& replacer, const CrystallographicInformation& information);

        // Moves to the next kept variant; false when none is left. A site of multiplicity 0 throws
        // MemberAccessException from the charge test.
        bool moveNext();
        // The variant that the last successful moveNext made.
        const CrystallographicInformation& current() const { return variant; }

    private:
        enum class Phase { elements, ions, unchanged, done };

        // One digit per key: the substitute chosen, out of count.
        struct Odometer {
            std::vector<std::size_t> counts;
            std::vector<std::size_t> positions;
            bool finished = false;

            void reset(std::vector<std::size_t> substituteCounts);
            // Advances once; false when every combination has been made.
            bool next();
        };

        void startElementPhase();
        void startIonPhase();
        void applyElementCombination();
        void applyIonCombination();

        const ChemicalElementReplacer* replacer;
        CrystallographicInformation original;
        CrystallographicInformation variant;
        Phase phase = Phase::done;
        Odometer odometer;
        // Substitute lists in key order, and the key of every atom site (npos: not replaced).
        std::vector<const std::vector<AtomicNumber>*> elementSubstitutes;
        std::vector<const std::vector<IonicAtomicNumber>*> ionSubstitutes;
        std::vector<std::size_t> siteKeys;
    };

    ChemicalElementReplacer() = default;
    ChemicalElementReplacer(const ChemicalElementReplacer&) = default;
    ChemicalElementReplacer(ChemicalElementReplacer&&) noexcept = default;
    ChemicalElementReplacer& operator=(const ChemicalElementReplacer&) = default;
    ChemicalElementReplacer& operator=(ChemicalElementReplacer&&) noexcept = default;
    virtual ~ChemicalElementReplacer() = default;

    // Clears everything and reads the block from the whole parameter file. A charge list that is present
    // but does not read, or holds a token that is no charge text, throws InvalidFileException; an absent
    // one gives {0}.
    void initialize(const System::IO::StreamReader& parameters);

    // Every kept variant, in order; one unchanged copy of the input when nothing is replaced.
    std::vector<CrystallographicInformation> replaceChemicalElements(
        const CrystallographicInformation& information) const;
    // The same variants, made one at a time.
    VariantEnumerator enumerateVariants(const CrystallographicInformation& information) const {
        return VariantEnumerator(*this, information);
    }

    // True when the sum of multiplicity times formal charge over the sites is a feasible total.
    bool isFeasibleTotalFormalCharge(const CrystallographicInformation& information) const;

    const std::set<OxidationState>& getFeasibleTotalFormalCharges() const { return feasibleTotalFormalCharges; }
    const std::map<AtomicNumber, std::vector<AtomicNumber>>& getAtomicNumberReplacements() const {
        return atomicNumberReplacements;
    }
    const std::map<IonicAtomicNumber, std::vector<IonicAtomicNumber>>& getIonicAtomicNumberReplacements() const {
        return ionicAtomicNumberReplacements;
    }

private:
    void readFeasibleTotalFormalCharges(const System::IO::StreamReader& block);

    std::set<OxidationState> feasibleTotalFormalCharges;
    std::map<AtomicNumber, std::vector<AtomicNumber>> atomicNumberReplacements;
    std::map<IonicAtomicNumber, std::vector<IonicAtomicNumber>> ionicAtomicNumberReplacements;
};

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements
