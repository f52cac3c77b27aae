// Records, edges and graph of the Boolean atomic graph creator.
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/BooleanAtomicGraphCreator.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CopyIndexLimit.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints {

namespace {

// Sorting repeats while a renumbering leaves the nodes out of order, up to this many extra sorts.
constexpr int extraSortLimit = 10;

// Partner lists longer than this are searched through their hash sets rather than in turn.
constexpr std::size_t longPartnerList = 32;

}  // namespace

// Lays each atom's ionic partners directly before its covalent ones, so one list's start is also
// the previous list's end. With 2 ionic and 1 covalent in-cell partners, atom 0 has starts 0 and
// 2, and atom 1 begins at 3. The result is a snapshot: after a change to any bond set it must be
// built again.
void PartnerLists::build(std::span<const BooleanAtom> atoms) {
    starts.resize(atoms.size() + 1);
    inCell.clear();
    translated.clear();
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        const BooleanAtom& atom = atoms[a];
        Start& start = starts[a];
        // Entries survive from an earlier build, and the masks are only ever added to below, so
        // they have to start from zero.
        start.ionicMask = 0;
        start.covalentMask = 0;
        start.inCellIonic = static_cast<std::uint32_t>(inCell.size());
        for (const std::uint16_t j : atom.ionicBonds) {
            inCell.push_back(j);
            start.ionicMask |= indexBit(j);
        }
        start.inCellCovalent = static_cast<std::uint32_t>(inCell.size());
        for (const std::uint16_t j : atom.covalentBonds) {
            inCell.push_back(j);
            start.covalentMask |= indexBit(j);
        }
        start.translatedIonic = static_cast<std::uint32_t>(translated.size());
        for (const TranslatedAtomIndex& partner : atom.translatedIonicBonds) {
            translated.push_back(partner);
            // In-cell and translated partners share one mask per bond kind, so a set bit does not
            // tell which of the two lists holds the partner.
            start.ionicMask |= indexBit(partner.index);
        }
        start.translatedCovalent = static_cast<std::uint32_t>(translated.size());
        for (const TranslatedAtomIndex& partner : atom.translatedCovalentBonds) {
            translated.push_back(partner);
            start.covalentMask |= indexBit(partner.index);
        }
    }
    // The closing entry needs only the two ionic starts, because they end the last atom's covalent
    // lists; its other fields are not read.
    Start& end = starts.back();
    end.inCellIonic = static_cast<std::uint32_t>(inCell.size());
    end.translatedIonic = static_cast<std::uint32_t>(translated.size());
}

// The source itself is not connected: its bonds are found from the partners' side, which relies on
// each bond being stored at both of its atoms.
void BooleanAtomicGraphCreator::setSourceAtom(std::uint16_t sourceIndex, std::span<const TranslatedAtomIndex> partners,
                                              std::span<const BooleanAtom> atoms, const PartnerLists* partnerLists) {
    // Checked before the records are reset, so a throw here leaves the previous graph's records in
    // place.
    validateCopyCount(typeid(*this), "setSourceAtom", sourceIndex, partners.size() + 1);
    recordCount = 0;
    appendRecord(TranslatedAtomIndex(sourceIndex, LatticeTranslation()), false, atoms);
    for (const TranslatedAtomIndex& partner : partners) appendRecord(partner, true, atoms);
    // Starts at 1 to skip the source, and only after all records exist, since connectNode looks
    // just at records already appended.
    for (std::size_t p = 1; p < recordCount; ++p) connectNode(static_cast<std::uint16_t>(p), atoms, partnerLists);
}

// The partners were connected before this record existed, so it has to look for its bonds itself.
// That single visit also finds a bond to the first source, and each bond stands once on either
// side.
void BooleanAtomicGraphCreator::addAdditionalSourceAtom(const TranslatedAtomIndex& key,
                                                        std::span<const BooleanAtom> atoms,
                                                        const PartnerLists* partnerLists) {
    const std::uint16_t index = getAdditionalSourceAtomIndex(key);
    // A smaller index means the key is already a source; otherwise the index equals the record
    // count, which is the place appendRecord fills next.
    if (index < recordCount) return;
    validateCopyCount(typeid(*this), "addAdditionalSourceAtom", key.index, recordCount + 1);
    appendRecord(key, false, atoms);
    connectNode(index, atoms, partnerLists);
}

std::uint16_t BooleanAtomicGraphCreator::getAdditionalSourceAtomIndex(const TranslatedAtomIndex& key) const {
    for (std::size_t k = 0; k < recordCount; ++k) {
        // The key includes the translation, so the same atom in another cell counts as a different
        // source.
        if (records[k].key != key) continue;
        if (records[k].nonSource) {
            throw System::ExceptionServices::ArgumentOutOfRangeException(
                typeid(*this), "getAdditionalSourceAtomIndex",
                "Argument index has already been registered for non-source.");
        }
        return static_cast<std::uint16_t>(k);
    }
    return static_cast<std::uint16_t>(std::min<std::size_t>(recordCount, maximumCopyCount));
}

BooleanAtomicGraph BooleanAtomicGraphCreator::createGraph() const {
    BooleanAtomicGraph graph;
    createGraph(graph);
    return graph;
}

void BooleanAtomicGraphCreator::createGraph(BooleanAtomicGraph& graph) const {
    std::vector<BooleanAtomicGraph::Node>& nodes = graph.refillNodes(recordCount);
    for (std::size_t k = 0; k < recordCount; ++k) {
        const Record& record = records[k];
        nodes[k].ion = record.ion;
        // Assigning into the existing lists reuses their storage when the same graph object is
        // filled again and again.
        nodes[k].covalentNeighbours.assign(record.covalentNeighbours.begin(), record.covalentNeighbours.end());
        nodes[k].ionicNeighbours.assign(record.ionicNeighbours.begin(), record.ionicNeighbours.end());
    }
    graph.sortNodes();
    for (int k = 0; k < extraSortLimit; ++k) {
        // Usable as a stopping test because sortNodes has already renumbered the lists the
        // comparison reads. If the limit is reached first, the last order is kept; equal records
        // still give an equal graph.
        if (std::is_sorted(graph.getNodes().begin(), graph.getNodes().end())) break;
        graph.sortNodes();
    }
    // Has to come last, since the key depends on the final order and refillNodes set the hash to
    // 0.
    graph.updateKey();
}

// The length before each list makes the sequence unambiguous, so equal numbers mean equal records.
// Records and neighbours are not sorted, so the same arrangement met in another order gives
// different numbers.
void BooleanAtomicGraphCreator::writeRecords(std::vector<std::uint16_t>& numbers) const {
    std::size_t size = 1;
    for (std::size_t k = 0; k < recordCount; ++k) {
        // The 4 covers atomic number, oxidation state and the two list lengths. Two records joined
        // by one ionic bond, found once, take 1 + 2 * (4 + 1) = 11 numbers. The size must match
        // the writes below exactly, as they go through a bare pointer.
        size += 4 + records[k].covalentNeighbours.size() + records[k].ionicNeighbours.size();
    }
    numbers.resize(size);
    std::uint16_t* out = numbers.data();
    *out++ = static_cast<std::uint16_t>(recordCount);
    for (std::size_t k = 0; k < recordCount; ++k) {
        const Record& record = records[k];
        *out++ = static_cast<std::uint16_t>(record.ion.getAtomicNumber().getValue());
        *out++ = static_cast<std::uint16_t>(record.ion.getOxidationState().getValue());
        *out++ = static_cast<std::uint16_t>(record.covalentNeighbours.size());
        for (const std::uint16_t neighbour : record.covalentNeighbours) *out++ = neighbour;
        *out++ = static_cast<std::uint16_t>(record.ionicNeighbours.size());
        for (const std::uint16_t neighbour : record.ionicNeighbours) *out++ = neighbour;
    }
}

void BooleanAtomicGraphCreator::appendRecord(const TranslatedAtomIndex& key, bool nonSource,
                                             std::span<const BooleanAtom> atoms) {
    // The vector only grows; a new graph resets the count alone, so records left from a larger
    // graph are reused and must have every field overwritten.
    if (recordCount == records.size()) records.emplace_back();
    Record& record = records[recordCount++];
    record.covalentNeighbours.clear();
    record.ionicNeighbours.clear();
    record.key = key;
    record.nonSource = nonSource;
    // A periodic image has the ion of its home-cell atom, so the translation plays no part here.
    record.ion = atoms[key.index].ion;
}

// The returned spans point into this creator's working lists and hold only until the next call
// overwrites them.
PartnerLists::Partners BooleanAtomicGraphCreator::collectPartners(const BooleanAtom& atom) {
    PartnerLists::Partners partners;
    const auto collect = [](auto& list, const auto& set, std::uint64_t& mask) {
        list.clear();
        for (const auto& partner : set) {
            list.push_back(partner);
            if constexpr (std::is_same_v<std::decay_t<decltype(partner)>, std::uint16_t>) {
                mask |= PartnerLists::indexBit(partner);
            } else {
                mask |= PartnerLists::indexBit(partner.index);
            }
        }
        return std::span(list.data(), list.size());
    };
    partners.inCellIonic = collect(inCellIonicPartners, atom.ionicBonds, partners.ionicMask);
    partners.inCellCovalent = collect(inCellCovalentPartners, atom.covalentBonds, partners.covalentMask);
    // Passes the same ionic mask as the in-cell call, so the bits of both lists add up.
    partners.translatedIonic = collect(translatedIonicPartners, atom.translatedIonicBonds, partners.ionicMask);
    partners.translatedCovalent =
        collect(translatedCovalentPartners, atom.translatedCovalentBonds, partners.covalentMask);
    return partners;
}

// Tests every other record against this atom's partners and adds an edge for each bond found.
// Without prebuilt lists it collects the partners first; the prebuilt ones must match the current
// sets, because long lists are looked up in the sets themselves.
void BooleanAtomicGraphCreator::connectNode(std::uint16_t recordIndex, std::span<const BooleanAtom> atoms,
                                            const PartnerLists* partnerLists) {
    const TranslatedAtomIndex key = records[recordIndex].key;
    // A record whose index has no bit in a kind's mask is no partner of that kind, and most records are none.
    const PartnerLists::Partners partners =
        partnerLists != nullptr ? partnerLists->get(key.index) : collectPartners(atoms[key.index]);
    // Long lists are asked through the atom's own sets, so that a build stays quadratic in its records.
    const BooleanAtom& atom = atoms[key.index];
    const auto holds = [](const auto& list, const auto& set, const auto& partner) {
        if (list.size() > longPartnerList) return set.contains(partner);
        if constexpr (std::is_same_v<std::decay_t<decltype(partner)>, TranslatedAtomIndex>) {
            // An index and a translation fill eight bytes, compared as one word.
            static_assert(sizeof(TranslatedAtomIndex) == sizeof(std::uint64_t));
            std::uint64_t wanted;
            std::memcpy(&wanted, &partner, sizeof(wanted));
            for (const TranslatedAtomIndex& entry : list) {
                std::uint64_t word;
                std::memcpy(&word, &entry, sizeof(word));
                if (word == wanted) return true;
            }
            return false;
        } else {
            return std::find(list.begin(), list.end(), partner) != list.end();
        }
    };
    for (std::size_t k = 0; k < recordCount; ++k) {
        const std::uint64_t recordBit = PartnerLists::indexBit(records[k].key.index);
        // A set bit is only a hint, as indices 3 and 67 both map to bit 3; a clear bit rules the
        // record out. The lookup in holds decides.
        const bool maybeIonic = (partners.ionicMask & recordBit) != 0;
        const bool maybeCovalent = (partners.covalentMask & recordBit) != 0;
        // Only the record itself is skipped; another record with the same atom index in a
        // different cell is still tested.
        if ((!maybeIonic && !maybeCovalent) || k == recordIndex) continue;
        const auto other = static_cast<std::uint16_t>(k);
        // Partner sets count translations from the atom's own cell, records from the first
        // source's cell. For a node at (1, 0, 0) and a record at (0, 0, 0) the partner lies at
        // (-1, 0, 0); if both are at (1, 0, 0) the difference is zero and the in-cell sets apply.
        const TranslatedAtomIndex partner(records[k].key.index, records[k].key.translation - key.translation);
        if (!partner.translation.isZero()) {
            // The two kinds are tested independently, so a pair present in both sets gets both
            // edges.
            if (maybeIonic && holds(partners.translatedIonic, atom.translatedIonicBonds, partner)) {
                addIonicEdge(recordIndex, other);
            }
            if (maybeCovalent && holds(partners.translatedCovalent, atom.translatedCovalentBonds, partner)) {
                addCovalentEdge(recordIndex, other);
            }
        } else {
            if (maybeIonic && holds(partners.inCellIonic, atom.ionicBonds, partner.index)) {
                addIonicEdge(recordIndex, other);
            }
            if (maybeCovalent && holds(partners.inCellCovalent, atom.covalentBonds, partner.index)) {
                addCovalentEdge(recordIndex, other);
            }
        }
    }
}

// Does not look for duplicates: partners 1 and 2 visited from both ends leave 2, 2 in the list of
// record 1 and 1, 1 in that of record 2. These repeats enter the graph's key, so dropping them
// would change it.
void BooleanAtomicGraphCreator::addCovalentEdge(std::uint16_t first, std::uint16_t second) {
    records[first].covalentNeighbours.push_back(second);
    records[second].covalentNeighbours.push_back(first);
}

void BooleanAtomicGraphCreator::addIonicEdge(std::uint16_t first, std::uint16_t second) {
    records[first].ionicNeighbours.push_back(second);
    records[second].ionicNeighbours.push_back(first);
}

// Collisions cost only time, since the map compares the whole vectors before it accepts an entry.
std::size_t RecordVerdicts::Hash::operator()(const std::vector<std::uint16_t>& numbers) const noexcept {
    // Four numbers per step; the last step takes the rest, padded with zeros (the length is hashed too).
    std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ numbers.size();
    const std::size_t count = numbers.size();
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        std::uint64_t chunk;
        std::memcpy(&chunk, numbers.data() + k, sizeof(chunk));
        hash = (hash ^ chunk) * 0xff51afd7ed558ccdULL;
        // Multiplication carries information only towards the higher bits; this folds the upper
        // half back into the lower.
        hash ^= hash >> 32;
    }
    // With 11 numbers the loop stops at 8 and three remain. Without the length in the seed, {1}
    // and {1, 0} would hash alike, as both pad to the same chunk.
    if (k < count) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, numbers.data() + k, (count - k) * sizeof(std::uint16_t));
        hash = (hash ^ chunk) * 0xff51afd7ed558ccdULL;
        hash ^= hash >> 32;
    }
    return static_cast<std::size_t>(hash);
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints
