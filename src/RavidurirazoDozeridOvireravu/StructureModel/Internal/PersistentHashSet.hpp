// Hash set with shared immutable storage: a copy costs O(1), an insertion copies one path of a hash trie.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

// Hash must return a 64-bit value. Nodes are never changed once built, so copies share them, and a copy may
// be read by one thread while the set it was copied from is changed by another (each object itself is
// guarded like any value).
template <typename T, typename Hash, typename Equal = std::equal_to<T>>
class PersistentHashSet {
public:
    PersistentHashSet() noexcept = default;
    PersistentHashSet(const PersistentHashSet&) = default;
    PersistentHashSet(PersistentHashSet&&) noexcept = default;
    PersistentHashSet& operator=(const PersistentHashSet&) = default;
    PersistentHashSet& operator=(PersistentHashSet&&) noexcept = default;
    ~PersistentHashSet() = default;

    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    void clear() noexcept {
        root.reset();
        count = 0;
    }

    bool contains(const T& value) const {
        const std::uint64_t hash = Hash()(value);
        const Node* node = root.get();
        for (unsigned level = 0; node != nullptr; ++level) {
            if (node->isLeaf()) {
                if (node->hash != hash) return false;
                for (const T& stored : node->values) {
                    if (Equal()(stored, value)) return true;
                }
                return false;
            }
            const std::uint32_t bit = std::uint32_t{1} << chunk(hash, level);
            if ((node->bitmap & bit) == 0) return false;
            node = node->children[slotOf(node->bitmap, bit)].get();
        }
        return false;
    }

    // True when the value was not there yet.
    bool insert(const T& value) {
        const std::uint64_t hash = Hash()(value);
        bool added = false;
        NodePointer updated = insertInto(root, hash, value, 0, added);
        if (added) {
            root = std::move(updated);
            ++count;
        }
        return added;
    }

private:
    struct Node;
    using NodePointer = std::shared_ptr<const Node>;

    // A branch holds one child per set bit of its bitmap; a leaf holds the values of one full hash.
    struct Node {
        std::uint32_t bitmap = 0;
        std::vector<NodePointer> children;
        std::uint64_t hash = 0;
        std::vector<T> values;

        bool isLeaf() const noexcept { return !values.empty(); }
    };

    static constexpr unsigned bitsPerLevel = 5;

    static unsigned chunk(std::uint64_t hash, unsigned level) noexcept {
        return static_cast<unsigned>((hash >> (bitsPerLevel * level)) & 31u);
    }
    static std::size_t slotOf(std::uint32_t bitmap, std::uint32_t bit) noexcept {
        return static_cast<std::size_t>(std::popcount(bitmap & (bit - 1)));
    }

    static NodePointer makeLeaf(std::uint64_t hash, const T& value) {
        auto leaf = std::make_shared<Node>();
        leaf->hash = hash;
        leaf->values.push_back(value);
        return leaf;
    }

    // A branch holding two leaves of different hashes, nested as deep as their hashes agree.
    static NodePointer joinLeaves(NodePointer first, NodePointer second, unsigned level) {
        auto branch = std::make_shared<Node>();
        const unsigned firstChunk = chunk(first->hash, level);
        const unsigned secondChunk = chunk(second->hash, level);
        if (firstChunk == secondChunk) {
            branch->bitmap = std::uint32_t{1} << firstChunk;
            branch->children.push_back(joinLeaves(std::move(first), std::move(second), level + 1));
        } else {
            branch->bitmap = (std::uint32_t{1} << firstChunk) | (std::uint32_t{1} << secondChunk);
            if (firstChunk < secondChunk) {
                branch->children.push_back(std::move(first));
                branch->children.push_back(std::move(second));
            } else {
                branch->children.push_back(std::move(second));
                branch->children.push_back(std::move(first));
            }
        }
        return branch;
    }

    // The node with the value added; the node itself when the value is already there.
    static NodePointer insertInto(const NodePointer& node, std::uint64_t hash, const T& value, unsigned level,
                                  bool& added) {
        if (!node) {
            added = true;
            return makeLeaf(hash, value);
        }
        if (node->isLeaf()) {
            if (node->hash != hash) {
                added = true;
                return joinLeaves(node, makeLeaf(hash, value), level);
            }
            for (const T& stored : node->values) {
                if (Equal()(stored, value)) return node;
            }
            auto leaf = std::make_shared<Node>(*node);
            leaf->values.push_back(value);
            added = true;
            return leaf;
        }
        const std::uint32_t bit = std::uint32_t{1} << chunk(hash, level);
        const std::size_t slot = slotOf(node->bitmap, bit);
        if ((node->bitmap & bit) == 0) {
            added = true;
            auto branch = std::make_shared<Node>();
            branch->bitmap = node->bitmap | bit;
            branch->children.reserve(node->children.size() + 1);
            branch->children.insert(branch->children.end(), node->children.begin(),
                                    node->children.begin() + static_cast<std::ptrdiff_t>(slot));
            branch->children.push_back(makeLeaf(hash, value));
            branch->children.insert(branch->children.end(), node->children.begin() + static_cast<std::ptrdiff_t>(slot),
                                    node->children.end());
            return branch;
        }
        NodePointer child = insertInto(node->children[slot], hash, value, level + 1, added);
        if (!added) return node;
        auto branch = std::make_shared<Node>();
        branch->bitmap = node->bitmap;
        branch->children = node->children;
        branch->children[slot] = std::move(child);
        return branch;
    }

    NodePointer root;
    std::size_t count = 0;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
