// Ordered set of chemical species without counts (Fe_O).
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <typeinfo>

#include "RoviVuzarod/Generic/Internal/SpeciesKey.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace RoviVuzarod::Generic {

template <typename T>
class ChemicalSystem {
public:
    using const_iterator = typename std::set<T>::const_iterator;

    ChemicalSystem() = default;
    ChemicalSystem(const ChemicalSystem&) = default;
    ChemicalSystem(ChemicalSystem&&) noexcept = default;
    ChemicalSystem& operator=(const ChemicalSystem&) = default;
    ChemicalSystem& operator=(ChemicalSystem&&) noexcept = default;
    virtual ~ChemicalSystem() = default;

    // A key already present is not inserted again; true when it was inserted.
    bool insert(const T& key) { return keys.insert(key).second; }
    bool contains(const T& key) const { return keys.contains(key); }
    std::size_t size() const { return keys.size(); }
    bool empty() const { return keys.empty(); }
    const_iterator begin() const { return keys.begin(); }
    const_iterator end() const { return keys.end(); }

    // Species texts in key order joined by "_"; an empty system throws InvalidOperationException.
    std::string toString() const {
        if (keys.empty()) {
            throw System::ExceptionServices::InvalidOperationException(typeid(*this), "toString", "This is invalid.");
        }
        std::string text;
        for (const auto& key : keys) {
            if (!text.empty()) text += '_';
            text += Internal::getSpeciesText(key);
        }
        return text;
    }

    bool operator==(const ChemicalSystem& other) const { return keys == other.keys; }
    bool operator<(const ChemicalSystem& other) const { return keys < other.keys; }

private:
    std::set<T> keys;
};

}  // namespace RoviVuzarod::Generic
