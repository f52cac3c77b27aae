// Crystallographic atom with its sorted coordination environment and fingerprint texts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "RoviVuzarod/Crystallography/CrystallographicAtom.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

class VoronoiAtom;

class OptimalAtom : public RoviVuzarod::Crystallography::CrystallographicAtom {
public:
    using Ion = RoviVuzarod::Generic::IonicAtomicNumber;
    // Linked centre, bridging atom.
    using VertexSharing = std::pair<Ion, Ion>;
    // Linked centre, then the two bridging atoms, the smaller first.
    struct EdgeSharing {
        Ion centre;
        Ion firstBridge;
        Ion secondBridge;
        friend bool operator==(const EdgeSharing&, const EdgeSharing&) = default;
        friend auto operator<=>(const EdgeSharing&, const EdgeSharing&) = default;
    };
    // Linked centre, then the bridging atoms in ion order.
    struct FaceSharing {
        Ion centre;
        std::vector<Ion> bridges;
        friend bool operator==(const FaceSharing&, const FaceSharing&) = default;
        friend auto operator<=>(const FaceSharing&, const FaceSharing&) = default;
    };

    // Ion and position of the Voronoi atom; no symmetry texts, empty environment.
    explicit OptimalAtom(const VoronoiAtom& atom);
    // The given ion and position; no symmetry texts, empty environment.
    OptimalAtom(const Ion& ion, const Vector& position);
    OptimalAtom(const OptimalAtom&) = default;
    OptimalAtom(OptimalAtom&&) noexcept = default;
    OptimalAtom& operator=(const OptimalAtom&) = default;
    OptimalAtom& operator=(OptimalAtom&&) noexcept = default;
    ~OptimalAtom() override = default;

    // Each call inserts one entry and keeps its list sorted.
    void addCoordination(const Ion& ion);
    void addVertexSharing(const Ion& centre, const Ion& bridge);
    void addEdgeSharing(const Ion& centre, const Ion& firstBridge, const Ion& secondBridge);
    void addFaceSharing(const Ion& centre, std::vector<Ion> bridges);

    const std::vector<Ion>& getCoordinations() const { return coordinations; }
    const std::vector<VertexSharing>& getVertexSharings() const { return vertexSharings; }
    const std::vector<EdgeSharing>& getEdgeSharings() const { return edgeSharings; }
    const std::vector<FaceSharing>& getFaceSharings() const { return faceSharings; }

    // Five lines: site symmetry and the sizes of the four lists. Throws without site symmetry.
    std::string getFingerprint() const;
    // Five lines: site symmetry and the entries of the four lists. Throws without site symmetry.
    std::string getDetailedFingerprint() const;

    static bool isEqualEdgeSharings(const std::vector<EdgeSharing>& left, const std::vector<EdgeSharing>& right);
    static bool isEqualFaceSharings(const std::vector<FaceSharing>& left, const std::vector<FaceSharing>& right);

private:
    std::vector<Ion> coordinations;
    std::vector<VertexSharing> vertexSharings;
    std::vector<EdgeSharing> edgeSharings;
    std::vector<FaceSharing> faceSharings;
};

// Same site: equal crystallographic atoms; a site with two different environments throws.
bool operator==(const OptimalAtom& left, const OptimalAtom& right);

// Atom order: the crystallographic order, then fewer coordinations, vertex, edge and face sharings.
bool isBefore(const OptimalAtom& left, const OptimalAtom& right);

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
