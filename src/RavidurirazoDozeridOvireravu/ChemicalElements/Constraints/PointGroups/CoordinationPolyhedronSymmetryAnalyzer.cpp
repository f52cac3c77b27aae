/*
 * Reads symmetry rules from an input block and uses them to strike candidate elements from the
 * atoms of a structure. initialize has to run first, because without rules no candidate is
 * dropped; it collects the operations per symbol and gives all symbols one shared error distance.
 * updateSuperChemicalElements then sweeps the atoms through updateAtomSuperChemicalElements, which
 * builds an atom's neighbour environment and puts it to the rules of its candidates. The rules
 * stay unchanged during a sweep; what changes is the caller's candidate dictionary.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/PointGroups/CoordinationPolyhedronSymmetryAnalyzer.hpp"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/IO/InvalidFileException.hpp"
#include "System/Units.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups {

namespace {

constexpr std::string_view errorDistanceKey = "Feasible.Error.Distance";

bool isErrorDistanceText(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        // strtod would also take "inf", "nan", hexadecimal numbers and leading blanks; this filter
        // bars them. It bars '+' and 'E' as well, so "2e-1" passes while "2E-1" does not.
        if (c != 'e' && c != '-' && c != '.' && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

}  // namespace

CoordinationPolyhedronSymmetryAnalyzer::CoordinationPolyhedronSymmetryAnalyzer(
    CoordinationPolyhedronSymmetryAnalyzer&& other) noexcept
    : passLimit(other.passLimit), dictionary(std::move(other.dictionary)) {
    // A moved-from map is valid but its content is unspecified, so it is emptied explicitly.
    other.dictionary.clear();
}

CoordinationPolyhedronSymmetryAnalyzer& CoordinationPolyhedronSymmetryAnalyzer::operator=(
    CoordinationPolyhedronSymmetryAnalyzer&& other) noexcept {
    // Without this check a self-move would run into the clear below and lose the rules.
    if (this != &other) {
        passLimit = other.passLimit;
        dictionary = std::move(other.dictionary);
        other.dictionary.clear();
    }
    return *this;
}

double CoordinationPolyhedronSymmetryAnalyzer::readErrorDistance(std::string_view text) const {
    const std::string value(text);
    char* end = nullptr;
    // For refused text end stays null, which cannot equal the end of value, so the test below
    // throws without a separate flag.
    const double number = isErrorDistanceText(value) ? std::strtod(value.c_str(), &end) : 0.0;
    // The whole token must be one finite number ("1.2.3" or "e" are not).
    if (end != value.c_str() + value.size() || !std::isfinite(number)) {
        throw System::IO::InvalidFileException(typeid(*this), "initialize", "Could not read Feasible.Error.Distance.");
    }
    return System::Units::angstromToBohrByRatio(number);
}

void CoordinationPolyhedronSymmetryAnalyzer::initialize(const System::IO::StreamReader& reader) {
    passLimit = defaultPassLimit;
    dictionary.clear();
    double errorDistance = CoordinationPolyhedronSymmetryConstraints::defaultFeasibleErrorDistance;
    const System::IO::StreamReader block =
        reader.getListBlock("&", "CRYSTAL_EXTRACTION_FEASIBLE_COORDINATION_POLYHEDRON_SYMMETRY");
    for (const std::string& line : block.lines) {
        const std::vector<std::string> tokens = System::IO::StreamReader::splitIntoTokens(line);
        if (tokens.size() < 2) continue;
        if (tokens[0] == errorDistanceKey) {
            // A line with more than one value is passed over and leaves the distance as it was; of
            // several valid lines the last one counts.
            if (tokens.size() == 2) errorDistance = readErrorDistance(tokens[1]);
            continue;
        }
        const SuperAtomicSymbol symbol(tokens[0]);
        for (const std::string& operationSymbol : parseOperationSymbols(tokens)) {
            if (!isPointSymmetryOperationSymbol(operationSymbol)) {
                throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                                       "Symbol of \"" + operationSymbol + "\" is out of definitions.");
            }
            // The entry is created together with its first operation, so a symbol without usable
            // operations gets none. Further lines for the same symbol add to its list.
            dictionary[symbol].addOperation(PointSymmetryOperation(operationSymbol));
        }
    }
    // Done after the loop because the distance line may follow the rule lines, whose entries start
    // with the default distance.
    for (auto& [symbol, constraints] : dictionary) constraints.setFeasibleErrorDistance(errorDistance);
}

bool CoordinationPolyhedronSymmetryAnalyzer::updateAtomSuperChemicalElements(
    std::uint16_t atomIndex, const StructureModel::VoronoiCrystalStructure& structure,
    SuperAtomicSymbolDictionary& dictionary) const {
    const auto entry = dictionary.find(atomIndex);
    if (entry == dictionary.end()) return false;
    const std::vector<SuperAtomicSymbol>& candidates = entry->second;
    std::vector<SuperAtomicSymbol> survivors;
    survivors.reserve(candidates.size());
    // The environment does not depend on the candidates: build it once, when a rule needs it.
    bool environmentBuilt = false;
    NeighbourEnvironment environment;
    for (const SuperAtomicSymbol& candidate : candidates) {
        // The parameter hides the member of the same name; this-> selects the rules.
        const auto rules = this->dictionary.find(candidate);
        bool keep = true;
        if (rules != this->dictionary.end() && !rules->second.getOperations().empty()) {
            if (!environmentBuilt) {
                environment = getNeighbourEnvironment(atomIndex, structure);
                environmentBuilt = true;
            }
            keep = rules->second.isFeasibleCoordinationPolyhedron(environment);
        }
        if (keep) survivors.push_back(candidate);
    }
    // survivors keeps the order of candidates, so the lists are equal exactly when nothing was
    // dropped. The new list may be empty; the entry itself stays.
    if (survivors == candidates) return false;
    entry->second = std::move(survivors);
    return true;
}

void CoordinationPolyhedronSymmetryAnalyzer::updateSuperChemicalElements(
    const StructureModel::VoronoiCrystalStructure& structure, SuperAtomicSymbolDictionary& dictionary) const {
    std::uint16_t passCount = 0;
    if (passLimit == 0) {
        throw System::ExceptionServices::InvalidOperationException(typeid(*this), "updateSuperChemicalElements",
                                                                   "Could not update super chemical elements.");
    }
    const std::size_t atomCount = structure.getAtoms().size();
    if (atomCount == 0) return;
    // The bound keeps the cast to uint16_t below from wrapping, which would test the wrong atom.
    if (atomCount > StructureModel::VoronoiCrystalStructure::maximumAtomCount) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "updateSuperChemicalElements",
                                                                     "Argument structure has too many atoms.");
    }
    for (;;) {
        bool changed = false;
        for (std::size_t i = 0; i < atomCount; ++i) {
            if (updateAtomSuperChemicalElements(static_cast<std::uint16_t>(i), structure, dictionary)) changed = true;
        }
        if (!changed) return;
        ++passCount;
        // With the default limit of 5, four changing passes are tolerated and a fifth throws, with
        // the candidates already narrowed. Verdicts depend on the structure and the rules, not on
        // other atoms' candidates, so a second pass over the same input finds nothing more to
        // drop.
        if (passCount >= passLimit) {
            throw System::ExceptionServices::InvalidOperationException(typeid(*this), "updateSuperChemicalElements",
                                                                       "Could not update super chemical elements.");
        }
    }
}

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups
