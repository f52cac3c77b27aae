/*
 * Fills a dictionary of coordination rules per symbol from six named text blocks, then uses it to
 * narrow the candidate symbols of the atoms in a crystal structure. The block readers only pick a
 * block name, a verdict and a target; readBlock does the work and sorts a line's tokens into
 * neighbour counts and compositions. Narrowing reads those rules and changes only the caller's
 * symbol dictionary. It repeats over the atoms because dropping a candidate of one atom can alter
 * the verdict on its neighbours. Rules have to be loaded first, since a candidate without rules is
 * kept.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/CoordinationPolyhedronAnalyzer.hpp"

#include <limits>
#include <utility>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/CompositionTokens.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints {

using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::InvalidOperationException;

void CoordinationPolyhedronAnalyzer::initialize(const System::IO::StreamReader& reader) {
    // A limit set through setPassLimit does not survive this call, so a caller who wants another
    // value has to set it afterwards.
    passLimit = defaultPassLimit;
    // The block readers only add, so without this clear a second load would mix its rules with
    // those of the first. If a block throws, the entries read before it stay in the dictionary.
    dictionary.clear();
    // Each of the six calls fills its own pair of sets, so their order does not affect the
    // resulting rules.
    readFeasibleCoordinationCompositions(reader);
    readFeasibleCovalentCoordinationCompositions(reader);
    readFeasibleIonicCoordinationCompositions(reader);
    readInfeasibleCoordinationCompositions(reader);
    readInfeasibleCovalentCoordinationCompositions(reader);
    readInfeasibleIonicCoordinationCompositions(reader);
}

void CoordinationPolyhedronAnalyzer::readFeasibleCoordinationCompositions(const System::IO::StreamReader& reader) {
    readBlock(reader, "CRYSTAL_EXTRACTION_FEASIBLE_COORDINATION_COMPOSITIONS", true, Target::all);
}

void CoordinationPolyhedronAnalyzer::readFeasibleCovalentCoordinationCompositions(
    const System::IO::StreamReader& reader) {
    readBlock(reader, "CRYSTAL_EXTRACTION_FEASIBLE_COVALENT_COORDINATION_COMPOSITIONS", true, Target::covalent);
}

void CoordinationPolyhedronAnalyzer::readFeasibleIonicCoordinationCompositions(const System::IO::StreamReader& reader) {
    readBlock(reader, "CRYSTAL_EXTRACTION_FEASIBLE_IONIC_COORDINATION_COMPOSITIONS", true, Target::ionic);
}

void CoordinationPolyhedronAnalyzer::readInfeasibleCoordinationCompositions(const System::IO::StreamReader& reader) {
    readBlock(reader, "CRYSTAL_EXTRACTION_INFEASIBLE_COORDINATION_COMPOSITIONS", false, Target::all);
}

void CoordinationPolyhedronAnalyzer::readInfeasibleCovalentCoordinationCompositions(
    const System::IO::StreamReader& reader) {
    readBlock(reader, "CRYSTAL_EXTRACTION_INFEASIBLE_COVALENT_COORDINATION_COMPOSITIONS", false, Target::covalent);
}

void CoordinationPolyhedronAnalyzer::readInfeasibleIonicCoordinationCompositions(
    const System::IO::StreamReader& reader) {
    readBlock(reader, "CRYSTAL_EXTRACTION_INFEASIBLE_IONIC_COORDINATION_COMPOSITIONS", false, Target::ionic);
}

// Adds one block to the sets chosen by verdict and target. Both parsers look at the same tokens
// and each skips what it does not recognise, so a line such as "Xy 4 6 Ab2Cd1" gives the numbers 4
// and 6 and one composition for the symbol Xy.
void CoordinationPolyhedronAnalyzer::readBlock(const System::IO::StreamReader& reader, const char* blockName,
                                               bool feasible, Target target) {
    const System::IO::StreamReader block = reader.getListBlock("&", blockName);
    for (const std::string& line : block.lines) {
        const std::vector<std::string> tokens = System::IO::StreamReader::splitIntoTokens(line);
        if (tokens.size() < 2) continue;
        const SuperAtomicSymbol symbol(tokens[0]);
        const std::vector<std::uint16_t> numbers = parseCoordinationNumbers(tokens);
        const std::vector<SuperChemicalComposition> compositions = parseFeasibleCompositions(tokens);
        // Tested before the lookup below, because operator[] on the map would create an empty
        // entry for a symbol whose tokens were all unrecognised. Both parsers also run before the
        // dictionary is touched, so a line that throws adds nothing itself.
        if (numbers.empty() && compositions.empty()) continue;
        CoordinationPolyhedronConstraints& constraints = dictionary[symbol];
        // Both pointers are dereferenced after the switch without a test, so every enumerator of
        // Target needs a case that sets the two of them.
        CoordinationPolyhedronConstraints::CoordinationNumberSet* numberSet = nullptr;
        CoordinationPolyhedronConstraints::CompositionSet* compositionSet = nullptr;
        switch (target) {
            case Target::all:
                numberSet = feasible ? &constraints.getFeasibleCoordinationNumbers()
                                     : &constraints.getInfeasibleCoordinationNumbers();
                compositionSet = feasible ? &constraints.getFeasibleCoordinationCompositions()
                                          : &constraints.getInfeasibleCoordinationCompositions();
                break;
            case Target::covalent:
                numberSet = feasible ? &constraints.getFeasibleCovalentCoordinationNumbers()
                                     : &constraints.getInfeasibleCovalentCoordinationNumbers();
                compositionSet = feasible ? &constraints.getFeasibleCovalentCoordinationCompositions()
                                          : &constraints.getInfeasibleCovalentCoordinationCompositions();
                break;
            case Target::ionic:
                numberSet = feasible ? &constraints.getFeasibleIonicCoordinationNumbers()
                                     : &constraints.getInfeasibleIonicCoordinationNumbers();
                compositionSet = feasible ? &constraints.getFeasibleIonicCoordinationCompositions()
                                          : &constraints.getInfeasibleIonicCoordinationCompositions();
                break;
        }
        // Lines that name the same symbol accumulate here; a value already in the set is left as
        // it is.
        numberSet->insert(numbers.begin(), numbers.end());
        compositionSet->insert(compositions.begin(), compositions.end());
    }
}

std::vector<std::uint16_t> CoordinationPolyhedronAnalyzer::parseCoordinationNumbers(
    const std::vector<std::string>& tokens) {
    std::vector<std::uint16_t> numbers;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        std::uint64_t value = 0;
        // Not an error: the token may be a composition, which the other parser picks up from the
        // same list.
        if (!scanCountToken(tokens[i], value)) continue;
        // Checked on the 64-bit value before the narrowing cast: 65535 passes, while 65536 throws
        // instead of turning into 0.
        if (value > std::numeric_limits<std::uint16_t>::max()) {
            throw ArgumentOutOfRangeException(
                "RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::CoordinationPolyhedronAnalyzer::"
                "parseCoordinationNumbers",
                "Argument value is too large.");
        }
        numbers.push_back(static_cast<std::uint16_t>(value));
    }
    return numbers;
}

// Serves the infeasible blocks as well, despite its name. Each token that scans becomes its own
// composition, so "Ab2 Cd1" gives two compositions and "Ab2Cd1" gives one with two terms.
std::vector<SuperChemicalComposition> CoordinationPolyhedronAnalyzer::parseFeasibleCompositions(
    const std::vector<std::string>& tokens) {
    std::vector<SuperChemicalComposition> compositions;
    std::vector<std::pair<std::string_view, std::uint64_t>> terms;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        if (!scanCompositionToken(tokens[i], terms)) continue;
        SuperChemicalComposition composition;
        for (const auto& [letters, count] : terms) {
            // One zero term, as in "Ab2Cd0", ends the whole parse, so compositions already
            // collected from the line are dropped too.
            if (count == 0) {
                throw ArgumentOutOfRangeException(
                    "RavidurirazoDozeridOvireravu::CrystalOptimality::CrystalOptimalityDictionary::"
                    "parseFeasibleCompositions",
                    "There is a zero composition.");
            }
            // Counts beyond 16 bits are refused by the composition itself.
            composition.add(SuperAtomicSymbol(std::string(letters)), static_cast<long long>(count));
        }
        compositions.push_back(std::move(composition));
    }
    return compositions;
}

// Tests every candidate of one atom against the rules and writes back the ones that pass. The
// result may be an empty list, which is stored without an error; later calls then find nothing to
// drop and return false.
bool CoordinationPolyhedronAnalyzer::updateAtomSuperChemicalElements(
    std::uint16_t atomIndex, const StructureModel::VoronoiCrystalStructure& structure,
    SuperAtomicSymbolDictionary& symbolDictionary) const {
    const auto entry = symbolDictionary.find(atomIndex);
    // An atom without an entry has nothing to narrow and counts as unchanged.
    if (entry == symbolDictionary.end()) return false;
    const std::vector<SuperAtomicSymbol> candidates = entry->second;
    std::vector<SuperAtomicSymbol> survivors;
    survivors.reserve(candidates.size());
    for (const SuperAtomicSymbol& candidate : candidates) {
        const auto rules = dictionary.find(candidate);
        // A symbol without rules is unrestricted and kept. The rules see the atom's old, full list
        // until all of its candidates have been tested, which matters if the atom appears among
        // its own neighbours.
        if (rules == dictionary.end() || rules->second.isFeasibleCoordination(atomIndex, structure, symbolDictionary)) {
            survivors.push_back(candidate);
        }
    }
    // Survivors keep the order of the candidates and nothing is added, so the lists are equal
    // exactly when no candidate was dropped.
    if (survivors == candidates) return false;
    // The tests above do not touch the map's nodes, so the iterator is still valid.
    entry->second = std::move(survivors);
    return true;
}

// Narrows to a fixed point. Lists only shrink, and a shortened list is seen at once by the atoms
// tested later in the same pass, so the atom order can affect how many passes are needed.
void CoordinationPolyhedronAnalyzer::updateSuperChemicalElements(
    const StructureModel::VoronoiCrystalStructure& structure, SuperAtomicSymbolDictionary& symbolDictionary) const {
    std::uint16_t passes = 0;
    // Refused before the atom count is looked at, so a limit of 0 throws even for an empty
    // structure.
    if (passLimit == 0) {
        throw InvalidOperationException(typeid(*this), "updateSuperChemicalElements",
                                        "Could not update super chemical elements.");
    }
    const std::size_t atomCount = structure.getAtoms().size();
    if (atomCount == 0) return;
    while (true) {
        bool changed = false;
        for (std::size_t i = 0; i < atomCount; ++i) {
            if (updateAtomSuperChemicalElements(static_cast<std::uint16_t>(i), structure, symbolDictionary)) {
                changed = true;
            }
        }
        // Only a full pass without a change shows that each list has been tested against the final
        // state of the others.
        if (!changed) return;
        ++passes;
        // With the default limit of 5, up to four passes may change something and the fifth has to
        // be quiet; a change in the fifth throws. The caller's dictionary keeps the narrowing done
        // up to then.
        if (passes >= passLimit) {
            throw InvalidOperationException(typeid(*this), "updateSuperChemicalElements",
                                            "Could not update super chemical elements.");
        }
    }
}

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints
