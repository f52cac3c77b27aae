/*
 * Counts the distinct atomic environments of a crystal and checks them against limits read from a
 * parameter block. Four switches choose the properties that tell two environments apart. The
 * feasibility check groups the atoms by pairwise comparison, counts the groups per ionic species,
 * then compares sums and single counts with the maxima. Until settings are loaded, all four
 * properties are compared and no limit applies.
 */
#include "RavidurirazoDozeridOvireravu/Analysis/AtomicEnvironmentAnalyzer.hpp"

#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Analysis/VoronoiCrystallographicAnalyzer.hpp"

namespace RavidurirazoDozeridOvireravu::Analysis {

namespace {

using System::IO::StreamReader;

void readNecessity(const StreamReader& block, const char* key, bool& value, const AtomicEnvironmentAnalyzer& reader) {
    std::string text;
    if (block.tryReadTextValue(key, text)) {
        value = VoronoiCrystallographicAnalyzer::toNecessity(text, reader);
    }
}

// The fallback is the largest 64-bit value, which no count can exceed, so isFeasible needs no
// special case for a missing limit. A written 0 stays 0 and rejects the first environment counted.
std::uint64_t readMaximum(const StreamReader& block, const char* key) {
    std::uint64_t value = 0;
    return block.tryReadSizeValue(key, value) ? value : AtomicEnvironmentAnalyzer::unlimited;
}

}  // namespace

// Switches are read before maxima, so an exception from a bad switch leaves the maxima as they
// were, while switches read earlier have already changed.
void AtomicEnvironmentAnalyzer::initialize(const StreamReader& parameters) {
    const StreamReader block = parameters.getListBlock("&", "CRYSTAL_EXTRACTION_ATOMIC_ENVIRONMENT_CONSTRAINTS");
    readNecessity(block, "Identify.Site.Label", siteLabelIdentified, *this);
    readNecessity(block, "Identify.Site.Symmetry", siteSymmetryIdentified, *this);
    readNecessity(block, "Identify.Coordinations", coordinationsIdentified, *this);
    readNecessity(block, "Identify.Coordination.Polyhedra.Linkings", coordinationPolyhedraLinkingsIdentified, *this);
    maximumNumberOfAtomicEnvironments = readMaximum(block, "Maximum.Number.of.Atomic.Environments");
    maximumNumberOfAnionicEnvironments = readMaximum(block, "Maximum.Number.of.Anionic.Environments");
    maximumNumberOfCationicEnvironments = readMaximum(block, "Maximum.Number.of.Cationic.Environments");
    maximumNumberOfEnvironmentsPerElement = readMaximum(block, "Maximum.Number.of.Atomic.Environments.Per.Element");
    maximumNumberOfEnvironmentsPerAnionicElement =
        readMaximum(block, "Maximum.Number.of.Atomic.Environments.Per.Anionic.Element");
    maximumNumberOfEnvironmentsPerCationicElement =
        readMaximum(block, "Maximum.Number.of.Atomic.Environments.Per.Cationic.Element");
}

// A switch that is off drops its property from the comparison. With all four off, any two atoms
// compare equal.
bool AtomicEnvironmentAnalyzer::isEqualAtomicEnvironment(const StructureModel::OptimalAtom& left,
                                                         const StructureModel::OptimalAtom& right) const {
    if (siteLabelIdentified && left.getSiteLabel() != right.getSiteLabel()) {
        return false;
    }
    if (siteSymmetryIdentified && left.getSiteSymmetrySymbol().getText() != right.getSiteSymmetrySymbol().getText()) {
        return false;
    }
    if (coordinationsIdentified && left.getCoordinations() != right.getCoordinations()) {
        return false;
    }
    if (coordinationPolyhedraLinkingsIdentified &&
        (left.getVertexSharings() != right.getVertexSharings() || left.getEdgeSharings() != right.getEdgeSharings() ||
         left.getFaceSharings() != right.getFaceSharings())) {
        return false;
    }
    return true;
}

AtomicEnvironmentAnalyzer::EnvironmentCounts AtomicEnvironmentAnalyzer::getAtomicEnvironments(
    const StructureModel::OptimalCrystalStructure& structure) const {
    // Holds the first atom of each group. These are pointers, so the atoms must stay in place
    // until the counting loop below is done.
    std::vector<const StructureModel::OptimalAtom*> representatives;
    for (const StructureModel::OptimalAtom& atom : structure.getAtoms()) {
        bool found = false;
        for (const StructureModel::OptimalAtom* representative : representatives) {
            if (isEqualAtomicEnvironment(*representative, atom)) {
                found = true;
                break;
            }
        }
        if (!found) {
            representatives.push_back(&atom);
        }
    }
    EnvironmentCounts counts;
    // Each group adds one to the species of its first atom. If the switches let atoms of two
    // species match, the group counts just for the species met first.
    for (const StructureModel::OptimalAtom* representative : representatives) {
        ++counts[representative->getIon()];
    }
    return counts;
}

bool AtomicEnvironmentAnalyzer::isFeasible(const StructureModel::OptimalCrystalStructure& structure) const {
    const EnvironmentCounts counts = getAtomicEnvironments(structure);
    std::uint64_t total = 0;
    std::uint64_t anionic = 0;
    std::uint64_t cationic = 0;
    // Species of charge 0 enter the total but neither partial sum. Counts of Fe2+ 2, Fe3+ 1 and
    // O2- 2 give total 5, cationic 3 and anionic 2.
    for (const auto& [ion, count] : counts) {
        total += count;
        const std::int16_t charge = ion.getOxidationState().getValue();
        if (charge < 0) {
            anionic += count;
        } else if (charge > 0) {
            cationic += count;
        }
    }
    if (total > maximumNumberOfAtomicEnvironments || anionic > maximumNumberOfAnionicEnvironments ||
        cationic > maximumNumberOfCationicEnvironments) {
        return false;
    }
    // Each species is tested by itself: in that example a cationic per-element limit of 2 passes,
    // because Fe2+ and Fe3+ are not added together.
    for (const auto& [ion, count] : counts) {
        const std::int16_t charge = ion.getOxidationState().getValue();
        if (count > maximumNumberOfEnvironmentsPerElement ||
            (charge < 0 && count > maximumNumberOfEnvironmentsPerAnionicElement) ||
            (charge > 0 && count > maximumNumberOfEnvironmentsPerCationicElement)) {
            return false;
        }
    }
    return true;
}

}  // namespace RavidurirazoDozeridOvireravu::Analysis
