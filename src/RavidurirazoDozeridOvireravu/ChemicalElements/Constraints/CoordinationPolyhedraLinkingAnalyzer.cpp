/*
 * Reads linking rules per super atomic symbol from six list blocks and uses them to strike
 * candidates from the atoms' lists. The structure's linkings are first sorted into vertex, edge
 * and face tables by their number of bridging atoms. Each pass then judges every listed atom's
 * candidates by the three tables in turn, each step seeing what the step before it left. Lists
 * only shrink, and a candidate struck out in one pass can cost a neighbour its own candidate in
 * the next, so passes repeat until one changes nothing or the pass limit stops them.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/CoordinationPolyhedraLinkingAnalyzer.hpp"

#include <utility>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/CompositionTokens.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints {

using System::ExceptionServices::InvalidOperationException;

void CoordinationPolyhedraLinkingAnalyzer::initialize(const System::IO::StreamReader& reader) {
    // A limit set through setPassLimit is lost here, so it has to be set after initialize.
    passLimit = defaultPassLimit;
    dictionary.clear();
    readFeasibleVertexSharings(reader);
    readFeasibleEdgeSharings(reader);
    readFeasibleFaceSharings(reader);
    readInfeasibleVertexSharedChemicalElements(reader);
    readInfeasibleEdgeSharedChemicalElements(reader);
    readInfeasibleFaceSharedChemicalElements(reader);
}

void CoordinationPolyhedraLinkingAnalyzer::readFeasibleVertexSharings(const System::IO::StreamReader& reader) {
    readSharings(reader, "CRYSTAL_EXTRACTION_FEASIBLE_VERTEX_SHARINGS", Kind::vertex);
}

void CoordinationPolyhedraLinkingAnalyzer::readFeasibleEdgeSharings(const System::IO::StreamReader& reader) {
    readSharings(reader, "CRYSTAL_EXTRACTION_FEASIBLE_EDGE_SHARINGS", Kind::edge);
}

void CoordinationPolyhedraLinkingAnalyzer::readFeasibleFaceSharings(const System::IO::StreamReader& reader) {
    readSharings(reader, "CRYSTAL_EXTRACTION_FEASIBLE_FACE_SHARINGS", Kind::face);
}

void CoordinationPolyhedraLinkingAnalyzer::readInfeasibleVertexSharedChemicalElements(
    const System::IO::StreamReader& reader) {
    readSharedElements(reader, "CRYSTAL_EXTRACTION_INFEASIBLE_VERTEX_SHARED_CHEMICAL_ELEMENTS", Kind::vertex);
}

void CoordinationPolyhedraLinkingAnalyzer::readInfeasibleEdgeSharedChemicalElements(
    const System::IO::StreamReader& reader) {
    readSharedElements(reader, "CRYSTAL_EXTRACTION_INFEASIBLE_EDGE_SHARED_CHEMICAL_ELEMENTS", Kind::edge);
}

void CoordinationPolyhedraLinkingAnalyzer::readInfeasibleFaceSharedChemicalElements(
    const System::IO::StreamReader& reader) {
    readSharedElements(reader, "CRYSTAL_EXTRACTION_INFEASIBLE_FACE_SHARED_CHEMICAL_ELEMENTS", Kind::face);
}

void CoordinationPolyhedraLinkingAnalyzer::readSharings(const System::IO::StreamReader& reader, const char* blockName,
                                                        Kind kind) {
    const System::IO::StreamReader block = reader.getListBlock("&", blockName);
    for (const std::string& line : block.lines) {
        const std::vector<std::string> tokens = System::IO::StreamReader::splitIntoTokens(line);
        // A line needs the ruled symbol and at least one more token; blank lines and lone symbols
        // add no rule.
        if (tokens.size() < 2) continue;
        const std::vector<Composition> compositions = parseSharingCompositions(tokens);
        // Checked before the dictionary is touched, so a line without a readable composition
        // creates no entry. An entry with empty sets would forbid nothing, yet it would keep
        // updateSuperChemicalElements from returning early.
        if (compositions.empty()) continue;
        // Several lines for one symbol, in this block or another, build up the same entry; the set
        // drops repeated compositions.
        CoordinationPolyhedraLinkingConstraints& constraints = dictionary[SuperAtomicSymbol(tokens[0])];
        auto& set = kind == Kind::vertex ? constraints.getFeasibleVertexSharingCompositions()
                    : kind == Kind::edge ? constraints.getFeasibleEdgeSharingCompositions()
                                         : constraints.getFeasibleFaceSharingCompositions();
        set.insert(compositions.begin(), compositions.end());
    }
}

void CoordinationPolyhedraLinkingAnalyzer::readSharedElements(const System::IO::StreamReader& reader,
                                                              const char* blockName, Kind kind) {
    const System::IO::StreamReader block = reader.getListBlock("&", blockName);
    for (const std::string& line : block.lines) {
        const std::vector<std::string> tokens = System::IO::StreamReader::splitIntoTokens(line);
        if (tokens.size() < 2) continue;
        CoordinationPolyhedraLinkingConstraints& constraints = dictionary[SuperAtomicSymbol(tokens[0])];
        auto& set = kind == Kind::vertex ? constraints.getInfeasibleVertexSharedElements()
                    : kind == Kind::edge ? constraints.getInfeasibleEdgeSharedElements()
                                         : constraints.getInfeasibleFaceSharedElements();
        // These tokens are taken whole as symbols, not scanned for counts as in readSharings.
        for (std::size_t i = 1; i < tokens.size(); ++i) set.insert(SuperAtomicSymbol(tokens[i]));
    }
}

// Each token gives one alternative, not a part of a sum: "A X2Y4 Z6 7" yields two compositions,
// one of X 2 and Y 4 and one of Z 6. The token "7" has no letters and is passed over without an
// error, and tokens[0] is skipped because it names the symbol being ruled.
std::vector<CoordinationPolyhedraLinkingAnalyzer::Composition> CoordinationPolyhedraLinkingAnalyzer::
    parseSharingCompositions(const std::vector<std::string>& tokens) {
    std::vector<Composition> compositions;
    std::vector<std::pair<std::string_view, std::uint64_t>> terms;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        // The scanner clears terms at the start of each call, so one vector serves all tokens. Its
        // views point into tokens[i], which stays alive while the composition is built.
        if (!scanCompositionToken(tokens[i], terms)) continue;
        Composition composition;
        for (const auto& [letters, count] : terms) {
            // Zero counts stand in the composition; counts beyond 16 bits are refused by it.
            composition.add(SuperAtomicSymbol(std::string(letters)), static_cast<long long>(count));
        }
        compositions.push_back(std::move(composition));
    }
    return compositions;
}

void CoordinationPolyhedraLinkingAnalyzer::buildSharingTables(const StructureModel::VoronoiCrystalStructure& structure,
                                                              SharingTable& vertexTable, SharingTable& edgeTable,
                                                              SharingTable& faceTable) {
    const std::size_t atomCount = structure.getAtoms().size();
    // Assigning discards whatever the tables held and gives every atom a row, so an atom without
    // linkings has an empty row rather than none.
    vertexTable.assign(atomCount, {});
    edgeTable.assign(atomCount, {});
    faceTable.assign(atomCount, {});
    if (atomCount == 0) return;
    for (const auto& [key, bridges] : structure.getPolyhedraLinkings()) {
        // A linking without bridging atoms shares nothing and belongs in no table; the index tests
        // keep the row accesses below in range.
        if (bridges.empty() || key.a >= atomCount || key.b >= atomCount) continue;
        SharingTable& table = bridges.size() == 1 ? vertexTable : (bridges.size() == 2 ? edgeTable : faceTable);
        table[key.a].emplace_back(key.b, key.translation);
        // Each linking is entered from both ends, with the shift reversed for the second. With two
        // bridges between atoms 0 and 3 at translation t, edge row 0 gets (3, t) and edge row 3
        // gets (0, -t). An atom linked to its own periodic image gets both entries in one row and
        // so counts as two partners.
        table[key.b].emplace_back(key.a, -key.translation);
    }
}

bool CoordinationPolyhedraLinkingAnalyzer::updateByVertexSharings(const SharingTable& table,
                                                                  const SuperAtomicSymbolDictionary& current,
                                                                  SuperAtomicSymbolDictionary& updated) const {
    return updateBySharings(Kind::vertex, table, current, updated);
}

bool CoordinationPolyhedraLinkingAnalyzer::updateByEdgeSharings(const SharingTable& table,
                                                                const SuperAtomicSymbolDictionary& current,
                                                                SuperAtomicSymbolDictionary& updated) const {
    return updateBySharings(Kind::edge, table, current, updated);
}

bool CoordinationPolyhedraLinkingAnalyzer::updateByFaceSharings(const SharingTable& table,
                                                                const SuperAtomicSymbolDictionary& current,
                                                                SuperAtomicSymbolDictionary& updated) const {
    return updateBySharings(Kind::face, table, current, updated);
}

// Every atom is judged against the same unchanged current while results go to updated, so the
// order of atoms does not affect the outcome. The two must therefore be separate dictionaries.
// Survivors keep their order, and a list may end up empty; its atom still stays in the dictionary,
// so partners looking it up find an entry.
bool CoordinationPolyhedraLinkingAnalyzer::updateBySharings(Kind kind, const SharingTable& table,
                                                            const SuperAtomicSymbolDictionary& current,
                                                            SuperAtomicSymbolDictionary& updated) const {
    bool changed = false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto index = static_cast<std::uint16_t>(i);
        const auto entry = current.find(index);
        // An atom without a candidate list is not judged and gets no entry in updated. As a
        // partner of a judged atom, though, it can make the constraints throw.
        if (entry == current.end()) continue;
        const auto& row = table[i];
        std::vector<SuperAtomicSymbol> survivors;
        survivors.reserve(entry->second.size());
        for (const SuperAtomicSymbol& candidate : entry->second) {
            const auto rules = dictionary.find(candidate);
            // A candidate without rules is kept whatever its partners are.
            bool keep = true;
            if (rules != dictionary.end()) {
                const auto& c = rules->second;
                switch (kind) {
                    case Kind::vertex:
                        // The ban is tested first, and a hit skips the comparison of compositions.
                        keep = !c.hasInfeasibleVertexSharingSuperChemicalElements(row, current) &&
                               c.isFeasibleVertexSharingSuperComposition(row, current);
                        break;
                    case Kind::edge:
                        keep = !c.hasInfeasibleEdgeSharingSuperChemicalElements(row, current) &&
                               c.isFeasibleEdgeSharingSuperComposition(row, current);
                        break;
                    case Kind::face:
                        keep = !c.hasInfeasibleFaceSharingSuperChemicalElements(row, current) &&
                               c.isFeasibleFaceSharingSuperComposition(row, current);
                        break;
                }
            }
            if (keep) survivors.push_back(candidate);
        }
        // The comparison has to come before the move below, which empties survivors.
        if (survivors != entry->second) changed = true;
        updated[index] = std::move(survivors);
    }
    return changed;
}

void CoordinationPolyhedraLinkingAnalyzer::updateSuperChemicalElements(
    const StructureModel::VoronoiCrystalStructure& structure, SuperAtomicSymbolDictionary& symbolDictionary) const {
    // Without rules even a pass limit of 0 is accepted, since this return comes before that test.
    if (dictionary.empty()) return;
    std::uint16_t passes = 0;
    if (passLimit == 0) {
        throw InvalidOperationException(typeid(*this), "updateSuperChemicalElements",
                                        "Could not update super chemical elements.");
    }
    SharingTable vertexTable;
    SharingTable edgeTable;
    SharingTable faceTable;
    // The structure does not change while narrowing, so the tables serve every pass.
    buildSharingTables(structure, vertexTable, edgeTable, faceTable);
    while (true) {
        // Starting from a full copy keeps the entries of atoms that a step passes over. After each
        // step the result is copied back, so the edge step judges by lists the vertex step has
        // already narrowed, and the face step by those the edge step left.
        SuperAtomicSymbolDictionary updated = symbolDictionary;
        bool changed = updateByVertexSharings(vertexTable, symbolDictionary, updated);
        symbolDictionary = updated;
        // The call stands left of || on purpose: with changed first, a change in the vertex step
        // would skip the edge step altogether.
        changed = updateByEdgeSharings(edgeTable, symbolDictionary, updated) || changed;
        symbolDictionary = updated;
        changed = updateByFaceSharings(faceTable, symbolDictionary, updated) || changed;
        // The last step may give its result away, because the next pass makes a fresh copy.
        symbolDictionary = std::move(updated);
        if (!changed) return;
        ++passes;
        // Only changing passes are counted. With the limit 5, four changing passes and a quiet
        // fifth return normally, while a fifth changing pass throws even if a sixth would have
        // changed nothing. The caller's dictionary then already holds the narrowed lists, as it is
        // overwritten after every step.
        if (passes >= passLimit) {
            throw InvalidOperationException(typeid(*this), "updateSuperChemicalElements",
                                            "Could not update super chemical elements.");
        }
    }
}

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints
