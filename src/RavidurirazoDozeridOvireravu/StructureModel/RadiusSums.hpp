// Sums of the radii of two atoms of one kind (Boolean or algebraic), the scales of every pair distance check.
#pragma once

namespace RavidurirazoDozeridOvireravu::StructureModel {

template <typename Atom>
double sumOfCovalentMinima(const Atom& a, const Atom& b) noexcept {
    return a.covalentRadius.getMinimum() + b.covalentRadius.getMinimum();
}
template <typename Atom>
double sumOfCovalentMaxima(const Atom& a, const Atom& b) noexcept {
    return a.covalentRadius.getMaximum() + b.covalentRadius.getMaximum();
}
template <typename Atom>
double sumOfIonicMinima(const Atom& a, const Atom& b) noexcept {
    return a.ionicRadius.getMinimum() + b.ionicRadius.getMinimum();
}
template <typename Atom>
double sumOfIonicMaxima(const Atom& a, const Atom& b) noexcept {
    return a.ionicRadius.getMaximum() + b.ionicRadius.getMaximum();
}
template <typename Atom>
double sumOfRepulsionRadii(const Atom& a, const Atom& b) noexcept {
    return a.ionicRepulsionRadius.get() + b.ionicRepulsionRadius.get();
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
