// Atom of the Voronoi model: ion, position, site occupancy and its neighbours by charge sign and cell.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

class OptimalAtom;

class VoronoiAtom {
public:
    using Vector = VovaRudeduz::LinearAlgebra::NumericalVector<double, 3>;
    using IndexSet = std::unordered_set<std::uint16_t>;
    using TranslatedIndexSet = std::unordered_set<TranslatedAtomIndex, TranslatedAtomIndexHash>;

    // Position (0, 0, 0), occupancy 1, no neighbours.
    explicit VoronoiAtom(const RoviVuzarod::Generic::IonicAtomicNumber& ion);
    // Occupancy 1, no neighbours.
    VoronoiAtom(const RoviVuzarod::Generic::IonicAtomicNumber& ion, const Vector& position);
    // Ion and position of the optimal atom; occupancy 1, no neighbours.
    explicit VoronoiAtom(const OptimalAtom& atom);
    VoronoiAtom(const VoronoiAtom&) = default;
    VoronoiAtom(VoronoiAtom&&) noexcept = default;
    VoronoiAtom& operator=(const VoronoiAtom&) = default;
    VoronoiAtom& operator=(VoronoiAtom&&) noexcept = default;
    virtual ~VoronoiAtom() = default;

    const RoviVuzarod::Generic::IonicAtomicNumber& getIon() const { return ion; }
    void setIon(const RoviVuzarod::Generic::IonicAtomicNumber& value) { ion = value; }
    const Vector& getPosition() const { return position; }
    void setPosition(const Vector& value) { position = value; }

    double getSiteOccupancy() const { return siteOccupancy; }
    // Throws ArgumentOutOfRangeException above 1; zero and below are accepted.
    void setSiteOccupancy(double value);

    const IndexSet& getLikeChargedNeighbours() const { return likeChargedNeighbours; }
    IndexSet& getLikeChargedNeighbours() { return likeChargedNeighbours; }
    const IndexSet& getOppositelyChargedNeighbours() const { return oppositelyChargedNeighbours; }
    IndexSet& getOppositelyChargedNeighbours() { return oppositelyChargedNeighbours; }
    const TranslatedIndexSet& getTranslatedLikeChargedNeighbours() const { return translatedLikeChargedNeighbours; }
    TranslatedIndexSet& getTranslatedLikeChargedNeighbours() { return translatedLikeChargedNeighbours; }
    const TranslatedIndexSet& getTranslatedOppositelyChargedNeighbours() const {
        return translatedOppositelyChargedNeighbours;
    }
    TranslatedIndexSet& getTranslatedOppositelyChargedNeighbours() { return translatedOppositelyChargedNeighbours; }

    // Like-charged in-cell, oppositely charged in-cell (both with translation (0, 0, 0)),
    // translated like-charged, translated oppositely charged.
    std::vector<TranslatedAtomIndex> getNeighbours() const;
    // Empties the four neighbour sets.
    void clearNeighbours();

private:
    RoviVuzarod::Generic::IonicAtomicNumber ion;
    Vector position;
    double siteOccupancy = 1.0;
    IndexSet likeChargedNeighbours;
    IndexSet oppositelyChargedNeighbours;
    TranslatedIndexSet translatedLikeChargedNeighbours;
    TranslatedIndexSet translatedOppositelyChargedNeighbours;
};

// True when one oxidation state is negative and the other positive.
bool areOppositelyCharged(const RoviVuzarod::Generic::IonicAtomicNumber& first,
                          const RoviVuzarod::Generic::IonicAtomicNumber& second);

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
