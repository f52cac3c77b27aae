// Records, edges and graph of the Boolean atomic graph creator.
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/BooleanAtomicGraphCreator.hpp"

#include <algorithm>
#include <typeinfo>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints {

namespace {

// Sorting repeats while a renumbering leaves the nodes out of order, up to this many extra sorts.
constexpr int extraSortLimit = 10;

}  // namespace

void BooleanAtomicGraphCreator::setSourceAtom(std::uint16_t sourceIndex, std::span<const TranslatedAtomIndex> partners,
                                              std::span<const BooleanAtom> atoms) {
    records.clear();
    records.reserve(partners.size() + 2);
    appendRecord(TranslatedAtomIndex(sourceIndex, LatticeTranslation()), false, atoms);
    for (const TranslatedAtomIndex& partner : partners) appendRecord(partner, true, atoms);
    for (std::size_t p = 1; p < records.size(); ++p) connectNode(static_cast<std::uint16_t>(p), atoms);
}

void BooleanAtomicGraphCreator::addAdditionalSourceAtom(const TranslatedAtomIndex& key,
                                                        std::span<const BooleanAtom> atoms) {
    const std::uint16_t index = getAdditionalSourceAtomIndex(key);
    if (index < records.size()) return;
    appendRecord(key, false, atoms);
    connectNode(index, atoms);
}

std::uint16_t BooleanAtomicGraphCreator::getAdditionalSourceAtomIndex(const TranslatedAtomIndex& key) const {
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (records[k].key != key) continue;
        if (records[k].nonSource) {
            throw System::ExceptionServices::ArgumentOutOfRangeException(
                typeid(*this), "getAdditionalSourceAtomIndex",
                "Argument index has already been registered for non-source.");
        }
        return static_cast<std::uint16_t>(k);
    }
    return static_cast<std::uint16_t>(records.size());
}

BooleanAtomicGraph BooleanAtomicGraphCreator::createGraph() const {
    std::vector<BooleanAtomicGraph::Node> nodes;
    nodes.reserve(records.size());
    for (const Record& record : records) {
        nodes.push_back({record.ion, record.covalentNeighbours, record.ionicNeighbours});
    }
    BooleanAtomicGraph graph(std::move(nodes));
    graph.sortNodes();
    for (int k = 0; k < extraSortLimit; ++k) {
        if (std::is_sorted(graph.getNodes().begin(), graph.getNodes().end())) break;
        graph.sortNodes();
    }
    graph.updateKey();
    return graph;
}

void BooleanAtomicGraphCreator::appendRecord(const TranslatedAtomIndex& key, bool nonSource,
                                             std::span<const BooleanAtom> atoms) {
    Record& record = records.emplace_back();
    record.key = key;
    record.nonSource = nonSource;
    record.ion = atoms[key.index].ion;
}

void BooleanAtomicGraphCreator::connectNode(std::uint16_t recordIndex, std::span<const BooleanAtom> atoms) {
    const TranslatedAtomIndex key = records[recordIndex].key;
    const BooleanAtom& atom = atoms[key.index];
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (k == recordIndex) continue;
        const auto other = static_cast<std::uint16_t>(k);
        const TranslatedAtomIndex partner(records[k].key.index, records[k].key.translation - key.translation);
        if (!partner.translation.isZero()) {
            if (atom.translatedIonicBonds.contains(partner)) addIonicEdge(recordIndex, other);
            if (atom.translatedCovalentBonds.contains(partner)) addCovalentEdge(recordIndex, other);
        } else {
            if (atom.ionicBonds.contains(partner.index)) addIonicEdge(recordIndex, other);
            if (atom.covalentBonds.contains(partner.index)) addCovalentEdge(recordIndex, other);
        }
    }
}

void BooleanAtomicGraphCreator::addCovalentEdge(std::uint16_t first, std::uint16_t second) {
    records[first].covalentNeighbours.push_back(second);
    records[second].covalentNeighbours.push_back(first);
}

void BooleanAtomicGraphCreator::addIonicEdge(std::uint16_t first, std::uint16_t second) {
    records[first].ionicNeighbours.push_back(second);
    records[second].ionicNeighbours.push_back(first);
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints
