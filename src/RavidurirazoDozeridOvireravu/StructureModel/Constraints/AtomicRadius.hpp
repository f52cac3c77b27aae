// Covalent, ionic and ionic-repulsion radii of a requested species, in bohr.
#pragma once

#include <typeinfo>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints {

struct covalent_radius_tag {};
struct ionic_radius_tag {};
struct ionic_repulsion_radius_tag {};

// A radius range from a minimum to a maximum (covalent and ionic radii).
template <typename Tag>
class AtomicRadius {
public:
    AtomicRadius() = default;
    // Throws ArgumentOutOfRangeException on a negative value or a maximum below the minimum.
    AtomicRadius(double minimum, double maximum) {
        if (minimum < 0.0) fail("Minimum value is negative.");
        if (maximum < 0.0) fail("Maximum value is negative.");
        if (minimum > maximum) fail("Maximum value is less than minimum value.");
        minimumRadius = minimum;
        maximumRadius = maximum;
    }
    AtomicRadius(const AtomicRadius&) = default;
    AtomicRadius& operator=(const AtomicRadius&) = default;
    virtual ~AtomicRadius() = default;

    double getMinimum() const noexcept { return minimumRadius; }
    double getMaximum() const noexcept { return maximumRadius; }

private:
    [[noreturn]] void fail(const char* message) const {
        throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "constructor", message);
    }

    double minimumRadius = 0.0;
    double maximumRadius = 0.0;
};

// The one repulsion radius: half the closest allowed distance of two like-charged ions.
template <>
class AtomicRadius<ionic_repulsion_radius_tag> {
public:
    AtomicRadius() = default;
    explicit AtomicRadius(double value) { set(value); }
    AtomicRadius(const AtomicRadius&) = default;
    AtomicRadius& operator=(const AtomicRadius&) = default;
    virtual ~AtomicRadius() = default;

    // Throws ArgumentOutOfRangeException on a negative value and keeps the old one.
    void set(double value) {
        if (value < 0.0) {
            throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "set",
                                                                         "Minimum value is negative.");
        }
        radius = value;
    }
    double get() const noexcept { return radius; }

private:
    double radius = 0.0;
};

using CovalentRadius = AtomicRadius<covalent_radius_tag>;
using IonicRadius = AtomicRadius<ionic_radius_tag>;
using IonicRepulsionRadius = AtomicRadius<ionic_repulsion_radius_tag>;

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints
