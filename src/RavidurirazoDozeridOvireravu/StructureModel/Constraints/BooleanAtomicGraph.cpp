// Node order, sorting and key of a Boolean atomic graph.
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/BooleanAtomicGraph.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "System/Fnv1aHash.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints {

namespace {

using RoviVuzarod::Generic::IonicAtomicNumber;
using System::Fnv1aHash;

// Feeds the key into a hash.
struct HashSink {
    Fnv1aHash& hash;
    void append(std::string_view text) { hash.append(text); }
    void appendIndex(std::uint16_t index) { hash.appendDecimal(index); }
    void appendIon(const IonicAtomicNumber& ion) { ion.appendTo(hash); }
};

// Writes the key into a text.
struct TextSink {
    std::string& text;
    void append(std::string_view part) { text += part; }
    void appendIndex(std::uint16_t index) {
        // A 16-bit index has at most five digits, so to_chars cannot run out of room; it writes no
        // terminator, hence the append up to result.ptr.
        char buffer[8];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), index);
        text.append(buffer, result.ptr);
    }
    void appendIon(const IonicAtomicNumber& ion) { text += ion.toString(); }
};

}  // namespace

// Must stay a strict weak ordering, as std::sort relies on it. Since neighbour indices take part,
// renumbering the nodes can change how two of them compare.
bool operator<(const BooleanAtomicGraph::Node& left, const BooleanAtomicGraph::Node& right) {
    if (const auto c = left.ion <=> right.ion; c != 0) return c < 0;
    if (const auto c = left.covalentNeighbours <=> right.covalentNeighbours; c != 0) return c < 0;
    return left.ionicNeighbours < right.ionicNeighbours;
}

// One pass sorts by the neighbour indices as they were before it. The renumbering at the end may
// put nodes out of order again, so the result need not be sorted and a caller has to check and
// repeat.
void BooleanAtomicGraph::sortNodes() {
    // Per-thread scratch, so that sorting allocates nothing once the buffers have grown.
    thread_local std::vector<std::uint16_t> order;
    thread_local std::vector<std::uint16_t> newIndex;
    const std::size_t count = nodes.size();
    order.resize(count);
    for (std::size_t k = 0; k < count; ++k) order[k] = static_cast<std::uint16_t>(k);
    std::sort(order.begin(), order.end(),
              [this](std::uint16_t left, std::uint16_t right) { return nodes[left] < nodes[right]; });

    newIndex.resize(count);
    // Inverts the permutation: order {2, 0, 1} means that old node 2 comes first and gives
    // newIndex {1, 2, 0}, the new place of each old node.
    for (std::size_t k = 0; k < count; ++k) newIndex[order[k]] = static_cast<std::uint16_t>(k);

    // Moves every node to its new place along the cycles of the permutation; order becomes the
    // target of each place's current node.
    order.assign(newIndex.begin(), newIndex.end());
    for (std::size_t k = 0; k < count; ++k) {
        // Each swap puts one node in its final place, so the loop ends. Targets {1, 2, 0} become
        // {2, 1, 0} and then {0, 1, 2}.
        while (order[k] != k) {
            const std::uint16_t target = order[k];
            std::swap(nodes[k], nodes[target]);
            std::swap(order[k], order[target]);
        }
    }
    for (Node& node : nodes) {
        // Neighbour lists still hold old indices here, and newIndex is intact because the cycle
        // walk used up only its copy in order.
        for (std::uint16_t& neighbour : node.covalentNeighbours) neighbour = newIndex[neighbour];
        for (std::uint16_t& neighbour : node.ionicNeighbours) neighbour = newIndex[neighbour];
        std::sort(node.covalentNeighbours.begin(), node.covalentNeighbours.end());
        std::sort(node.ionicNeighbours.begin(), node.ionicNeighbours.end());
    }
}

// Shared by the hash and the text so that both run over the same parts in the same order; a change
// here changes every key.
template <typename Sink>
void BooleanAtomicGraph::writeKey(Sink& sink) const {
    for (const Node& node : nodes) {
        sink.append("IAN:");
        sink.appendIon(node.ion);
        sink.append("__CBI:");
        for (const std::uint16_t neighbour : node.covalentNeighbours) {
            sink.appendIndex(neighbour);
            // The dash after every index keeps lists apart: neighbours 1 and 2 give "1-2-",
            // neighbour 12 gives "12-".
            sink.append("-");
        }
        sink.append("__IBI:");
        for (const std::uint16_t neighbour : node.ionicNeighbours) {
            sink.appendIndex(neighbour);
            sink.append("-");
        }
    }
}

// Has to be called again after any change to the nodes, since sorting leaves the stored hash as it
// was.
void BooleanAtomicGraph::updateKey() {
    Fnv1aHash value;
    HashSink sink{value};
    writeKey(sink);
    hash = value.getValue();
}

std::string BooleanAtomicGraph::getKeyText() const {
    std::string text;
    TextSink sink{text};
    writeKey(sink);
    return text;
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints
