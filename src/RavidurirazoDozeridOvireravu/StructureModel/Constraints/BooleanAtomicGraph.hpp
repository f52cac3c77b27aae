// Bond graph of one coordination or polyhedra linking in sorted node order, with the hash of its key text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints {

// Nodes are ions with the indices of their covalent and ionic neighbours in this graph. The key text runs
// over the nodes in order: "IAN:<ion>__CBI:<i>-<j>-...__IBI:<k>-...", with no separator between nodes;
// only its 64-bit FNV-1a hash is kept. The order is not a complete canonical form: equal-looking nodes
// that tie can leave two labellings of one topology with different keys (a cache miss, never a false hit).
class BooleanAtomicGraph {
public:
    struct Node {
        RoviVuzarod::Generic::IonicAtomicNumber ion;
        std::vector<std::uint16_t> covalentNeighbours;
        std::vector<std::uint16_t> ionicNeighbours;

        friend bool operator==(const Node&, const Node&) = default;
        // Atomic number, oxidation state, then the covalent and the ionic list lexicographically.
        friend bool operator<(const Node& left, const Node& right);
    };

    BooleanAtomicGraph() = default;
    // Takes the nodes as they are; the hash stays 0 until updateKey.
    explicit BooleanAtomicGraph(std::vector<Node> nodes) : nodes(std::move(nodes)) {}
    BooleanAtomicGraph(const BooleanAtomicGraph&) = default;
    BooleanAtomicGraph(BooleanAtomicGraph&&) noexcept = default;
    BooleanAtomicGraph& operator=(const BooleanAtomicGraph&) = default;
    BooleanAtomicGraph& operator=(BooleanAtomicGraph&&) noexcept = default;
    virtual ~BooleanAtomicGraph() = default;

    std::uint64_t getHash() const noexcept { return hash; }
    const std::vector<Node>& getNodes() const noexcept { return nodes; }
    // The given number of nodes to overwrite in place, keeping their lists' storage; the hash is 0 until
    // updateKey.
    std::vector<Node>& refillNodes(std::size_t count) {
        nodes.resize(count);
        hash = 0;
        return nodes;
    }

    // Reorders the nodes by node order (ties in no defined order), renumbers every neighbour index and
    // sorts each neighbour list ascending.
    void sortNodes();
    // Hashes the key text of the current nodes without building it.
    void updateKey();
    // The key text of the current nodes.
    std::string getKeyText() const;

    // Same nodes in the same order; the stored hash is not compared.
    friend bool operator==(const BooleanAtomicGraph& left, const BooleanAtomicGraph& right) {
        return left.nodes == right.nodes;
    }

private:
    template <typename Sink>
    void writeKey(Sink& sink) const;

    std::uint64_t hash = 0;
    std::vector<Node> nodes;
};

// Hash of graph sets: the stored hash of the key text.
struct BooleanAtomicGraphHash {
    std::size_t operator()(const BooleanAtomicGraph& graph) const noexcept {
        return static_cast<std::size_t>(graph.getHash());
    }
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints
