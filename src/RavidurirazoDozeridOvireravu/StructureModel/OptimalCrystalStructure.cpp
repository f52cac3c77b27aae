/*
 * Turns a Voronoi structure into atoms with coordinations and sharings, groups these into
 * crystallographic sites and writes the sites as text. The constructor and import both go through
 * createAtoms, which relies on the new atoms having the same indices as the Voronoi atoms.
 * Symmetry has to be identified after that, and after any sortAtoms, before a fingerprint is
 * requested. All three fingerprints start from getInequivalentAtoms and differ in how they name,
 * describe and order the sites.
 */
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"

#include <algorithm>
#include <string_view>

#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

namespace {

using Ion = OptimalAtom::Ion;

constexpr std::string_view siteMultiplicityKey = "\tSite.Multiplicity\t\t";

std::string spaceGroupLines(const RoviVuzarod::Crystallography::Symmetry::SpaceGroupNumber& number) {
    return "Space.Group.Number\t" + std::to_string(number.getValue()) + "\n\n";
}

// Blocks named "&<element><k>_environment", k counting the sites of each element from 1.
template <typename AtomText>
std::string writeElementBlocks(const OptimalCrystalStructure& structure, AtomText atomText) {
    std::string text = spaceGroupLines(structure.getSpaceGroupNumber());
    // Indexed directly by atomic number, hence one slot more than the maximum value.
    std::vector<std::uint64_t> elementCounts(RoviVuzarod::Generic::AtomicNumber::maximumValue + 1, 0);
    for (const auto& [atom, multiplicity] : structure.getInequivalentAtoms()) {
        const RoviVuzarod::Generic::AtomicNumber& atomicNumber = atom.getIon().getAtomicNumber();
        // Incremented before use, so numbering starts at 1: two Na sites and one Cl site become
        // Na1, Na2 and Cl1.
        const std::uint64_t k = ++elementCounts[atomicNumber.getValue()];
        text += "&";
        text += atomicNumber.toElementSymbol().toString();
        text += std::to_string(k) + "_environment\n";
        text += atomText(atom);
        text += siteMultiplicityKey;
        text += std::to_string(multiplicity) + "\n\n";
    }
    return text;
}

}  // namespace

OptimalCrystalStructure::OptimalCrystalStructure(const VoronoiCrystalStructure& structure) {
    std::vector<OptimalAtom> created = createAtoms(structure);
    unitCell = structure.getUnitCell();
    atoms = std::move(created);
}

void OptimalCrystalStructure::sortAtoms() {
    std::vector<OptimalAtom> sorted = atoms;
    std::sort(sorted.begin(), sorted.end(), isBefore);
    // setAtoms empties the symmetry texts, so sorting has to come before symmetry identification;
    // otherwise the fingerprints throw.
    setAtoms(std::move(sorted));
}

void OptimalCrystalStructure::import(const VoronoiCrystalStructure& structure) {
    // createAtoms can still throw after this, and nothing here restores the earlier contents.
    clear();
    std::vector<OptimalAtom> created = createAtoms(structure);
    setUnitCell(structure.getUnitCell());
    setAtoms(std::move(created));
}

std::vector<OptimalAtom> OptimalCrystalStructure::createAtoms(const VoronoiCrystalStructure& structure) const {
    const auto& voronoiAtoms = structure.getAtoms();
    std::vector<OptimalAtom> created;
    created.reserve(voronoiAtoms.size());
    for (const VoronoiAtom& voronoiAtom : voronoiAtoms) {
        // One atom is added per Voronoi atom in the same order, so the indices in the linking keys
        // below also fit this list.
        OptimalAtom& atom = created.emplace_back(voronoiAtom);
        for (const std::uint16_t j : voronoiAtom.getLikeChargedNeighbours()) {
            atom.addCoordination(voronoiAtoms[j].getIon());
        }
        for (const std::uint16_t j : voronoiAtom.getOppositelyChargedNeighbours()) {
            atom.addCoordination(voronoiAtoms[j].getIon());
        }
        // The translation is dropped but each image counts: images (1, 0, 0) and (-1, 0, 0) of
        // atom 0 add its ion twice.
        for (const TranslatedAtomIndex& j : voronoiAtom.getTranslatedLikeChargedNeighbours()) {
            atom.addCoordination(voronoiAtoms[j.index].getIon());
        }
        for (const TranslatedAtomIndex& j : voronoiAtom.getTranslatedOppositelyChargedNeighbours()) {
            atom.addCoordination(voronoiAtoms[j.index].getIon());
        }
    }

    std::vector<Ion> bridges;
    for (const auto& [key, bridgingAtoms] : structure.getPolyhedraLinkings()) {
        const Ion& ionA = voronoiAtoms[key.a].getIon();
        const Ion& ionB = voronoiAtoms[key.b].getIon();
        bridges.clear();
        for (const TranslatedAtomIndex& bridge : bridgingAtoms) {
            bridges.push_back(voronoiAtoms[bridge.index].getIon());
        }
        // The number of shared atoms picks the kind of link: one is a vertex, two an edge, three
        // or more a face. A link without any contradicts itself and throws.
        switch (bridges.size()) {
            case 0:
                throw System::ExceptionServices::InvalidOperationException(
                    typeid(*this), "import", "The number of common bridging atoms is zero.");
            case 1:
                // Each end records the ion of the other end. If a and b are the same index, that
                // atom receives both entries.
                created[key.a].addVertexSharing(ionB, bridges[0]);
                created[key.b].addVertexSharing(ionA, bridges[0]);
                break;
            case 2:
                created[key.a].addEdgeSharing(ionB, bridges[0], bridges[1]);
                created[key.b].addEdgeSharing(ionA, bridges[0], bridges[1]);
                break;
            default:
                created[key.a].addFaceSharing(ionB, bridges);
                created[key.b].addFaceSharing(ionA, bridges);
                break;
        }
    }
    return created;
}

std::vector<OptimalCrystalStructure::InequivalentAtom> OptimalCrystalStructure::getInequivalentAtoms() const {
    std::vector<OptimalAtom> sorted = atoms;
    std::sort(sorted.begin(), sorted.end(), isBefore);
    std::vector<InequivalentAtom> groups;
    for (OptimalAtom& atom : sorted) {
        // Searches all groups found so far, so equal atoms need not be adjacent after sorting. The
        // comparison throws if atoms of one site have different environments.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&atom](const InequivalentAtom& entry) { return entry.first == atom; });
        if (group != groups.end()) {
            ++group->second;
        } else {
            // The atom is moved only after the search has finished reading it; as first of its
            // site in sorted order, it represents the group.
            groups.emplace_back(std::move(atom), 1);
        }
    }
    return groups;
}

std::string OptimalCrystalStructure::getFingerprint() const {
    return writeElementBlocks(*this, [](const OptimalAtom& atom) { return atom.getFingerprint(); });
}

std::string OptimalCrystalStructure::getDetailedFingerprint() const {
    return writeElementBlocks(*this, [](const OptimalAtom& atom) { return atom.getDetailedFingerprint(); });
}

// Sorting by text and then multiplicity makes the order independent of the elements. The text
// order is not numeric: with equal site symmetry, coordination number 12 comes before 6. Two sites
// with the same text and multiplicities 8 and 4 are written with 4 first.
std::string OptimalCrystalStructure::getAnonymousFingerprint() const {
    std::vector<std::pair<std::string, std::uint64_t>> sites;
    for (const auto& [atom, multiplicity] : getInequivalentAtoms()) {
        sites.emplace_back(atom.getFingerprint(), multiplicity);
    }
    // std::string compares bytes as unsigned characters, a proper prefix first.
    std::sort(sites.begin(), sites.end());
    std::string text = spaceGroupLines(spaceGroupNumber);
    for (std::size_t i = 0; i < sites.size(); ++i) {
        // Counts from 0, unlike the element blocks, which count from 1.
        text += "&environment_" + std::to_string(i) + "\n";
        text += sites[i].first;
        text += siteMultiplicityKey;
        text += std::to_string(sites[i].second) + "\n\n";
    }
    return text;
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
