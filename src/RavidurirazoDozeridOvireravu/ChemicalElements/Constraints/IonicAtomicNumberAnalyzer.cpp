/*
 * Builds a definition for each symbol from a feasible and an infeasible text block, and answers
 * which symbols an ion may stand for. Both blocks go through one routine that sorts a line's
 * tokens by the first parser that accepts them and merges the result with what is already known of
 * the symbol. A query then tests the ion against each definition, so the blocks have to be read
 * before it can find anything.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/IonicAtomicNumberAnalyzer.hpp"

#include <string_view>
#include <utility>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/ChemicalElementCategory.hpp"
#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "RoviVuzarod/Generic/OxidationState.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints {

namespace {

using RoviVuzarod::Generic::AtomicNumber;
using RoviVuzarod::Generic::IonicAtomicNumber;
using RoviVuzarod::Generic::OxidationState;

// Plain ASCII ranges, so the result does not depend on the locale and bytes outside ASCII never
// count as letters.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Letters, optional digits and one trailing sign ("Xy2+", "Metal3+").
bool isIonShaped(std::string_view token) {
    std::size_t i = 0;
    while (i < token.size() && isLetter(token[i])) ++i;
    // At least one letter and one further character are required, which rejects "3+" and "Xy" and
    // makes the call to back() valid.
    if (i == 0 || token.size() < i + 1) return false;
    const char sign = token.back();
    if (sign != '+' && sign != '-') return false;
    // Covers what lies between the letters and the sign. For "Xy2+" only the 2 is tested; for
    // "Xy+" the loop does not run and the token passes.
    for (std::size_t k = i; k + 1 < token.size(); ++k) {
        if (!isDigit(token[k])) return false;
    }
    return true;
}

}  // namespace

void IonicAtomicNumberAnalyzer::initialize(const System::IO::StreamReader& reader) {
    // The readers merge into existing definitions, so old ones would otherwise leak into the new
    // load.
    definitions.clear();
    readFeasibleChemicalElements(reader);
    readInfeasibleChemicalElements(reader);
}

void IonicAtomicNumberAnalyzer::readFeasibleChemicalElements(const System::IO::StreamReader& reader) {
    readChemicalElements(reader, "CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS", true);
}

void IonicAtomicNumberAnalyzer::readInfeasibleChemicalElements(const System::IO::StreamReader& reader) {
    readChemicalElements(reader, "CRYSTAL_EXTRACTION_INFEASIBLE_CHEMICAL_ELEMENTS", false);
}

void IonicAtomicNumberAnalyzer::readChemicalElements(const System::IO::StreamReader& reader, const char* blockName,
                                                     bool feasible) {
    const System::IO::StreamReader block = reader.getListBlock("&", blockName);
    for (const std::string& line : block.lines) {
        const std::vector<std::string> tokens = System::IO::StreamReader::splitIntoTokens(line);
        if (tokens.size() < 2) continue;
        const SuperAtomicSymbol symbol(tokens[0]);
        IonicAtomicNumberConstraints constraints;
        // A symbol may occur on several lines and in both blocks. Its sets are copied into the new
        // object before the erase destroys them, and the erase is needed because emplace below
        // leaves an existing key untouched.
        if (const auto found = definitions.find(symbol); found != definitions.end()) {
            constraints.merge(found->second);
            definitions.erase(found);
        }
        // These references point into the local constraints, so they may only be used before the
        // move at the end of the line's processing.
        auto& atomicNumbers =
            feasible ? constraints.getFeasibleAtomicNumbers() : constraints.getInfeasibleAtomicNumbers();
        auto& ions =
            feasible ? constraints.getFeasibleIonicAtomicNumbers() : constraints.getInfeasibleIonicAtomicNumbers();
        auto& oxidationStates =
            feasible ? constraints.getFeasibleOxidationStates() : constraints.getInfeasibleOxidationStates();
        auto& categories = feasible ? constraints.getFeasibleChemicalElementCategories()
                                    : constraints.getInfeasibleChemicalElementCategories();
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            const std::string& token = tokens[i];
            OxidationState oxidationState;
            AtomicNumber atomicNumber;
            IonicAtomicNumber ion;
            ChemicalElementCategory category{};
            // The order decides where a token goes, since the first match wins and each token
            // enters at most one set. A token that fits no branch is ignored.
            if (OxidationState::tryParse(token, oxidationState)) {
                oxidationStates.insert(oxidationState);
            } else if (AtomicNumber::tryParse(token, atomicNumber)) {
                atomicNumbers.insert(atomicNumber);
            } else if (IonicAtomicNumber::tryParse(token, ion)) {
                ions.insert(ion);
            } else if (isIonShaped(token)) {
                // The letters name no element: the ion constructor reports it.
                ions.insert(IonicAtomicNumber(token));
            } else if (tryParseChemicalElementCategory(token, category)) {
                categories.insert(category);
            }
        }
        // Runs even if no token was recognised. Such a new symbol gets empty sets, and a
        // definition with empty sets admits no ion.
        definitions.emplace(symbol, std::move(constraints));
    }
}

// An ion can match several symbols, and the result is empty when none admits it or nothing has
// been loaded.
std::vector<SuperAtomicSymbol> IonicAtomicNumberAnalyzer::getSuperAtomicSymbols(
    const RoviVuzarod::Generic::IonicAtomicNumber& ion) const {
    std::vector<SuperAtomicSymbol> symbols;
    for (const auto& [symbol, constraints] : definitions) {
        if (constraints.isFeasibleIonicAtomicNumber(ion)) symbols.push_back(symbol);
    }
    return symbols;
}

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints
