/*
 * Tests whether the atoms that carry listed super chemical elements sit in triangles of linked
 * polyhedra. Three lists of symbol pairs, for vertex, edge and face sharing, are loaded first. The
 * feasibility check keeps the linkings whose atoms match a pair of the fitting list, builds a
 * neighbour table with lattice translations from them, and searches it for a closed triangle at
 * each atom concerned. Symbols come from the assigner's dictionary by atom index, so assigner and
 * structure must belong together.
 */
#include "RavidurirazoDozeridOvireravu/Analysis/GeometricalFrustrationAnalyzer.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace RavidurirazoDozeridOvireravu::Analysis {

namespace {

using ChemicalElements::SuperAtomicSymbol;
using ChemicalElements::SuperAtomicSymbolDictionary;
using StructureModel::LatticeTranslation;
using StructureModel::TranslatedAtomIndex;
using System::IO::StreamReader;

const std::vector<SuperAtomicSymbol>& candidatesOf(const SuperAtomicSymbolDictionary& dictionary, std::uint16_t index) {
    static const std::vector<SuperAtomicSymbol> none;
    const auto found = dictionary.find(index);
    return found == dictionary.end() ? none : found->second;
}

// Lines that do not split into exactly two tokens are skipped without an error. The order within a
// pair does not matter, because isListedSharing tries both.
void readPairs(const StreamReader& parameters, const char* blockName,
               GeometricalFrustrationAnalyzer::SymbolPairSet& pairs) {
    for (const std::string& line : parameters.getListBlock("&", blockName).lines) {
        std::vector<std::string> tokens = StreamReader::splitIntoTokens(line);
        if (tokens.size() == 2) {
            pairs.emplace(SuperAtomicSymbol(std::move(tokens[0])), SuperAtomicSymbol(std::move(tokens[1])));
        }
    }
}

}  // namespace

// The sets are cleared first because readPairs only adds; pairs from an earlier call would
// otherwise stay in force.
void GeometricalFrustrationAnalyzer::initialize(const StreamReader& parameters) {
    vertexSharingPairs.clear();
    edgeSharingPairs.clear();
    faceSharingPairs.clear();
    readPairs(parameters, "CRYSTAL_EXTRACTION_VERTEX_SHARING_GEOMETRICAL_FRUSTRATION", vertexSharingPairs);
    readPairs(parameters, "CRYSTAL_EXTRACTION_EDGE_SHARING_GEOMETRICAL_FRUSTRATION", edgeSharingPairs);
    readPairs(parameters, "CRYSTAL_EXTRACTION_FACE_SHARING_GEOMETRICAL_FRUSTRATION", faceSharingPairs);
}

// One match between any candidate of the first atom and any of the second is enough. An atom
// without candidates matches nothing.
bool GeometricalFrustrationAnalyzer::isListedSharing(const SymbolPairSet& pairs, std::uint16_t first,
                                                     std::uint16_t second,
                                                     const SuperChemicalElementAssigner& assigner) {
    if (pairs.empty()) return false;
    const SuperAtomicSymbolDictionary& dictionary = assigner.getSuperAtomicSymbolDictionary();
    const std::vector<SuperAtomicSymbol>& left = candidatesOf(dictionary, first);
    const std::vector<SuperAtomicSymbol>& right = candidatesOf(dictionary, second);
    for (const SymbolPair& pair : pairs) {
        for (const SuperAtomicSymbol& a : left) {
            for (const SuperAtomicSymbol& b : right) {
                if ((a == pair.first && b == pair.second) || (a == pair.second && b == pair.first)) return true;
            }
        }
    }
    return false;
}

bool GeometricalFrustrationAnalyzer::isListedVertexSharing(std::uint16_t first, std::uint16_t second,
                                                           const SuperChemicalElementAssigner& assigner) const {
    return isListedSharing(vertexSharingPairs, first, second, assigner);
}

bool GeometricalFrustrationAnalyzer::isListedEdgeSharing(std::uint16_t first, std::uint16_t second,
                                                         const SuperChemicalElementAssigner& assigner) const {
    return isListedSharing(edgeSharingPairs, first, second, assigner);
}

bool GeometricalFrustrationAnalyzer::isListedFaceSharing(std::uint16_t first, std::uint16_t second,
                                                         const SuperChemicalElementAssigner& assigner) const {
    return isListedSharing(faceSharingPairs, first, second, assigner);
}

// Searches all three lists, whatever linkings the atom really has. isFeasible uses it to pick the
// atoms that must belong to a triangle.
bool GeometricalFrustrationAnalyzer::hasListedSuperAtomicSymbol(std::uint16_t atomIndex,
                                                                const SuperChemicalElementAssigner& assigner) const {
    for (const SuperAtomicSymbol& candidate : candidatesOf(assigner.getSuperAtomicSymbolDictionary(), atomIndex)) {
        for (const SymbolPairSet* pairs : {&vertexSharingPairs, &edgeSharingPairs, &faceSharingPairs}) {
            for (const SymbolPair& pair : *pairs) {
                if (candidate == pair.first || candidate == pair.second) return true;
            }
        }
    }
    return false;
}

bool GeometricalFrustrationAnalyzer::isFeasible(const StructureModel::VoronoiCrystalStructure& structure,
                                                const SuperChemicalElementAssigner& assigner) const {
    if (vertexSharingPairs.empty() && edgeSharingPairs.empty() && faceSharingPairs.empty()) return true;

    const std::size_t atomCount = structure.getAtoms().size();
    std::vector<std::vector<TranslatedAtomIndex>> partners(atomCount);
    for (const StructureModel::PolyhedraLinking& linking : structure.getPolyhedraLinkings()) {
        const std::uint16_t a = linking.first.a;
        const std::uint16_t b = linking.first.b;
        const std::size_t bridges = linking.second.size();
        // The number of bridges selects the list: 1 is a shared vertex, 2 a shared edge, and any
        // other number is looked up as a shared face.
        const bool listed = bridges == 1   ? isListedVertexSharing(a, b, assigner)
                            : bridges == 2 ? isListedEdgeSharing(a, b, assigner)
                                           : isListedFaceSharing(a, b, assigner);
        if (listed) {
            // Each linking is entered from both ends, with the translation negated for the way
            // back, so a triangle can be found from each of its corners. The three kinds of
            // sharing go into one table, so a triangle may mix them. Both indices must be below
            // the atom count.
            partners[a].emplace_back(b, linking.first.translation);
            partners[b].emplace_back(a, -linking.first.translation);
        }
    }
    // Sorted rows make the membership test of the triangle search a binary search.
    for (std::vector<TranslatedAtomIndex>& row : partners) std::sort(row.begin(), row.end());

    for (std::size_t p = 0; p < atomCount; ++p) {
        // Atoms without a listed symbol are exempt. An atom with one but without partners finds no
        // triangle and makes the structure infeasible.
        if (!hasListedSuperAtomicSymbol(static_cast<std::uint16_t>(p), assigner)) continue;
        const std::vector<TranslatedAtomIndex>& records = partners[p];
        bool triangle = false;
        for (std::size_t i = 0; i < records.size() && !triangle; ++i) {
            const std::vector<TranslatedAtomIndex>& firstRecords = partners[records[i].index];
            for (std::size_t j = 0; j < records.size(); ++j) {
                if (j == i) continue;
                // Partner i lies in its own cell, so the step from it to partner j is the
                // difference of their translations as seen from p. With i at (1,0,0) and j at
                // (1,1,0), the row of i must contain atom j at (0,1,0). Comparing indices alone
                // would accept a different periodic image, which does not close the triangle.
                const TranslatedAtomIndex closing(records[j].index, records[j].translation - records[i].translation);
                if (std::binary_search(firstRecords.begin(), firstRecords.end(), closing)) {
                    triangle = true;
                    break;
                }
            }
        }
        // One triangle per atom is enough, but a single listed atom without one rejects the
        // structure.
        if (!triangle) return false;
    }
    return true;
}

}  // namespace RavidurirazoDozeridOvireravu::Analysis
