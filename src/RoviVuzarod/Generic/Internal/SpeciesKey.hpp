// Key text and ion of the species types that key compositions and systems.
#pragma once

#include <concepts>
#include <string>

#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"

namespace RoviVuzarod::Generic::Internal {

// A species that carries an ion: an ion itself, or a record with an `ion` field or accessor.
template <typename T>
concept IonicSpecies = std::same_as<T, IonicAtomicNumber> || requires(const T& t) {
    { t.ion } -> std::convertible_to<const IonicAtomicNumber&>;
} || requires(const T& t) {
    { t.getIonicAtomicNumber() } -> std::convertible_to<const IonicAtomicNumber&>;
} || requires(const T& t) {
    { t.getIon() } -> std::convertible_to<const IonicAtomicNumber&>;
};

// A reference to the ion, or the accessor's own result (a copy when it returns one).
template <IonicSpecies T>
decltype(auto) getSpeciesIon(const T& species) {
    if constexpr (std::same_as<T, IonicAtomicNumber>) {
        return (species);
    } else if constexpr (requires { species.ion; }) {
        return (species.ion);
    } else if constexpr (requires { species.getIonicAtomicNumber(); }) {
        return species.getIonicAtomicNumber();
    } else {
        return species.getIon();
    }
}

// Symbol of an element, text of an ion, text of the ion of an ionic species, otherwise toString.
template <typename T>
std::string getSpeciesText(const T& species) {
    if constexpr (std::same_as<T, AtomicNumber>) {
        return species.toElementSymbol().toString();
    } else if constexpr (IonicSpecies<T>) {
        return getSpeciesIon(species).toString();
    } else {
        return std::string(species.toString());
    }
}

}  // namespace RoviVuzarod::Generic::Internal
