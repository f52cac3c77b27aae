// Ordered map from chemical species to unsigned 16-bit counts (Fe_2_O_3), with its hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <numeric>
#include <string>
#include <typeinfo>

#include "RoviVuzarod/Generic/ChemicalSystem.hpp"
#include "System/Fnv1aHash.hpp"
#include "RoviVuzarod/Generic/Internal/SpeciesKey.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace RoviVuzarod::Generic {

template <typename T>
class ChemicalComposition {
public:
    static constexpr std::uint64_t maximumCount = 65535;
    using const_iterator = typename std::map<T, std::uint16_t>::const_iterator;

    ChemicalComposition() = default;
    ChemicalComposition(const ChemicalComposition&) = default;
    ChemicalComposition(ChemicalComposition&&) noexcept = default;
    ChemicalComposition& operator=(const ChemicalComposition&) = default;
    ChemicalComposition& operator=(ChemicalComposition&&) noexcept = default;
    virtual ~ChemicalComposition() = default;

    // Adds the count to the key's entry (created when absent, also with count 0).
    // A negative count or a resulting count above 65535 throws ArgumentOutOfRangeException.
    void add(const T& key, long long count) {
        if (count < 0) {
            throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "add",
                                                                         "Argument value is less than zero.");
        }
        const auto found = counts.find(key);
        const std::uint64_t present = found == counts.end() ? 0 : found->second;
        if (static_cast<std::uint64_t>(count) > maximumCount - present) {
            throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "add",
                                                                         "Argument value is too large.");
        }
        const auto total = static_cast<std::uint16_t>(present + static_cast<std::uint64_t>(count));
        if (found == counts.end()) {
            counts.emplace(key, total);
        } else {
            found->second = total;
        }
    }

    // Count of a key, 0 when absent.
    std::uint16_t getCount(const T& key) const {
        const auto found = counts.find(key);
        return found == counts.end() ? 0 : found->second;
    }
    std::size_t size() const { return counts.size(); }
    bool empty() const { return counts.empty(); }
    const_iterator begin() const { return counts.begin(); }
    const_iterator end() const { return counts.end(); }

    // Sum of all counts; a sum above 65535 throws InvalidOperationException.
    std::uint16_t getNumberOfAtoms() const {
        const std::uint64_t total = getTotalCount();
        if (total > maximumCount) {
            throw System::ExceptionServices::InvalidOperationException(typeid(*this), "getNumberOfAtoms",
                                                                       "Number of atoms is too large.");
        }
        return static_cast<std::uint16_t>(total);
    }

    // Equal when every key has the same count on both sides, a missing key counting 0.
    bool operator==(const ChemicalComposition& other) const {
        auto a = counts.begin();
        auto b = other.counts.begin();
        while (true) {
            while (a != counts.end() && a->second == 0) ++a;
            while (b != other.counts.end() && b->second == 0) ++b;
            if (a == counts.end() || b == other.counts.end()) {
                return a == counts.end() && b == other.counts.end();
            }
            if (a->first < b->first || b->first < a->first || a->second != b->second) return false;
            ++a;
            ++b;
        }
    }

    // By total count, then by the (key, count) pairs in key order; a prefix is the lesser.
    bool operator<(const ChemicalComposition& other) const {
        const std::uint64_t total = getTotalCount();
        const std::uint64_t otherTotal = other.getTotalCount();
        if (total != otherTotal) return total < otherTotal;
        auto a = counts.begin();
        auto b = other.counts.begin();
        for (; a != counts.end() && b != other.counts.end(); ++a, ++b) {
            if (a->first < b->first) return true;
            if (b->first < a->first) return false;
            if (a->second != b->second) return a->second < b->second;
        }
        return a == counts.end() && b != other.counts.end();
    }

    // Counts divided by their greatest common divisor; an empty composition and one whose
    // counts are all zero throw InvalidOperationException.
    ChemicalComposition getReducedChemicalComposition() const {
        std::uint16_t divisor = 0;
        for (const auto& [key, count] : counts) {
            divisor = std::gcd(divisor, count);
        }
        if (divisor == 0) {
            throw System::ExceptionServices::InvalidOperationException(typeid(*this), "getReducedChemicalComposition",
                                                                       "This is invalid.");
        }
        ChemicalComposition reduced(*this);
        for (auto& entry : reduced.counts) {
            entry.second = static_cast<std::uint16_t>(entry.second / divisor);
        }
        return reduced;
    }

    // "<species>_<count>" pairs in key order joined by "_"; an empty composition throws.
    std::string toString() const {
        if (counts.empty()) {
            throw System::ExceptionServices::InvalidOperationException(typeid(*this), "toString", "This is invalid.");
        }
        std::string text;
        for (const auto& [key, count] : counts) {
            if (!text.empty()) text += '_';
            text += Internal::getSpeciesText(key);
            text += '_';
            text += std::to_string(count);
        }
        return text;
    }

    // The sum of the counts: the atoms of a cell of this composition.
    std::uint64_t getTotalCount() const {
        std::uint64_t total = 0;
        for (const auto& entry : counts) total += entry.second;
        return total;
    }

    // Every key, zero counts included.
    ChemicalSystem<T> toChemicalSystem() const {
        ChemicalSystem<T> system;
        for (const auto& entry : counts) system.insert(entry.first);
        return system;
    }

private:

    std::map<T, std::uint16_t> counts;
};

// Hash of composition-keyed tables: FNV-1a of "<atomic number>_<charge>_<count>_" per entry in
// key order ("26_3_2_8_-2_3_"); entries of count 0 are left out, as equality ignores them.
template <typename T>
struct ChemicalCompositionHash {
    std::uint64_t operator()(const ChemicalComposition<T>& composition) const requires Internal::IonicSpecies<T> {
        System::Fnv1aHash hash;
        for (const auto& [key, count] : composition) {
            if (count == 0) continue;
            const auto& ion = Internal::getSpeciesIon(key);
            hash.appendDecimal(ion.getAtomicNumber().getValue());
            hash.append("_");
            hash.appendDecimal(ion.getOxidationState().getValue());
            hash.append("_");
            hash.appendDecimal(count);
            hash.append("_");
        }
        return hash.getValue();
    }
};

}  // namespace RoviVuzarod::Generic
