// Candidate super chemical elements of every atom of a crystal, narrowed by the user's constraints.
#pragma once

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/CoordinationPolyhedraLinkingAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/CoordinationPolyhedronAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/IonicAtomicNumberAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/PointGroups/CoordinationPolyhedronSymmetryAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperAtomicSymbol.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements {

// Initialised once per worker, then used for one crystal at a time: assign, read, clear.
class SuperChemicalElementAssigner {
public:
    SuperChemicalElementAssigner() = default;
    SuperChemicalElementAssigner(const SuperChemicalElementAssigner&) = default;
    // The source is left with empty dictionaries; pass limits are copied.
    SuperChemicalElementAssigner(SuperChemicalElementAssigner&& other) noexcept;
    SuperChemicalElementAssigner& operator=(const SuperChemicalElementAssigner&) = default;
    SuperChemicalElementAssigner& operator=(SuperChemicalElementAssigner&& other) noexcept;
    virtual ~SuperChemicalElementAssigner() = default;

    // Reads the definitions, the coordination, linking and point-group rules from the whole parameter
    // file, in this order, then empties the candidate dictionary. Their exceptions pass through.
    void initialize(const System::IO::StreamReader& reader);

    // Seeds every atom with the symbols that admit its ion, then narrows the lists by the coordination,
    // linking and point-group stages, each once and in this order. A stage that still changes a list
    // in its last allowed pass throws InvalidOperationException; a structure of more than 65535 atoms
    // throws ArgumentOutOfRangeException before anything is seeded.
    void assignSuperChemicalElements(const StructureModel::VoronoiCrystalStructure& structure);

    const SuperAtomicSymbolDictionary& getSuperAtomicSymbolDictionary() const { return superAtomicSymbolDictionary; }
    void clearSuperAtomicSymbolDictionary() { superAtomicSymbolDictionary.clear(); }

    const Constraints::IonicAtomicNumberAnalyzer& getIonicAtomicNumberAnalyzer() const {
        return ionicAtomicNumberAnalyzer;
    }
    const Constraints::CoordinationPolyhedronAnalyzer& getCoordinationPolyhedronAnalyzer() const {
        return coordinationPolyhedronAnalyzer;
    }
    const Constraints::CoordinationPolyhedraLinkingAnalyzer& getCoordinationPolyhedraLinkingAnalyzer() const {
        return coordinationPolyhedraLinkingAnalyzer;
    }
    const Constraints::PointGroups::CoordinationPolyhedronSymmetryAnalyzer& getCoordinationPolyhedronSymmetryAnalyzer()
        const {
        return coordinationPolyhedronSymmetryAnalyzer;
    }

private:
    Constraints::IonicAtomicNumberAnalyzer ionicAtomicNumberAnalyzer;
    Constraints::CoordinationPolyhedronAnalyzer coordinationPolyhedronAnalyzer;
    Constraints::CoordinationPolyhedraLinkingAnalyzer coordinationPolyhedraLinkingAnalyzer;
    Constraints::PointGroups::CoordinationPolyhedronSymmetryAnalyzer coordinationPolyhedronSymmetryAnalyzer;
    SuperAtomicSymbolDictionary superAtomicSymbolDictionary;
};

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements
