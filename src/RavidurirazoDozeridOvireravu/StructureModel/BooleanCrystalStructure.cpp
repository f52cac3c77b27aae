// Boolean crystal: import of relaxed structures, conversion to the optimal model, perturbation, reduction and
// the final feasibility test.
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"

#include <cmath>
#include <numbers>
#include <utility>

#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicCrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupTypeSearcher.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/RandomSeedSource.hpp"
#include "System/UniformUnitDraw.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

using RoviVuzarod::Crystallography::UnitCell;

// Holds a crystal as atoms with partner sets, takes it in from other forms, converts it to the
// optimal form, and alters or tests it in between. Setting or importing atoms gives them no
// partners when they are built anew, so bonds have to be made again before conversion or testing
// says anything about them. Perturbation and reduction change the cell and the positions together,
// and all random draws come from the one engine seeded here. The feasibility test reads the
// partner sets and the constrained pair list as they stand, so both must match the current atoms.
BooleanCrystalStructure::BooleanCrystalStructure() : engine(System::RandomSeedSource::next()) {}

void BooleanCrystalStructure::setStructure(const UnitCell& cell, std::vector<BooleanAtom>&& atoms) {
    CoordinationLinkingProfiler::setStructure(cell, std::move(atoms));
    clearConstraints();
}

void BooleanCrystalStructure::setStructure(const UnitCell& cell, const std::vector<BooleanAtom>& atoms) {
    // A caller may pass this structure's own atom list; it then goes to the base overload as it
    // is, and no copies are built.
    if (&atoms == &this->atoms) {
        CoordinationLinkingProfiler::setStructure(cell, atoms);
        clearConstraints();
        return;
    }
    // Runs before anything is replaced, so a refusal here leaves the current structure as it was.
    checkAtomCount(atoms.size(), "setStructure");
    // The copies are built without partners rather than copied and cleared.
    std::vector<BooleanAtom> copies;
    copies.reserve(atoms.size());
    for (const BooleanAtom& atom : atoms) {
        // The braces fill the species by member order, so a reordering of BooleanAtomicSpecies
        // must be followed here.
        copies.emplace_back(BooleanAtomicSpecies{atom.ion, atom.coordinationNumberConstraint, atom.covalentRadius,
                                                 atom.ionicRadius, atom.ionicRepulsionRadius},
                            atom.position);
    }
    // The move is needed to pick the rvalue overload; a plain copies would bind to this same
    // overload and recurse without end.
    setStructure(cell, std::move(copies));
}

void BooleanCrystalStructure::setEmptyStructure(const UnitCell& cell) {
    CoordinationLinkingProfiler::setEmptyStructure(cell);
    clearConstraints();
}

void BooleanCrystalStructure::import(const AlgebraicCrystalStructure& structure) {
    unitCell.setLatticeMatrix(structure.getUnitCell().getLatticeMatrix());
    atoms.clear();
    const std::vector<AlgebraicAtom>& source = structure.getAtoms();
    // The loop below reads species and constraints by the atom's index without a bounds check, so
    // their lengths must agree first.
    if (!structure.hasOneEntryPerAtom()) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(
            typeid(*this), "import", "Argument objective crystal structure is invalid.");
    }
    checkAtomCount(source.size(), "import");
    atoms.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        // Position and radii come from the relaxed atom, ion and constraint from the parallel
        // lists; the new atom has no partners.
        atoms.emplace_back(structure.getSpecies()[i], structure.getCoordinationNumberConstraints()[i], source[i]);
    }
}

OptimalCrystalStructure BooleanCrystalStructure::toOptimalCrystalStructure() {
    std::vector<OptimalAtom> optimalAtoms;
    optimalAtoms.reserve(atoms.size());
    // All atoms are created before any linking is added, because a linking writes to two of them
    // by index.
    for (const BooleanAtom& atom : atoms) optimalAtoms.emplace_back(atom.ion, atom.position);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const BooleanAtom& atom = atoms[i];
        OptimalAtom& optimal = optimalAtoms[i];
        for (const std::uint16_t j : atom.covalentBonds) optimal.addCoordination(atoms[j].ion);
        for (const std::uint16_t j : atom.ionicBonds) optimal.addCoordination(atoms[j].ion);
        // Only the ion of a translated partner matters here, not its cell. An atom bonded to two
        // images of atom 3 adds that ion twice.
        for (const TranslatedAtomIndex& p : atom.translatedCovalentBonds) optimal.addCoordination(atoms[p.index].ion);
        for (const TranslatedAtomIndex& p : atom.translatedIonicBonds) optimal.addCoordination(atoms[p.index].ion);
    }

    // Constructed before the update and alive until the method returns, so it spans the whole loop
    // that reads the linkings.
    const LinkingsInUse inUse(*this);
    updatePolyhedraLinkings();
    std::vector<OptimalAtom::Ion> bridgeIons;
    for (const auto& [key, bridges] : getPolyhedraLinkings()) {
        const OptimalAtom::Ion& first = atoms[key.a].ion;
        const OptimalAtom::Ion& second = atoms[key.b].ion;
        // The number of bridging atoms decides the kind: one is a shared vertex, two a shared
        // edge, three or more a shared face. Each linking is recorded on both centres, each time
        // with the ion of the other one.
        switch (bridges.size()) {
            case 0:
                throw System::ExceptionServices::InvalidOperationException(
                    typeid(*this), "import", "The number of common bridging atoms is zero.");
            case 1: {
                const OptimalAtom::Ion& bridge = atoms[bridges[0].index].ion;
                optimalAtoms[key.a].addVertexSharing(second, bridge);
                optimalAtoms[key.b].addVertexSharing(first, bridge);
                break;
            }
            case 2: {
                const OptimalAtom::Ion& bridge0 = atoms[bridges[0].index].ion;
                const OptimalAtom::Ion& bridge1 = atoms[bridges[1].index].ion;
                optimalAtoms[key.a].addEdgeSharing(second, bridge0, bridge1);
                optimalAtoms[key.b].addEdgeSharing(first, bridge0, bridge1);
                break;
            }
            default:
                // The buffer is reused between linkings, so ions of the previous face must be
                // dropped first.
                bridgeIons.clear();
                for (const TranslatedAtomIndex& bridge : bridges) bridgeIons.push_back(atoms[bridge.index].ion);
                optimalAtoms[key.a].addFaceSharing(second, bridgeIons);
                optimalAtoms[key.b].addFaceSharing(first, bridgeIons);
                break;
        }
    }

    OptimalCrystalStructure structure;
    structure.setUnitCell(unitCell);
    structure.setAtoms(std::move(optimalAtoms));
    return structure;
}

double BooleanCrystalStructure::nextUniform() { return System::drawUniformUnit(engine); }

void BooleanCrystalStructure::perturb(double strainWidth, double displacementFraction) {
    double e[6];
    // Maps a draw u to the range from -strainWidth to strainWidth: with width 0.1, u = 0.75 gives
    // 0.05 and u = 0 gives -0.1.
    for (double& component : e) component = 2.0 * strainWidth * nextUniform() - strainWidth;
    UnitCell::Matrix strain;
    // Six draws fill a symmetric matrix, the off-diagonal ones being used twice.
    const double values[3][3] = {{e[0], e[1], e[2]}, {e[1], e[3], e[4]}, {e[2], e[4], e[5]}};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) strain(r, c) = values[r][c];
    }
    const UnitCell::Matrix& lattice = unitCell.getLatticeMatrix();
    // Lattice vectors are rows, so the strain multiplies from the right: with e[0] = 0.1 and the
    // rest zero, a = (4, 0, 0) becomes (4.4, 0, 0).
    unitCell.setLatticeMatrix(lattice + lattice * strain);
    for (BooleanAtom& atom : atoms) {
        // The shift scales with the atom's size: fraction 0.1, maximum radius 1.5 and a draw of
        // 0.5 give a length of 0.075.
        const double length = displacementFraction * atom.getMaximumRadius() * nextUniform();
        const double theta = std::numbers::pi * nextUniform();
        const double phi = 2.0 * std::numbers::pi * nextUniform();
        const UnitCell::Vector displacement{length * std::sin(theta) * std::cos(phi),
                                            length * std::sin(theta) * std::sin(phi), length * std::cos(theta)};
        const UnitCell::Vector moved = atom.position + displacement;
        // Positions take the same strain as the lattice, so apart from the displacement the
        // fractional coordinates stay put: x = 2 in a cell of length 4 becomes 2.2 in one of 4.4.
        // Without it atoms would slide relative to the cell.
        atom.position = moved + moved * strain;
    }
}

void BooleanCrystalStructure::perturbStructure() { perturb(0.1, 0.1); }

// Twice the strain width and twice the displacement fraction of perturbStructure.
void BooleanCrystalStructure::perturbStructureStrongly() { perturb(0.2, 0.2); }

void BooleanCrystalStructure::reduceStructure() {
    const double volume = unitCell.getVolume();
    // The negated comparison also refuses a NaN volume, which volume <= 0.0 would let through.
    if (!(volume > 0.0)) {
        throw System::ExceptionServices::InvalidOperationException(
            typeid(*this), "reduceStructure",
            "Unit cell cannot be reduced since volume of unit cell is not more than zero.");
    }
    double spheres = 0.0;
    for (const BooleanAtom& atom : atoms) spheres += atom.getMinimumSphereVolume();
    // Refuses a cell too empty for its atoms, measured by their minimum radii; equality is refused
    // too. Were the fraction 0.2, a volume of 100 would need spheres of more than 20.
    if (!(volume * minimumPackingFraction < spheres)) {
        throw System::ExceptionServices::InvalidOperationException(
            typeid(*this), "reduceStructure", "Unit cell cannot be reduced due to small packing fraction.");
    }
    const RoviVuzarod::Crystallography::Symmetry::SpaceGroupTypeSearcher searcher(1e-6);
    unitCell = searcher.getReducedUnitCell(unitCell);
    // Wrapping must follow the reduction, since it folds the atoms into the new cell. Translations
    // counted in the old lattice vectors would name other images now, so the constraints are
    // cleared last.
    RoviVuzarod::Crystallography::Internal::wrapAtomPositionsIntoCell(unitCell, atoms);
    clearConstraints();
}

bool BooleanCrystalStructure::isFeasible() const {
    for (const BooleanAtom& atom : atoms) {
        const std::int16_t covalent = atom.coordinationNumberConstraint.getCovalentCoordinationNumber();
        const std::int16_t ionic = atom.coordinationNumberConstraint.getIonicCoordinationNumber();
        // A value of -1 leaves the number free, while 0 demands no bond at all. In-cell and
        // translated partners count alike: a number of 4 is met by 3 + 1 but not by 3 + 0. The
        // match is exact, so surplus bonds fail as well.
        if (covalent != -1 &&
            atom.covalentBonds.size() + atom.translatedCovalentBonds.size() != static_cast<std::size_t>(covalent)) {
            return false;
        }
        if (ionic != -1 &&
            atom.ionicBonds.size() + atom.translatedIonicBonds.size() != static_cast<std::size_t>(ionic)) {
            return false;
        }
    }
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        const auto i = static_cast<std::uint16_t>(a);
        for (std::size_t b = a + 1; b < atoms.size(); ++b) {
            const auto j = static_cast<std::uint16_t>(b);
            // Every in-cell pair is tested, bonded or not, under the rule of the list that its
            // relation selects.
            if (!isPairFeasible(pairListOf(atoms[a], atoms[b], j), i, j)) return false;
        }
    }
    // Pairs across cells are tested only if they are in the constrained list. The list is chosen
    // with the translation included, because the same two atoms may be bonded in one cell and not
    // in another.
    for (const AtomPairTranslation& pair : constrainedPairs) {
        const PairList list = pairListOf(atoms[pair.i], atoms[pair.j], TranslatedAtomIndex(pair.j, pair.translation));
        if (!isPairFeasible(list, pair.i, pair.j, pair.translation)) return false;
    }
    return true;
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
