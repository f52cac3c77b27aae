// Random start structures.
#include "RavidurirazoDozeridOvireravu/Design/Generation/RandomStructureGenerator.hpp"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/RandomSeedSource.hpp"
#include "System/UniformUnitDraw.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Generation {

namespace {

using RoviVuzarod::Crystallography::UnitCell;

bool isFinite(const UnitCell::Matrix& matrix) {
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t m = 0; m < 3; ++m) {
            if (!std::isfinite(matrix(k, m))) return false;
        }
    }
    return true;
}

}  // namespace

// A unit draw of 0.25 over [1, 3) gives 1.5. Equal bounds give a constant but still advance the
// engine.
double RandomStructureGenerator::UniformRealRange::operator()(std::mt19937& engine) const {
    return lower + System::drawUniformUnit(engine) * (upper - lower);
}

RandomStructureGenerator::RandomStructureGenerator() : engine(System::RandomSeedSource::next()) {}

void RandomStructureGenerator::setGenerationParameters(const RandomStructureGenerationParameters& parameters) {
    generationParameters = parameters;
    // The length of a is 1 until generate scales the cell, so these bounds are ratios to a.
    lengthDistribution = UniformRealRange{1.0, parameters.getMaximumLatticeLengthRatio()};
    angleDistribution = UniformRealRange{parameters.getMinimumLatticeAngle(), parameters.getMaximumLatticeAngle()};
}

void RandomStructureGenerator::setComposition(const Composition& value) { composition = value; }

void RandomStructureGenerator::setTargetVolume(double volume) { targetVolume = volume; }

void RandomStructureGenerator::generate(StructureModel::BooleanCrystalStructure& structure) {
    // Separate statements fix the order of the draws; reordering them would give another structure
    // for the same engine state.
    const double lengthB = lengthDistribution(engine);
    const double lengthC = lengthDistribution(engine);
    const double alpha = angleDistribution(engine);
    const double beta = angleDistribution(engine);
    const double gamma = angleDistribution(engine);

    // The vector a lies along x and b in the xy plane; cy then follows from the angle alpha
    // between b and c.
    const double sinGamma = std::sin(gamma);
    const double cx = lengthC * std::cos(beta);
    const double cy = lengthC * (std::cos(alpha) - std::cos(beta) * std::cos(gamma)) / sinGamma;
    // Negative when the three angles cannot close a cell: length 1, alpha 120 and beta and gamma
    // 50 degrees give about -0.83. The root is then NaN, which is carried on to the feasibility
    // test instead of stopping here.
    const double radicand = lengthC * lengthC - cx * cx - cy * cy;
    const double cz = std::sqrt(radicand);
    const double unscaledVolume = lengthB * sinGamma * cz;
    // Volume grows with the cube of the edges, so a target eight times the unscaled volume gives a
    // scale of about 2.
    const double scale = std::pow(targetVolume / unscaledVolume, 0.333333333333333);

    UnitCell::Matrix lattice;
    // The rows are a, b and c, so the matrix is lower triangular.
    lattice(0, 0) = scale;
    lattice(1, 0) = lengthB * std::cos(gamma) * scale;
    lattice(1, 1) = lengthB * sinGamma * scale;
    lattice(2, 0) = cx * scale;
    lattice(2, 1) = cy * scale;
    lattice(2, 2) = cz * scale;
    const UnitCell cell(lattice);
    const double volume = cell.getVolume();
    const bool feasible = radicand >= 0.0 && unscaledVolume > 0.0 && std::isfinite(unscaledVolume) &&
                          isFinite(lattice) && volume > 0.0 && std::isfinite(volume);

    std::vector<StructureModel::BooleanAtom> atoms;
    for (const auto& [species, count] : composition) {
        // The coordinates are drawn even for an infeasible cell, so the engine ends at the same
        // point of its sequence whether or not this call throws.
        for (std::uint16_t n = 0; n < count; ++n) {
            UnitCell::Vector fractional;
            fractional[0] = fractionDistribution(engine);
            fractional[1] = fractionDistribution(engine);
            fractional[2] = fractionDistribution(engine);
            if (feasible) {
                atoms.emplace_back(species, cell.toCartesianPosition(fractional));
            }
        }
    }
    if (!feasible) {
        throw System::ExceptionServices::InvalidOperationException(typeid(*this), "generate",
                                                                   "Unit cell is infeasible.");
    }
    // The first write to the structure, placed after the throw so that a failure leaves it
    // untouched.
    structure.setStructure(cell, std::move(atoms));
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Generation
