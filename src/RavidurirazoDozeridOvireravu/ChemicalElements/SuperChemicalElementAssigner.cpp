/*
 * Runs four analyzers for one crystal at a time over a shared dictionary from atom index to
 * candidate symbols. The initialize method hands the same reader to all four and must run before
 * the first assignment. Each assignment seeds the dictionary from the ions and then passes it
 * through the coordination, linking and symmetry stages, so a later stage works on what the
 * earlier ones left. The result stays in the dictionary until the next assignment, initialize or
 * clear.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperChemicalElementAssigner.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements {

SuperChemicalElementAssigner::SuperChemicalElementAssigner(SuperChemicalElementAssigner&& other) noexcept
    : ionicAtomicNumberAnalyzer(std::move(other.ionicAtomicNumberAnalyzer)),
      coordinationPolyhedronAnalyzer(std::move(other.coordinationPolyhedronAnalyzer)),
      coordinationPolyhedraLinkingAnalyzer(std::move(other.coordinationPolyhedraLinkingAnalyzer)),
      coordinationPolyhedronSymmetryAnalyzer(std::move(other.coordinationPolyhedronSymmetryAnalyzer)),
      superAtomicSymbolDictionary(std::move(other.superAtomicSymbolDictionary)) {
    // A moved-from std::map is valid but not guaranteed to be empty, so the clear is what makes
    // the source's dictionary empty.
    other.superAtomicSymbolDictionary.clear();
}

SuperChemicalElementAssigner& SuperChemicalElementAssigner::operator=(SuperChemicalElementAssigner&& other) noexcept {
    // Without this guard a self-move would reach the clear below and wipe the object's own
    // candidates.
    if (this != &other) {
        ionicAtomicNumberAnalyzer = std::move(other.ionicAtomicNumberAnalyzer);
        coordinationPolyhedronAnalyzer = std::move(other.coordinationPolyhedronAnalyzer);
        coordinationPolyhedraLinkingAnalyzer = std::move(other.coordinationPolyhedraLinkingAnalyzer);
        coordinationPolyhedronSymmetryAnalyzer = std::move(other.coordinationPolyhedronSymmetryAnalyzer);
        superAtomicSymbolDictionary = std::move(other.superAtomicSymbolDictionary);
        other.superAtomicSymbolDictionary.clear();
    }
    return *this;
}

void SuperChemicalElementAssigner::initialize(const System::IO::StreamReader& reader) {
    ionicAtomicNumberAnalyzer.initialize(reader);
    coordinationPolyhedronAnalyzer.initialize(reader);
    coordinationPolyhedraLinkingAnalyzer.initialize(reader);
    coordinationPolyhedronSymmetryAnalyzer.initialize(reader);
    superAtomicSymbolDictionary.clear();
}

void SuperChemicalElementAssigner::assignSuperChemicalElements(
    const StructureModel::VoronoiCrystalStructure& structure) {
    // Clearing comes before the size check, so a refused structure leaves an empty dictionary, not
    // the previous crystal's candidates. It is also needed because emplace keeps an entry that
    // already exists.
    superAtomicSymbolDictionary.clear();
    const auto& atoms = structure.getAtoms();
    // Indices are 16-bit: a larger cell would fold atoms onto each other's entries.
    if (atoms.size() > StructureModel::VoronoiCrystalStructure::maximumAtomCount) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "assignSuperChemicalElements",
                                                                     "Argument structure has too many atoms.");
    }
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        // The size check keeps this cast exact: index 65536 would turn into 0, and emplace would
        // drop that atom's symbols as a duplicate key. An atom gets an entry even when its list is
        // empty.
        superAtomicSymbolDictionary.emplace(static_cast<std::uint16_t>(i),
                                            ionicAtomicNumberAnalyzer.getSuperAtomicSymbols(atoms[i].getIon()));
    }
    // If a stage throws, the dictionary keeps what was seeded and changed so far, so its content
    // is no result after an exception.
    coordinationPolyhedronAnalyzer.updateSuperChemicalElements(structure, superAtomicSymbolDictionary);
    coordinationPolyhedraLinkingAnalyzer.updateSuperChemicalElements(structure, superAtomicSymbolDictionary);
    coordinationPolyhedronSymmetryAnalyzer.updateSuperChemicalElements(structure, superAtomicSymbolDictionary);
}

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements
