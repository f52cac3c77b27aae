// Helpers of the constraint tests: parameter texts, seeded candidate dictionaries and real crystals.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/IonicAtomicNumberAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperAtomicSymbol.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiTestSupport.hpp"
#include "System/IO/StreamReader.hpp"

namespace ConstraintTest {

using RavidurirazoDozeridOvireravu::ChemicalElements::SuperAtomicSymbol;
using RavidurirazoDozeridOvireravu::ChemicalElements::SuperAtomicSymbolDictionary;
using RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::IonicAtomicNumberAnalyzer;
using RavidurirazoDozeridOvireravu::StructureModel::VoronoiCrystalStructure;

inline System::IO::StreamReader parameters(const std::string& text) { return System::IO::StreamReader(text); }

// "A B" -> {A, B}.
inline std::vector<SuperAtomicSymbol> symbols(std::initializer_list<const char*> texts) {
    std::vector<SuperAtomicSymbol> list;
    for (const char* text : texts) list.emplace_back(text);
    return list;
}

// Every atom's candidates as the definitions of the text admit its ion.
inline SuperAtomicSymbolDictionary seed(const VoronoiCrystalStructure& structure, const std::string& definitions) {
    IonicAtomicNumberAnalyzer analyzer;
    analyzer.initialize(parameters(definitions));
    SuperAtomicSymbolDictionary dictionary;
    for (std::size_t i = 0; i < structure.getAtoms().size(); ++i) {
        dictionary[static_cast<std::uint16_t>(i)] = analyzer.getSuperAtomicSymbols(structure.getAtoms()[i].getIon());
    }
    return dictionary;
}

// Element symbol of each atom to the set of candidate lists its atoms ended with ("Ti" -> {"B"}).
inline std::map<std::string, std::vector<std::string>> candidatesByElement(
    const VoronoiCrystalStructure& structure, const SuperAtomicSymbolDictionary& dictionary) {
    std::map<std::string, std::vector<std::string>> result;
    for (const auto& [index, list] : dictionary) {
        std::string text;
        for (const auto& symbol : list) text += (text.empty() ? "" : " ") + symbol.getText();
        const std::string element = structure.getAtoms()[index].getIon().getAtomicNumber().toElementSymbol().toString();
        auto& lists = result[element];
        if (std::find(lists.begin(), lists.end(), text) == lists.end()) lists.push_back(text);
    }
    return result;
}

// A crystal of the test data folder with oppositely charged Voronoi neighbours.
inline VoronoiCrystalStructure loadBonded(const std::string& file) {
    VoronoiCrystalStructure structure = VoronoiTest::loadCif(file);
    structure.identifyOppositelyChargedNeighbours();
    return structure;
}

// Rock salt NaCl (a = 5.64056 A as in the halite file) in its primitive rhombohedral cell:
// one Na, one Cl, every neighbour an image of the other atom.
inline VoronoiCrystalStructure primitiveRockSalt() {
    using VoronoiTest::Vector;
    const double h = 5.64056 / 2.0 * VoronoiTest::bohrPerAngstrom;
    VoronoiCrystalStructure structure =
        VoronoiTest::makeStructure(VoronoiTest::latticeFromRows(Vector{0, h, h}, Vector{h, 0, h}, Vector{h, h, 0}),
                                   {{"Na+", Vector{0, 0, 0}}, {"Cl-", Vector{0.5, 0.5, 0.5}}});
    structure.identifyOppositelyChargedNeighbours();
    return structure;
}

// Cubic perovskite SrTiO3 (a = 3.90528 A as in the tausonite file) with Sr as atom 0 and Ti as atom 1.
inline VoronoiCrystalStructure perovskiteStrontiumFirst() {
    using VoronoiTest::Vector;
    VoronoiCrystalStructure structure = VoronoiTest::makeStructure(
        VoronoiTest::latticeFromParameters(3.90528, 3.90528, 3.90528, 90, 90, 90), {{"Sr2+", Vector{0, 0, 0}},
                                                                                    {"Ti4+", Vector{0.5, 0.5, 0.5}},
                                                                                    {"O2-", Vector{0.5, 0.5, 0}},
                                                                                    {"O2-", Vector{0.5, 0, 0.5}},
                                                                                    {"O2-", Vector{0, 0.5, 0.5}}});
    structure.identifyOppositelyChargedNeighbours();
    return structure;
}

}  // namespace ConstraintTest
