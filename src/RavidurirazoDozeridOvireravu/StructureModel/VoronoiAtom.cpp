// Atom of the Voronoi model.
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiAtom.hpp"

#include <typeinfo>

#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalAtom.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

// The neighbour sets are filled from outside through the mutable getters. Nothing ties them to the
// ion or the position, so a change of either leaves the old neighbours in place until
// clearNeighbours is called.
VoronoiAtom::VoronoiAtom(const RoviVuzarod::Generic::IonicAtomicNumber& ion) : ion(ion) {}

VoronoiAtom::VoronoiAtom(const RoviVuzarod::Generic::IonicAtomicNumber& ion, const Vector& position)
    : ion(ion), position(position) {}

VoronoiAtom::VoronoiAtom(const OptimalAtom& atom) : ion(atom.getIon()), position(atom.getPosition()) {}

void VoronoiAtom::setSiteOccupancy(double value) {
    // A value that is not a number is refused too: it would pass every later comparison as full.
    if (!(value <= 1.0)) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "setSiteOccupancy",
                                                                     "Argument value is more than one.");
    }
    // Reached only after the test above, so a refused value leaves the previous occupancy
    // unchanged.
    siteOccupancy = value;
}

// Flattens the four sets into one list of a single type by giving the in-cell indices a zero
// translation. Within each group the order is that of an unordered set, so a caller that needs a
// repeatable order must sort the result.
std::vector<TranslatedAtomIndex> VoronoiAtom::getNeighbours() const {
    std::vector<TranslatedAtomIndex> neighbours;
    neighbours.reserve(likeChargedNeighbours.size() + oppositelyChargedNeighbours.size() +
                       translatedLikeChargedNeighbours.size() + translatedOppositelyChargedNeighbours.size());
    for (const std::uint16_t index : likeChargedNeighbours) {
        neighbours.emplace_back(index, LatticeTranslation());
    }
    for (const std::uint16_t index : oppositelyChargedNeighbours) {
        neighbours.emplace_back(index, LatticeTranslation());
    }
    neighbours.insert(neighbours.end(), translatedLikeChargedNeighbours.begin(), translatedLikeChargedNeighbours.end());
    neighbours.insert(neighbours.end(), translatedOppositelyChargedNeighbours.begin(),
                      translatedOppositelyChargedNeighbours.end());
    return neighbours;
}

void VoronoiAtom::clearNeighbours() {
    likeChargedNeighbours.clear();
    oppositelyChargedNeighbours.clear();
    translatedLikeChargedNeighbours.clear();
    translatedOppositelyChargedNeighbours.clear();
}

bool areOppositelyCharged(const RoviVuzarod::Generic::IonicAtomicNumber& first,
                          const RoviVuzarod::Generic::IonicAtomicNumber& second) {
    const int a = first.getOxidationState().getValue();
    const int b = second.getOxidationState().getValue();
    // Zero belongs to neither sign: +2 and -2 give true, while +2 and 0, or 0 and 0, give false. A
    // caller that negates the result therefore counts a neutral ion as like-charged.
    return (a < 0 && b > 0) || (a > 0 && b < 0);
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
