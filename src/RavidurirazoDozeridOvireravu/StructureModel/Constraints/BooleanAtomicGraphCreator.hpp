// Builds the bond graph of one centre with its partners, or of two centres with their bridging atoms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/BooleanAtomicGraph.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints {

// Every atom's bonded partners of a structure as flat lists, each set in its iteration order, with a mask of
// the partners' indices modulo 64 per bond kind. Built once for many graphs while the sets stay unchanged.
class PartnerLists {
public:
    struct Partners {
        std::span<const std::uint16_t> inCellIonic;
        std::span<const std::uint16_t> inCellCovalent;
        std::span<const TranslatedAtomIndex> translatedIonic;
        std::span<const TranslatedAtomIndex> translatedCovalent;
        std::uint64_t ionicMask = 0;
        std::uint64_t covalentMask = 0;
    };

    static constexpr std::uint64_t indexBit(std::uint16_t index) noexcept { return std::uint64_t{1} << (index & 63u); }

    // Takes the partners of every atom as they are now.
    void build(std::span<const BooleanAtom> atoms);
    Partners get(std::uint16_t atomIndex) const noexcept;

private:
    // Per atom the start of its lists; one more entry ends the last atom's.
    struct Start {
        std::uint32_t inCellIonic = 0;
        std::uint32_t inCellCovalent = 0;
        std::uint32_t translatedIonic = 0;
        std::uint32_t translatedCovalent = 0;
        std::uint64_t ionicMask = 0;
        std::uint64_t covalentMask = 0;
    };
    std::vector<Start> starts;
    std::vector<std::uint16_t> inCell;
    std::vector<TranslatedAtomIndex> translated;
};

inline PartnerLists::Partners PartnerLists::get(std::uint16_t atomIndex) const noexcept {
    const Start& start = starts[atomIndex];
    const Start& next = starts[atomIndex + 1];
    const std::uint16_t* inCellData = inCell.data();
    const TranslatedAtomIndex* translatedData = translated.data();
    return Partners{{inCellData + start.inCellIonic, inCellData + start.inCellCovalent},
                    {inCellData + start.inCellCovalent, inCellData + next.inCellIonic},
                    {translatedData + start.translatedIonic, translatedData + start.translatedCovalent},
                    {translatedData + start.translatedCovalent, translatedData + next.translatedIonic},
                    start.ionicMask,
                    start.covalentMask};
}

// Records are keyed by atom index and translation relative to the first source's cell. Bonds are read from
// the structure's partner sets; repulsions are no edges. A bond between two partners is found from both of
// them and so stands twice in each one's list; a bond to a source stands once on each side.
// Call setSourceAtom, optionally addAdditionalSourceAtom, then createGraph. Partner lists built from the same
// atoms, when given, stand in for their partner sets and give the same graph.
class BooleanAtomicGraphCreator {
public:
    BooleanAtomicGraphCreator() = default;
    BooleanAtomicGraphCreator(const BooleanAtomicGraphCreator&) = default;
    BooleanAtomicGraphCreator(BooleanAtomicGraphCreator&&) noexcept = default;
    BooleanAtomicGraphCreator& operator=(const BooleanAtomicGraphCreator&) = default;
    BooleanAtomicGraphCreator& operator=(BooleanAtomicGraphCreator&&) noexcept = default;
    virtual ~BooleanAtomicGraphCreator() = default;

    // Starts a new graph: atom sourceIndex in the home cell, then the partners (relative to that cell) in
    // list order, each partner connected to every other record.
    void setSourceAtom(std::uint16_t sourceIndex, std::span<const TranslatedAtomIndex> partners,
                       std::span<const BooleanAtom> atoms, const PartnerLists* partnerLists = nullptr);
    // Adds a second source unless the key is already a source. Throws ArgumentOutOfRangeException when the
    // key is one of the partners.
    void addAdditionalSourceAtom(const TranslatedAtomIndex& key, std::span<const BooleanAtom> atoms,
                                 const PartnerLists* partnerLists = nullptr);
    // Record index of a source with that key, or the record count when there is none. Throws
    // ArgumentOutOfRangeException when the key is a partner.
    std::uint16_t getAdditionalSourceAtomIndex(const TranslatedAtomIndex& key) const;
    // The graph of the records, sorted (at most 11 sorts) and hashed.
    BooleanAtomicGraph createGraph() const;
    // The same into the given graph, reusing its node storage.
    void createGraph(BooleanAtomicGraph& graph) const;
    // The records as numbers: the count, then per record its atomic number, oxidation state and its covalent
    // and ionic lists (each after its length) as they stand. The graph that createGraph builds is a function
    // of them.
    void writeRecords(std::vector<std::uint16_t>& numbers) const;

private:
    struct Record {
        TranslatedAtomIndex key;
        bool nonSource = false;
        RoviVuzarod::Generic::IonicAtomicNumber ion;
        std::vector<std::uint16_t> covalentNeighbours;
        std::vector<std::uint16_t> ionicNeighbours;
    };

    void appendRecord(const TranslatedAtomIndex& key, bool nonSource, std::span<const BooleanAtom> atoms);
    void connectNode(std::uint16_t recordIndex, std::span<const BooleanAtom> atoms, const PartnerLists* partnerLists);
    // The partners of an atom, listed into the working lists below.
    PartnerLists::Partners collectPartners(const BooleanAtom& atom);
    void addCovalentEdge(std::uint16_t first, std::uint16_t second);
    void addIonicEdge(std::uint16_t first, std::uint16_t second);

    // Records in use; those behind them keep their lists' storage for the next graph.
    std::size_t recordCount = 0;
    std::vector<Record> records;
    // Working lists of connectNode: one atom's partners in its cell and in other cells.
    std::vector<std::uint16_t> inCellIonicPartners;
    std::vector<std::uint16_t> inCellCovalentPartners;
    std::vector<TranslatedAtomIndex> translatedIonicPartners;
    std::vector<TranslatedAtomIndex> translatedCovalentPartners;
};

// Verdicts of one structure keyed by the creator's records (writeRecords), so that a repeated arrangement
// is answered without building and hashing its graph. Its records' graph has the same verdict in the
// structure's record, which never changes a verdict once given.
class RecordVerdicts {
public:
    std::optional<bool> find(const std::vector<std::uint16_t>& records) const {
        const auto found = verdicts.find(records);
        if (found == verdicts.end()) return std::nullopt;
        return found->second;
    }
    void insert(const std::vector<std::uint16_t>& records, bool verdict) { verdicts.emplace(records, verdict); }

private:
    struct Hash {
        std::size_t operator()(const std::vector<std::uint16_t>& numbers) const noexcept;
    };
    std::unordered_map<std::vector<std::uint16_t>, bool, Hash> verdicts;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints
