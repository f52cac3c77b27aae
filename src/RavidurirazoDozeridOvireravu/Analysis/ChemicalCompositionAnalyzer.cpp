/*
 * Decides whether a crystal's composition and the super chemical elements assigned to its atoms
 * meet the limits and demands of a parameter file. Loading fills the numeric limits, the symbol
 * sets and a set of reduced subcompositions, which the checks then read without changing them. Two
 * checks work on an ionic composition alone; the others look up each atom's candidate symbols by
 * its index in the assigner's dictionary, so the assigner must already hold the symbols for the
 * same structure. An atom may have several candidates, and each of them counts.
 */
#include "RavidurirazoDozeridOvireravu/Analysis/ChemicalCompositionAnalyzer.hpp"

#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "System/IO/InvalidFileException.hpp"

namespace RavidurirazoDozeridOvireravu::Analysis {

namespace {

using ChemicalElements::SuperAtomicSymbol;
using ChemicalElements::SuperAtomicSymbolDictionary;
using System::IO::StreamReader;

// Largest count accepted for one symbol of a subcomposition line, after repeated items of that
// symbol are added up.
constexpr std::uint64_t maximumCount = 65535;

// These tests cover ASCII alone, so parsing does not depend on the locale, and negative char
// values are harmless, unlike with the functions of <cctype>.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns a reference into the dictionary, valid only while that entry exists. The static empty
// vector gives atoms without an entry something that outlives the call.
const std::vector<SuperAtomicSymbol>& candidatesOf(const SuperAtomicSymbolDictionary& dictionary, std::size_t index) {
    static const std::vector<SuperAtomicSymbol> none;
    const auto found = dictionary.find(static_cast<std::uint16_t>(index));
    return found == dictionary.end() ? none : found->second;
}

void readSymbols(const StreamReader& block, const char* key, std::set<SuperAtomicSymbol>& symbols) {
    std::vector<std::string> tokens;
    if (block.tryReadTextListValue(key, tokens)) {
        for (std::string& token : tokens) symbols.emplace(std::move(token));
    }
}

}  // namespace

// The reset matters because the symbol sets and subcompositions are added to, not replaced;
// without it a second call would mix old and new settings. The subcompositions are read last, so
// an exception from them leaves the other new settings in place.
void ChemicalCompositionAnalyzer::initialize(const StreamReader& parameters) {
    *this = ChemicalCompositionAnalyzer();
    const StreamReader block = parameters.getListBlock("&", "CRYSTAL_EXTRACTION_CHEMICAL_COMPOSITION_CONSTRAINTS");
    block.tryReadUInt16Value("Maximum.Number.of.Atoms.Per.Unit.Cell", maximumNumberOfAtomsPerUnitCell);
    block.tryReadUInt16Value("Maximum.Number.of.Chemical.Elements", maximumNumberOfChemicalElements);
    block.tryReadUInt16Value("Feasible.Number.of.Chemical.Elements", feasibleNumberOfChemicalElements);
    block.tryReadUInt16Value("Feasible.Number.of.Anionic.Chemical.Elements", feasibleNumberOfAnionicChemicalElements);
    block.tryReadUInt16Value("Feasible.Number.of.Cationic.Chemical.Elements", feasibleNumberOfCationicChemicalElements);

    std::set<SuperAtomicSymbol> system;
    readSymbols(block, "Feasible.Super.Chemical.System", system);
    for (const SuperAtomicSymbol& symbol : system) feasibleSuperChemicalSystem.insert(symbol);
    readSymbols(block, "Necessary.Super.Chemical.Element", necessarySuperChemicalElements);
    readSymbols(block, "Infeasible.Super.Chemical.Element", infeasibleSuperChemicalElements);

    readSuperChemicalSubcompositions(parameters.getListBlock("&", "CRYSTAL_EXTRACTION_SUPER_CHEMICAL_SUBCOMPOSITIONS"));
}

void ChemicalCompositionAnalyzer::readSuperChemicalSubcompositions(const StreamReader& block) {
    for (const std::string& line : block.lines) {
        SuperComposition composition;
        if (tryParseSubcomposition(line, composition)) {
            superSubcompositions.insert(composition.getReducedChemicalComposition());
        }
    }
}

// Checks the shape of the whole line before the size of its counts, so a malformed line is skipped
// even if it also holds a huge count. The composition is filled only after all checks have passed.
// For example, "Ab_2 Cd_3 Ab_1" yields Ab 3 and Cd 3.
bool ChemicalCompositionAnalyzer::tryParseSubcomposition(std::string_view line, SuperComposition& composition) const {
    std::map<std::string, std::uint64_t> counts;
    std::size_t i = 0;
    bool any = false;
    while (true) {
        while (i < line.size() && isSpace(line[i])) ++i;
        if (i == line.size()) break;
        const std::size_t symbolBegin = i;
        while (i < line.size() && isLetter(line[i])) ++i;
        // A symbol needs at least one letter and must be followed directly by an underscore, so
        // "Ab 2" and "_2" are both refused.
        if (i == symbolBegin || i == line.size() || line[i] != '_') return false;
        const std::string symbol(line.substr(symbolBegin, i - symbolBegin));
        const std::size_t countBegin = ++i;
        std::uint64_t count = 0;
        while (i < line.size() && isDigit(line[i])) {
            // Saturates above the largest count, which is refused below anyway.
            count = count > maximumCount ? count : count * 10 + static_cast<std::uint64_t>(line[i] - '0');
            ++i;
        }
        // At least one digit is required, and the number must end at a blank or at the end of the
        // line; "Ab_2Cd_3" is refused.
        if (i == countBegin || (i < line.size() && !isSpace(line[i]))) return false;
        // Repeated symbols share one total. It stops growing once it is past the limit, so no
        // number of repeats can wrap it back into the accepted range.
        std::uint64_t& total = counts[symbol];
        total = total > maximumCount ? total : total + count;
        any = true;
    }
    // A blank line ends here and is skipped, instead of reaching the exception for zero counts.
    if (!any) return false;

    bool nonzero = false;
    for (const auto& [symbol, count] : counts) {
        // The sum is tested, not the single items: "Ab_40000 Ab_30000" gives 70000 and throws
        // although each item would fit.
        if (count > maximumCount) {
            throw System::IO::InvalidFileException(
                typeid(*this), "readSuperChemicalSubcompositions",
                "The count of a super chemical subcomposition is too large in \"" + std::string(line) + "\".");
        }
        nonzero = nonzero || count != 0;
    }
    if (!nonzero) {
        throw System::IO::InvalidFileException(
            typeid(*this), "readSuperChemicalSubcompositions",
            "There is a zero super chemical subcomposition in \"" + std::string(line) + "\".");
    }
    for (const auto& [symbol, count] : counts) {
        composition.add(SuperAtomicSymbol(symbol), static_cast<long long>(count));
    }
    return true;
}

// Each ionic species is one element here, so Fe2+ 1, Fe3+ 2 and O2- 4 make 7 atoms, 3 species, 2
// cationic and 1 anionic. A maximum admits counts up to and including itself, while a feasible
// number must be met exactly.
bool ChemicalCompositionAnalyzer::isFeasibleChemicalComposition(const IonicComposition& composition) const {
    std::uint64_t atoms = 0;
    std::uint64_t anionic = 0;
    std::uint64_t cationic = 0;
    for (const auto& [ion, count] : composition) {
        atoms += count;
        const std::int16_t charge = ion.getOxidationState().getValue();
        if (charge < 0) {
            ++anionic;
        } else if (charge > 0) {
            ++cationic;
        }
    }
    const std::uint64_t species = composition.size();
    if (!composition.empty() && atoms > maximumNumberOfAtomsPerUnitCell) return false;
    if (species > maximumNumberOfChemicalElements) return false;
    // In the three feasible numbers 0 stands for no demand, which is also their default.
    if (feasibleNumberOfChemicalElements != 0 && species != feasibleNumberOfChemicalElements) return false;
    if (feasibleNumberOfAnionicChemicalElements != 0 && anionic != feasibleNumberOfAnionicChemicalElements) {
        return false;
    }
    if (feasibleNumberOfCationicChemicalElements != 0 && cationic != feasibleNumberOfCationicChemicalElements) {
        return false;
    }
    return true;
}

// Needs no structure or assigner: it asks the definitions which super symbols admit each species,
// and one infeasible symbol among them is enough.
bool ChemicalCompositionAnalyzer::isInfeasibleChemicalComposition(
    const IonicComposition& composition,
    const ChemicalElements::Constraints::IonicAtomicNumberAnalyzer& definitions) const {
    if (infeasibleSuperChemicalElements.empty()) return false;
    for (const auto& entry : composition) {
        for (const SuperAtomicSymbol& symbol : definitions.getSuperAtomicSymbols(entry.first)) {
            if (infeasibleSuperChemicalElements.contains(symbol)) return true;
        }
    }
    return false;
}

// The symbols are looked for independently, so one atom with several candidates can satisfy
// several of them. A structure without atoms fails as soon as one symbol is necessary.
bool ChemicalCompositionAnalyzer::hasNecessarySuperChemicalElements(
    const VoronoiCrystalStructure& structure, const SuperChemicalElementAssigner& assigner) const {
    const SuperAtomicSymbolDictionary& dictionary = assigner.getSuperAtomicSymbolDictionary();
    const std::size_t atomCount = structure.getAtoms().size();
    for (const SuperAtomicSymbol& necessary : necessarySuperChemicalElements) {
        bool found = false;
        for (std::size_t i = 0; i < atomCount && !found; ++i) {
            for (const SuperAtomicSymbol& candidate : candidatesOf(dictionary, i)) {
                if (candidate == necessary) {
                    found = true;
                    break;
                }
            }
        }
        if (!found) return false;
    }
    return true;
}

// One infeasible candidate is enough, even if the same atom also has other candidates.
bool ChemicalCompositionAnalyzer::hasInfeasibleSuperChemicalElements(
    const VoronoiCrystalStructure& structure, const SuperChemicalElementAssigner& assigner) const {
    if (infeasibleSuperChemicalElements.empty()) return false;
    const SuperAtomicSymbolDictionary& dictionary = assigner.getSuperAtomicSymbolDictionary();
    for (std::size_t i = 0; i < structure.getAtoms().size(); ++i) {
        for (const SuperAtomicSymbol& candidate : candidatesOf(dictionary, i)) {
            if (infeasibleSuperChemicalElements.contains(candidate)) return true;
        }
    }
    return false;
}

bool ChemicalCompositionAnalyzer::isFeasibleSuperChemicalSystem(const VoronoiCrystalStructure& structure,
                                                                const SuperChemicalElementAssigner& assigner) const {
    if (feasibleSuperChemicalSystem.empty()) return true;
    const SuperAtomicSymbolDictionary& dictionary = assigner.getSuperAtomicSymbolDictionary();
    const std::size_t atomCount = structure.getAtoms().size();
    if (atomCount == 0) return false;
    std::set<SuperAtomicSymbol> present;
    for (std::size_t i = 0; i < atomCount; ++i) {
        bool inSystem = false;
        // The loop goes on after a hit because one atom may supply several symbols of the system,
        // and all of them must be recorded as present.
        for (const SuperAtomicSymbol& candidate : candidatesOf(dictionary, i)) {
            if (feasibleSuperChemicalSystem.contains(candidate)) {
                inSystem = true;
                present.insert(candidate);
            }
        }
        if (!inSystem) return false;
    }
    // Only symbols of the system were inserted, so equal sizes mean that none of them is missing.
    return present.size() == feasibleSuperChemicalSystem.size();
}

bool ChemicalCompositionAnalyzer::hasSuperChemicalSubcomposition(const VoronoiCrystalStructure& structure,
                                                                 const SuperChemicalElementAssigner& assigner) const {
    if (superSubcompositions.empty()) return true;
    const SuperAtomicSymbolDictionary& dictionary = assigner.getSuperAtomicSymbolDictionary();
    const std::size_t atomCount = structure.getAtoms().size();
    // Candidates outside the subcomposition's symbols are ignored, so the structure may contain
    // other elements as well. An atom with two candidates among the symbols adds one to both
    // tallies.
    for (const SuperComposition& subcomposition : superSubcompositions) {
        const SuperSystem symbols = subcomposition.toChemicalSystem();
        std::map<SuperAtomicSymbol, std::uint64_t> tally;
        for (std::size_t i = 0; i < atomCount; ++i) {
            for (const SuperAtomicSymbol& candidate : candidatesOf(dictionary, i)) {
                if (symbols.contains(candidate)) {
                    ++tally[candidate];
                }
            }
        }
        // No atom offers a symbol of this subcomposition, so there is no ratio to compare.
        if (tally.empty()) continue;
        // Starting at 0 works because gcd(0, n) is n. Tallies of 4 and 6 give divisor 2 and reduce
        // to 2 and 3, which matches a line "Ab_2 Cd_3". The listed side was reduced when it was
        // read, so both sides are in lowest terms.
        std::uint64_t divisor = 0;
        for (const auto& entry : tally) divisor = std::gcd(divisor, entry.second);
        bool equal = true;
        for (const auto& [symbol, count] : subcomposition) {
            const auto found = tally.find(symbol);
            const std::uint64_t reduced = found == tally.end() ? 0 : found->second / divisor;
            if (reduced != count) {
                equal = false;
                break;
            }
        }
        if (equal) return true;
    }
    return false;
}

}  // namespace RavidurirazoDozeridOvireravu::Analysis
