// Prediction model of a crystal: a periodic cell of Boolean atoms whose bonds the constraint chain keeps.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/CoordinationLinkingProfiler.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

class AlgebraicCrystalStructure;

// Belongs to one worker thread; its engine draws the perturbations and the pruning choices.
class BooleanCrystalStructure : public Internal::CoordinationLinkingProfiler {
public:
    // Identity cell, no atoms, the chain's defaults and cache copies, minimum packing fraction 0.2, the
    // engine seeded from the process-wide seed source.
    BooleanCrystalStructure();
    BooleanCrystalStructure(const BooleanCrystalStructure&) = default;
    BooleanCrystalStructure(BooleanCrystalStructure&&) noexcept = default;
    BooleanCrystalStructure& operator=(const BooleanCrystalStructure&) = default;
    BooleanCrystalStructure& operator=(BooleanCrystalStructure&&) noexcept = default;
    ~BooleanCrystalStructure() override = default;

    // Each also clears the constraints; more than 65536 atoms throw ArgumentOutOfRangeException.
    void setStructure(const RoviVuzarod::Crystallography::UnitCell& cell, std::vector<BooleanAtom>&& atoms) override;
    void setStructure(const RoviVuzarod::Crystallography::UnitCell& cell,
                      const std::vector<BooleanAtom>& atoms) override;
    void setEmptyStructure(const RoviVuzarod::Crystallography::UnitCell& cell) override;

    // Takes back a relaxed structure: its cell, and one atom per algebraic atom with its species and
    // constraint, no partners; pair lists, ratios, error rate and records stay. Throws
    // ArgumentOutOfRangeException, leaving the cell and no atoms, when the species or constraint list
    // length differs from the atom count.
    void import(const AlgebraicCrystalStructure& structure);
    // Optimal atoms with their coordinations and sharings; cell and atom order kept, no symmetry.
    OptimalCrystalStructure toOptimalCrystalStructure();
    // Random strain in [-0.1, 0.1) per component and moves of each atom shorter than 0.1 of its radius.
    void perturbStructure();
    // The same with strain in [-0.2, 0.2) and moves shorter than 0.2 of the radius.
    void perturbStructureStrongly();
    // Delaunay reduction of the cell with every atom wrapped into it; clears the constraints. Throws
    // InvalidOperationException for a cell volume not above zero or a packing fraction not above the minimum.
    void reduceStructure();
    // The final test: exact coordination numbers, every in-cell pair and constrained image pair within its
    // window or beyond its exclusion bound.
    bool isFeasible() const;

    // The pruning steps drawing from this structure's engine.
    using CoordinationCompositionProfiler::pruneInfeasibleCoordinations;
    using CoordinationLinkingProfiler::pruneInfeasiblePolyhedraLinkings;
    void pruneInfeasibleCoordinations() { pruneInfeasibleCoordinations(engine); }
    void pruneInfeasiblePolyhedraLinkings() { pruneInfeasiblePolyhedraLinkings(engine); }

    double getMinimumPackingFraction() const noexcept { return minimumPackingFraction; }
    std::mt19937& getEngine() noexcept { return engine; }

private:
    // Strain components of the given half width and moves up to the given fraction of each atom's radius.
    void perturb(double strainWidth, double displacementFraction);
    // 53 random bits from two engine outputs, in [0, 1).
    double nextUniform();

    double minimumPackingFraction = 0.2;
    std::mt19937 engine;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
