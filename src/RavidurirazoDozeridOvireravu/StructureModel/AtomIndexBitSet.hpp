// Set of atom indices held as one bit per index: the compact form of the in-cell repulsion sets.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace RavidurirazoDozeridOvireravu::StructureModel {

// Membership of unsigned 16-bit indices. A set of n atoms' indices takes n/8 bytes at most, so every
// in-cell pair of a structure fits in N²/8 bytes. Clearing keeps the storage; iteration is ascending.
class AtomIndexBitSet {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::uint16_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::uint16_t*;
        using reference = std::uint16_t;

        const_iterator() = default;
        std::uint16_t operator*() const noexcept { return static_cast<std::uint16_t>(position); }
        const_iterator& operator++() noexcept {
            position = set->findFrom(position + 1);
            return *this;
        }
        const_iterator operator++(int) noexcept {
            const_iterator previous = *this;
            ++*this;
            return previous;
        }
        friend bool operator==(const const_iterator& l, const const_iterator& r) noexcept {
            return l.position == r.position;
        }

    private:
        friend class AtomIndexBitSet;
        const_iterator(const AtomIndexBitSet* set, std::size_t position) noexcept : set(set), position(position) {}

        const AtomIndexBitSet* set = nullptr;
        std::size_t position = 0;
    };
    using value_type = std::uint16_t;

    AtomIndexBitSet() = default;
    AtomIndexBitSet(std::initializer_list<std::uint16_t> indices) {
        for (const std::uint16_t index : indices) insert(index);
    }

    bool contains(std::uint16_t index) const noexcept {
        const std::size_t word = index >> 6;
        return word < words.size() && ((words[word] >> (index & 63u)) & 1u) != 0;
    }
    // Adds the index; grows the storage to hold it when needed.
    void insert(std::uint16_t index) {
        const std::size_t word = index >> 6;
        if (word >= words.size()) words.resize(word + 1, 0);
        const std::uint64_t bit = std::uint64_t{1} << (index & 63u);
        count += (words[word] & bit) == 0;
        words[word] |= bit;
    }
    // Empties the set; the storage stays for the next filling.
    void clear() noexcept {
        for (std::uint64_t& word : words) word = 0;
        count = 0;
    }
    bool empty() const noexcept { return count == 0; }
    std::size_t size() const noexcept { return count; }

    const_iterator begin() const noexcept { return const_iterator(this, findFrom(0)); }
    const_iterator end() const noexcept { return const_iterator(this, endPosition()); }

    // Same members, whatever the storage.
    friend bool operator==(const AtomIndexBitSet& l, const AtomIndexBitSet& r) noexcept {
        if (l.count != r.count) return false;
        const std::size_t shared = l.words.size() < r.words.size() ? l.words.size() : r.words.size();
        for (std::size_t k = 0; k < shared; ++k) {
            if (l.words[k] != r.words[k]) return false;
        }
        return true;  // equal counts: the longer one holds no more bits past the shared words
    }

private:
    std::size_t endPosition() const noexcept { return words.size() * 64; }
    // The first member at or after the position, or the end position.
    std::size_t findFrom(std::size_t position) const noexcept {
        std::size_t word = position >> 6;
        if (word >= words.size()) return endPosition();
        std::uint64_t bits = words[word] & (~std::uint64_t{0} << (position & 63u));
        while (bits == 0) {
            if (++word == words.size()) return endPosition();
            bits = words[word];
        }
        return word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
    }

    std::vector<std::uint64_t> words;
    std::size_t count = 0;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
