// Voronoi model of a crystal: the full cell content of a CIF, its pruning, neighbours and polyhedra linkings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/VoronoiAtomManager.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/VoronoiCandidateSearch.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/VoronoiPerpendicularBisector.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/LatticeTranslation.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/PolyhedraLinkingKey.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiAtom.hpp"
#include "RoviVuzarod/Crystallography/CrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicInformation.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

class OptimalCrystalStructure;

// The candidate lists are computed once per atom list, cell and bonding radius and kept until one of
// them changes (a change made through getAtoms() or getUnitCell() is noticed too). Because of that
// cache, one object must not be used by two threads at once, even through const members.
class VoronoiCrystalStructure : public Internal::VoronoiAtomManager,
                                public RoviVuzarod::Crystallography::CrystalStructure<VoronoiAtom> {
public:
    using Bisector = Internal::VoronoiPerpendicularBisector;
    using PolyhedraLinkingMap =
        std::unordered_map<PolyhedraLinkingKey, std::vector<TranslatedAtomIndex>, PolyhedraLinkingKeyHash>;

    // 3.0 angstrom in bohr.
    static constexpr double defaultMaximumBondingRadius = 5.66917837387731;
    static constexpr double defaultChemicalBondExtensionRatio = 0.1;
    static constexpr double defaultChemicalBondBoundaryRatio = 1.5;
    // Atom indices are unsigned 16-bit.
    static constexpr std::size_t maximumAtomCount = 65535;

    // Identity cell, no atoms, default radius and ratios.
    VoronoiCrystalStructure() = default;
    // Every symmetry image of every site, wrapped into the cell, images of one element within the
    // operation's distance tolerance dropped. Throws ArgumentOutOfRangeException without operations,
    // for an occupancy above 1 and for more than 65535 atoms.
    explicit VoronoiCrystalStructure(const RoviVuzarod::Crystallography::CrystallographicInformation& information);
    // The same cell and one atom per optimal atom, in order, with its ion and position; occupancy 1,
    // no neighbours, default radius and ratios. Throws ArgumentOutOfRangeException for more than 65535 atoms.
    explicit VoronoiCrystalStructure(const OptimalCrystalStructure& structure);
    VoronoiCrystalStructure(const VoronoiCrystalStructure&) = default;
    VoronoiCrystalStructure(VoronoiCrystalStructure&&) noexcept = default;
    VoronoiCrystalStructure& operator=(const VoronoiCrystalStructure&) = default;
    VoronoiCrystalStructure& operator=(VoronoiCrystalStructure&&) noexcept = default;
    ~VoronoiCrystalStructure() override = default;

    double getMaximumBondingRadius() const { return maximumBondingRadius; }
    // 0 or more.
    void setMaximumBondingRadius(double value);
    double getChemicalBondExtensionRatio() const { return chemicalBondExtensionRatio; }
    // 0 or more.
    void setChemicalBondExtensionRatio(double value);
    double getChemicalBondBoundaryRatio() const { return chemicalBondBoundaryRatio; }
    // More than 1.
    void setChemicalBondBoundaryRatio(double value);

    // Candidate search. Each throws ArgumentOutOfRangeException for an index outside the atom list or
    // more than 65535 atoms, and InvalidOperationException when a translation box is unbounded:
    // a component beyond +-16383, more than 10^6 translations, or more candidates expected than
    // 10^4 per atom or 5*10^7 in all (a degenerate or tiny cell).
    // The box around atom i, u outermost, w innermost, (0, 0, 0) included.
    std::vector<LatticeTranslation> getLatticeTranslations(std::uint16_t atomIndex) const;
    // Atoms j != i of the home cell closer than 2R, in index order.
    std::vector<std::uint16_t> getNeighbourIndices(std::uint16_t atomIndex) const;
    // Images in other cells closer than 2R, in box order, then index.
    std::vector<TranslatedAtomIndex> getTranslatedNeighbours(std::uint16_t atomIndex) const;

    // Whether any atom has a candidate closer than the distance (bohr).
    bool hasInfeasibleInteratomicDistance(double distance) const;
    // Removes every atom with a candidate closer than the distance; true when any was removed.
    bool removeAtomsWithinDistance(double distance);
    // Removes every atom of occupancy below 0.999 with such a candidate closer than the distance.
    bool removePartiallyOccupiedAtomsWithinDistance(double distance);

    // Neighbour identification: all, like-charged only, oppositely charged only.
    void identifyNeighbours();
    void identifyLikeChargedNeighbours();
    void identifyOppositelyChargedNeighbours();

    // One bisector per candidate of atom i: in-cell ones first, then translated ones.
    std::vector<Bisector> createPerpendicularBisectors(std::uint16_t atomIndex) const;
    // The bisectors whose extended point lies on the atom's side of (or on) every other plane.
    std::vector<Bisector> selectVoronoiFaces(const std::vector<Bisector>& bisectors) const;
    // Sorts the faces by distance and keeps those before the first jump by the boundary ratio or more.
    void cutAtDistanceGap(std::vector<Bisector>& faces) const;

    // Every pair of centres sharing bridging atoms in the current neighbour sets.
    std::vector<PolyhedraLinking> getPolyhedraLinkings() const;
    // Links each in-cell neighbour of the bridging atom with each of its neighbours in other cells.
    // Throws InvalidOperationException when a translated neighbour carries (0, 0, 0).
    void addPolyhedraLinkings(std::uint16_t bridgingAtom, const std::vector<std::uint16_t>& inCellNeighbours,
                              const std::vector<TranslatedAtomIndex>& translatedNeighbours,
                              PolyhedraLinkingMap& linkings) const;

private:
    enum class NeighbourKind { all, likeCharged, oppositelyCharged };

    void identify(NeighbourKind kind, const char* methodName);
    // Brings the candidate lists up to date; throws for the failures listed above.
    const Internal::VoronoiCandidateSearch& updateCandidates(const char* methodName) const;
    void checkAtomIndex(std::uint16_t atomIndex, const char* methodName) const;
    void checkAtomCount(const char* methodName) const;
    void throwUnboundedBox(const char* methodName, std::size_t atomIndex, const Internal::TranslationBox& box) const;
    // Removes the atoms with a candidate closer than the distance (only partially occupied atoms and
    // candidates when asked); true when any was removed.
    bool removeCloseAtoms(double distance, bool partiallyOccupiedOnly, const char* methodName);
    // Whether atom i has a candidate closer than the distance; only partially occupied ones when asked.
    bool hasCloseCandidate(const Internal::VoronoiCandidateSearch& search, std::size_t atomIndex,
                           double squaredDistance, bool partiallyOccupiedOnly) const;
    std::vector<Bisector> createPerpendicularBisectors(const Internal::VoronoiCandidateSearch& search,
                                                       std::uint16_t atomIndex) const;

    double maximumBondingRadius = defaultMaximumBondingRadius;
    double chemicalBondExtensionRatio = defaultChemicalBondExtensionRatio;
    double chemicalBondBoundaryRatio = defaultChemicalBondBoundaryRatio;
    mutable Internal::VoronoiCandidateSearch candidates;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
