// Voronoi model of a crystal: the full cell content of a CIF, its pruning, neighbours and polyhedra linkings.
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>
#include <utility>

#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/PeriodicNeighbourSearch.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

using RoviVuzarod::Crystallography::UnitCell;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::InvalidOperationException;
using VovaRudeduz::LinearAlgebra::squaredNorm;
using Vector = VoronoiAtom::Vector;

namespace {

// An occupancy of at least this counts as full.
constexpr double fullOccupancy = 0.999;

// The earlier images that the duplicate test of the construction examines for an image: those with an
// image in another cell within the largest tolerance (a margin wider, against rounding), found by the
// periodic neighbour search; every earlier image when the cell cannot be searched.
class DuplicateCandidates {
public:
    using Matrix = RoviVuzarod::Crystallography::UnitCell::Matrix;

    // Prepares the search for all images at once. The translation box of each image is tested
    // before anything is binned, and a single box that is not valid switches the whole object to
    // the plain scan in any().
    DuplicateCandidates(const Matrix& lattice, const Matrix& inverseLattice, const std::vector<Vector>& positions,
                        double largestTolerance) {
        // The margin enters both as a factor and as an addend, so the cutoff stays positive even
        // for a tolerance of zero. A tolerance of 0.01 gives 0.01000000101.
        const double cutoff = largestTolerance * (1.0 + margin) + margin;
        cutoffSquared = cutoff * cutoff;
        Internal::TranslationBox::computeReach(inverseLattice, cutoff, 1.0, reach);
        for (std::size_t k = 0; k < 3; ++k) {
            reach[k] += margin;
        }
        search.setAtoms(lattice, inverseLattice, positions);
        searchable = !positions.empty();
        for (std::size_t image = 0; image < positions.size() && searchable; ++image) {
            searchable = search.computeBox(image, reach).status == Internal::TranslationBox::Status::valid;
        }
        if (searchable) {
            search.bin(reach);
        }
    }

    // Whether the test holds for an image of lower index than the given one.
    template <typename Test>
    bool any(std::size_t image, Test&& test) const {
        // Without a usable search all earlier images are tried in index order. This is slower but
        // gives the same answer, because the test itself decides and the candidates only limit
        // which images it sees.
        if (!searchable) {
            for (std::size_t earlier = 0; earlier < image; ++earlier) {
                if (test(earlier)) {
                    return true;
                }
            }
            return false;
        }
        bool found = false;
        search.query(image, search.computeBox(image, reach), reach, cutoffSquared,
                     [&](std::uint32_t earlier, const LatticeTranslation&, double) {
                         // Once one test has held, found keeps the remaining candidates from being
                         // tested. The image itself and later ones are passed over, so of several
                         // coinciding images the first in order is the one that stays.
                         found = found || (earlier < image && test(earlier));
                     });
        return found;
    }

private:
    // Serves as relative and absolute widening of the cutoff and as widening of the fractional
    // reach, so it must stay small against both lengths and fractional coordinates.
    static constexpr double margin = 1e-9;

    Internal::PeriodicNeighbourSearch search;
    double reach[3] = {0.0, 0.0, 0.0};
    double cutoffSquared = 0.0;
    bool searchable = false;
};

}  // namespace

// Works in two passes: the first expands the sites by the symmetry operations into wrapped images,
// the second keeps an image only if no earlier kept atom of the same element coincides with it.
// Both passes loop over sites outside and operations inside, and this shared order is what lets
// one running index address the image vectors. Besides the errors thrown here, a site occupancy
// above 1 makes setSiteOccupancy throw.
VoronoiCrystalStructure::VoronoiCrystalStructure(
    const RoviVuzarod::Crystallography::CrystallographicInformation& information) {
    unitCell = information.getUnitCell();
    const auto& operations = information.getSymmetryOperations();
    // This must come before operations.front() is read below, which needs at least one element.
    if (operations.empty()) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor",
                                          "Arugment crystallographic information has no symmetry operations.");
    }
    const UnitCell::Matrix& lattice = unitCell.getLatticeMatrix();
    Vector neighbourCells[27];
    std::size_t count = 0;
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            for (int k = -1; k <= 1; ++k) {
                Vector shift;
                for (std::size_t r = 0; r < 3; ++r) {
                    // The rows of the lattice matrix are the cell vectors, so the shift is i times
                    // row 0 plus j times row 1 plus k times row 2.
                    shift[r] = i * lattice(0, r) + j * lattice(1, r) + k * lattice(2, r);
                }
                // The slot of a translation is 9(i + 1) + 3(j + 1) + (k + 1): (0, 0, 0) lands in
                // 13 and (-1, 0, 1) in 5. The duplicate test decodes the slot in the same way, so
                // the nesting of these loops must not change alone.
                neighbourCells[count++] = shift;
            }
        }
    }
    const auto& sites = information.getAtomSites();
    // The tolerance of the first operation sets the fractional reach below; operations with a
    // larger one are handled by skipping that filter.
    const double tolerance = operations.front().getDistanceTolerance();

    // Every site under every operation, wrapped into the cell, in the order in which atoms are kept.
    std::vector<Vector> fractionals;
    std::vector<Vector> positions;
    double largestTolerance = 0.0;
    fractionals.reserve(sites.size() * operations.size());
    positions.reserve(sites.size() * operations.size());
    for (const auto& site : sites) {
        for (const auto& operation : operations) {
            Vector fractional = operation.apply(site.getPosition());
            for (std::size_t k = 0; k < 3; ++k) {
                // Subtracting the floor maps any finite coordinate into one cell: -0.25 becomes
                // 0.75 and 1.25 becomes 0.25.
                fractional[k] -= std::floor(fractional[k]);
                if (fractional[k] >= 1.0) {
                    // A tiny negative coordinate rounds to 1 after the shift.
                    fractional[k] = 0.0;
                }
            }
            fractionals.push_back(fractional);
            positions.push_back(unitCell.toCartesianPosition(fractional));
            // The search has one cutoff for all images, so it has to cover the most generous
            // operation. The duplicate test later applies the tolerance of the operation at hand.
            largestTolerance = std::max(largestTolerance, operation.getDistanceTolerance());
        }
    }
    const DuplicateCandidates candidates(lattice, unitCell.getInverseMatrix(), positions, largestTolerance);
    // Largest fractional difference along axis k of two points closer than the first tolerance; not finite
    // for a singular cell, when no difference is excluded.
    double reach[3];
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& inverse = unitCell.getInverseMatrix();
        // A fractional coordinate is the Cartesian row vector times column k of the inverse, so a
        // displacement of length d changes it by at most d times the length of that column. With a
        // rectangular cell edge of 10 the column length is 0.1, and a tolerance of 0.01 gives a
        // reach of 0.001.
        const double columnLength =
            std::sqrt(inverse(0, k) * inverse(0, k) + inverse(1, k) * inverse(1, k) + inverse(2, k) * inverse(2, k));
        // Wrapped coordinates differ by less than 1 and a shift adds at most 1, so the sum stays
        // below 2 and a reach of 2.0 excludes nothing.
        reach[k] = std::isfinite(tolerance * columnLength) ? tolerance * columnLength : 2.0;
    }

    // The kept atom of each image, or none for a duplicate.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> keptAs(positions.size(), none);
    std::size_t image = 0;
    for (std::size_t siteIndex = 0; siteIndex < sites.size(); ++siteIndex) {
        const auto& site = sites[siteIndex];
        const RoviVuzarod::Generic::IonicAtomicNumber ion(site.getAtomicNumber(), site.getFormalCharge());
        for (const auto& operation : operations) {
            const Vector& fractional = fractionals[image];
            const Vector& position = positions[image];

            // An earlier atom of the element whose image under a translation of -1, 0 or 1 cells lies
            // closer than the tolerance; the candidates only narrow down where to look.
            const double toleranceSquared = operation.getDistanceTolerance() * operation.getDistanceTolerance();
            // The reach was derived from the first tolerance. For an operation with a larger one
            // it would be too narrow and could hide real duplicates, so all 27 translations are
            // then tried.
            const bool exact = operation.getDistanceTolerance() <= tolerance;
            // A translation can only bring an image within the tolerance when every fractional
            // difference is within tolerance * c_k of it; the others are not tried.
            const double slack = 1e-9;
            const auto isDuplicateOf = [&](std::size_t earlier) {
                // A dropped image has no atom to compare with. Coincidence is measured against
                // kept atoms only, so a chain of near images does not carry a duplicate beyond the
                // tolerance of a kept one.
                if (keptAs[earlier] == none) {
                    return false;
                }
                const VoronoiAtom& existing = atoms[keptAs[earlier]];
                // Only the element is compared, not the charge. Two sites of one element with
                // different charges at the same place therefore leave one atom, with the ion and
                // occupancy of the earlier site.
                if (existing.getIon().getAtomicNumber() != ion.getAtomicNumber()) {
                    return false;
                }
                bool possible[3][3];
                for (std::size_t k = 0; k < 3; ++k) {
                    const double difference = fractional[k] - fractionals[earlier][k];
                    bool any = false;
                    for (int shift = -1; shift <= 1; ++shift) {
                        // Coordinates 0.0002 and 0.9998 differ by -0.9996. With a reach of 0.001
                        // only the shift +1 passes, since it leaves 0.0004, so of the three cells
                        // along this axis just one is measured.
                        possible[k][shift + 1] = !exact || std::fabs(difference + shift) <= reach[k] + slack;
                        any = any || possible[k][shift + 1];
                    }
                    // One axis without a possible shift is enough to rule the pair out, before any
                    // Cartesian distance is computed.
                    if (!any) {
                        return false;
                    }
                }
                const Vector difference = position - existing.getPosition();
                for (std::size_t cell = 0; cell < 27; ++cell) {
                    // Splits the slot back into its three shifts: cell 5 gives 0, 1 and 2, which
                    // stand for -1, 0 and +1. The comparison is strict, so a pair exactly at the
                    // tolerance stays two atoms.
                    if (possible[0][cell / 9] && possible[1][(cell / 3) % 3] && possible[2][cell % 3] &&
                        squaredNorm(difference + neighbourCells[cell]) < toleranceSquared) {
                        return true;
                    }
                }
                return false;
            };
            // Images are decided strictly in order, because the test reads the keptAs entries of
            // the earlier ones.
            if (!candidates.any(image, isDuplicateOf)) {
                // Tested before the atom is added, so the list never grows past the limit.
                // Duplicates do not count towards it, only atoms that are kept.
                if (atoms.size() == maximumAtomCount) {
                    throw ArgumentOutOfRangeException(
                        typeid(*this), "constructor",
                        "The crystallographic information expands to more than 65535 atoms (atom 65536 comes from "
                        "site " +
                            std::to_string(siteIndex + 1) + " of " + std::to_string(sites.size()) + ").");
                }
                VoronoiAtom atom(ion);
                atom.setPosition(position);
                atom.setSiteOccupancy(site.getSiteOccupancy());
                // The size before push_back is the index that the new atom is about to get, so
                // this line has to come first.
                keptAs[image] = atoms.size();
                atoms.push_back(std::move(atom));
            }
            // Advances for duplicates as well; otherwise the index would fall out of step with the
            // positions computed in the first pass.
            ++image;
        }
    }
}

// Takes over the atoms one to one and in the same order, without a duplicate test, so an index
// means the same atom in both structures. The count is checked once at the end.
VoronoiCrystalStructure::VoronoiCrystalStructure(const OptimalCrystalStructure& structure) {
    unitCell = structure.getUnitCell();
    const auto& optimalAtoms = structure.getAtoms();
    atoms.reserve(optimalAtoms.size());
    for (const OptimalAtom& atom : optimalAtoms) {
        atoms.emplace_back(atom);
    }
    checkAtomCount("constructor");
}

void VoronoiCrystalStructure::setMaximumBondingRadius(double value) {
    // Written as a negated comparison so that a value that is not a number is refused as well.
    // Zero passes.
    if (!(value >= 0.0)) {
        throw ArgumentOutOfRangeException(typeid(*this), "setMaximumBondingRadius",
                                          "Argument value is less than zero.");
    }
    maximumBondingRadius = value;
}

// The ratio moves the test point of selectVoronoiFaces from the midpoint (0) towards the neighbour
// (1 reaches it). A larger ratio is stricter and leaves fewer faces.
void VoronoiCrystalStructure::setChemicalBondExtensionRatio(double value) {
    if (!(value >= 0.0)) {
        throw ArgumentOutOfRangeException(typeid(*this), "setChemicalBondExtensionRatio",
                                          "Argument value is less than zero.");
    }
    chemicalBondExtensionRatio = value;
}

// The ratio has to exceed one, because cutAtDistanceGap compares neighbouring distances with it:
// at exactly one, a second neighbour as far away as the first would already end the shell.
void VoronoiCrystalStructure::setChemicalBondBoundaryRatio(double value) {
    if (!(value > 1.0)) {
        throw ArgumentOutOfRangeException(typeid(*this), "setChemicalBondBoundaryRatio",
                                          "Argument value is not more than one.");
    }
    chemicalBondBoundaryRatio = value;
}

// Atom indices are held in 16 bits throughout the neighbour lists, and loops here cast their
// counter to that type. With more atoms the cast would wrap and index 65536 would turn into 0, so
// the searches call this before using any index.
void VoronoiCrystalStructure::checkAtomCount(const char* methodName) const {
    if (atoms.size() > maximumAtomCount) {
        throw ArgumentOutOfRangeException(
            typeid(*this), methodName,
            "The structure holds " + std::to_string(atoms.size()) + " atoms, more than 65535.");
    }
}

void VoronoiCrystalStructure::checkAtomIndex(std::uint16_t atomIndex, const char* methodName) const {
    checkAtomCount(methodName);
    if (atomIndex >= atoms.size()) {
        throw ArgumentOutOfRangeException(typeid(*this), methodName,
                                          "Argument atom index " + std::to_string(atomIndex) +
                                              " is not less than the number of atoms (" + std::to_string(atoms.size()) +
                                              ").");
    }
}

// Turns the status of a failed box into an exception that names the cause. For a valid box it
// returns normally, so callers test the status, or the result of the build, first.
void VoronoiCrystalStructure::throwUnboundedBox(const char* methodName, std::size_t atomIndex,
                                                const Internal::TranslationBox& box) const {
    const std::string atom = "The translation box of atom " + std::to_string(atomIndex);
    switch (box.status) {
        case Internal::TranslationBox::Status::notFinite:
            throw InvalidOperationException(typeid(*this), methodName,
                                            atom +
                                                " is not finite: the cell matrix is singular or a position or "
                                                "the bonding radius is not finite.");
        case Internal::TranslationBox::Status::componentOutOfRange:
            throw InvalidOperationException(typeid(*this), methodName,
                                            atom +
                                                " reaches beyond 16383 cells along an axis: the cell is degenerate "
                                                "or far too small for the bonding radius, or the atom lies far "
                                                "outside the cell.");
        case Internal::TranslationBox::Status::tooLarge:
            throw InvalidOperationException(
                typeid(*this), methodName,
                atom + " holds " + std::to_string(static_cast<unsigned long long>(box.size)) +
                    " translations, more than 1000000: the cell is degenerate or far too small for the bonding "
                    "radius.");
        case Internal::TranslationBox::Status::tooManyCandidates:
            throw InvalidOperationException(
                typeid(*this), methodName,
                "The neighbour search expects about " +
                    std::to_string(static_cast<unsigned long long>(box.candidatesPerAtom)) +
                    " candidates per atom for " + std::to_string(atoms.size()) +
                    " atoms, more than 10000 per atom or 50000000 in all: the cell is far too small for its "
                    "atoms and the bonding radius.");
        case Internal::TranslationBox::Status::valid:
            break;
    }
}

// Returns the stored candidate search, rebuilding it only when lattice, bonding radius or atoms no
// longer match. The setters need not invalidate anything for that reason. The reference points to
// a member that even const queries may rebuild, so it must not be held across a change of the
// structure followed by another query.
const Internal::VoronoiCandidateSearch& VoronoiCrystalStructure::updateCandidates(const char* methodName) const {
    checkAtomCount(methodName);
    const UnitCell::Matrix& lattice = unitCell.getLatticeMatrix();
    if (candidates.matches(lattice, maximumBondingRadius, atoms)) {
        return candidates;
    }
    std::vector<Vector> positions;
    positions.reserve(atoms.size());
    for (const VoronoiAtom& atom : atoms) {
        // Positions are stored in atom order, which lets the users of the search apply one index
        // to both its positions and the atoms.
        positions.push_back(atom.getPosition());
    }
    std::size_t failedAtom = 0;
    Internal::TranslationBox failedBox;
    if (!candidates.build(lattice, maximumBondingRadius, positions, failedAtom, failedBox)) {
        throwUnboundedBox(methodName, failedAtom, failedBox);
    }
    return candidates;
}

// Computes the box for this one atom directly and leaves the stored candidates alone, so an
// oversized box of another atom does not make the call fail.
std::vector<LatticeTranslation> VoronoiCrystalStructure::getLatticeTranslations(std::uint16_t atomIndex) const {
    checkAtomIndex(atomIndex, "getLatticeTranslations");
    const UnitCell::Matrix inverse = unitCell.getInverseMatrix();
    double reach[3];
    Internal::TranslationBox::computeReach(inverse, maximumBondingRadius, Internal::VoronoiCandidateSearch::reachFactor,
                                           reach);
    // Row vector times inverse matrix gives the fractional position. It is not wrapped here, so an
    // atom outside the cell gets a box shifted accordingly.
    const Vector fractional = atoms[atomIndex].getPosition() * inverse;
    const Internal::TranslationBox box = Internal::TranslationBox::compute(fractional, reach);
    if (box.status != Internal::TranslationBox::Status::valid) {
        throwUnboundedBox("getLatticeTranslations", atomIndex, box);
    }
    return box.listTranslations();
}

std::vector<std::uint16_t> VoronoiCrystalStructure::getNeighbourIndices(std::uint16_t atomIndex) const {
    checkAtomIndex(atomIndex, "getNeighbourIndices");
    const auto found = updateCandidates("getNeighbourIndices").getNeighbourIndices(atomIndex);
    // The copy gives the caller a list of its own, which stays usable after the stored candidates
    // are rebuilt.
    return std::vector<std::uint16_t>(found.begin(), found.end());
}

std::vector<TranslatedAtomIndex> VoronoiCrystalStructure::getTranslatedNeighbours(std::uint16_t atomIndex) const {
    checkAtomIndex(atomIndex, "getTranslatedNeighbours");
    const auto found = updateCandidates("getTranslatedNeighbours").getTranslatedNeighbours(atomIndex);
    return std::vector<TranslatedAtomIndex>(found.begin(), found.end());
}

// Tells whether some candidate partner, in the cell or in a translated image, lies strictly closer
// than the given distance. With partiallyOccupiedOnly the filter here covers the partner alone;
// the caller has to apply it to the atom itself. The search must belong to the current atoms,
// since its indices are used to read their occupancies.
bool VoronoiCrystalStructure::hasCloseCandidate(const Internal::VoronoiCandidateSearch& search, std::size_t atomIndex,
                                                double squaredDistance, bool partiallyOccupiedOnly) const {
    const std::vector<Vector>& positions = search.getPositions();
    const Vector& position = positions[atomIndex];
    for (const std::uint16_t j : search.getNeighbourIndices(atomIndex)) {
        if (partiallyOccupiedOnly && atoms[j].getSiteOccupancy() >= fullOccupancy) {
            continue;
        }
        if (squaredNorm(positions[j] - position) < squaredDistance) {
            return true;
        }
    }
    for (const TranslatedAtomIndex& partner : search.getTranslatedNeighbours(atomIndex)) {
        if (partiallyOccupiedOnly && atoms[partner.index].getSiteOccupancy() >= fullOccupancy) {
            continue;
        }
        // The offset runs from the atom to the translated image of the partner, so its squared
        // length is the squared distance between the two.
        const Vector offset = Internal::PeriodicNeighbourSearch::imageOffset(
            search.getLattice(), position, positions[partner.index], partner.translation);
        if (squaredNorm(offset) < squaredDistance) {
            return true;
        }
    }
    return false;
}

// Looks only at partners listed by the candidate search, which is built from the maximum bonding
// radius, and stops at the first close pair.
bool VoronoiCrystalStructure::hasInfeasibleInteratomicDistance(double distance) const {
    // Comes before the test of the distance, so a cell that cannot be searched is reported even
    // when the distance is zero or negative.
    const auto& search = updateCandidates("hasInfeasibleInteratomicDistance");
    if (!(distance > 0.0)) {
        return false;
    }
    const double squaredDistance = distance * distance;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (hasCloseCandidate(search, i, squaredDistance, false)) {
            return true;
        }
    }
    return false;
}

bool VoronoiCrystalStructure::removeAtomsWithinDistance(double distance) {
    return removeCloseAtoms(distance, false, "removeAtomsWithinDistance");
}

// Both atoms of a pair must be partially occupied. Two close atoms with occupancy 0.5 both go,
// while an atom with 0.5 next to a full one stays, as does the full one.
bool VoronoiCrystalStructure::removePartiallyOccupiedAtomsWithinDistance(double distance) {
    return removeCloseAtoms(distance, true, "removePartiallyOccupiedAtomsWithinDistance");
}

bool VoronoiCrystalStructure::removeCloseAtoms(double distance, bool partiallyOccupiedOnly, const char* methodName) {
    const auto& search = updateCandidates(methodName);
    // Zero, negative and not-a-number distances all become 0, and since no squared distance is
    // below that, nothing is removed.
    const double squaredDistance = distance > 0.0 ? distance * distance : 0.0;
    std::vector<VoronoiAtom> kept;
    kept.reserve(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const bool exempt = partiallyOccupiedOnly && !(atoms[i].getSiteOccupancy() < fullOccupancy);
        if (exempt || !hasCloseCandidate(search, i, squaredDistance, partiallyOccupiedOnly)) {
            // Kept atoms are built anew from ion and position, so they come back with occupancy 1
            // and no neighbours, even when nothing was removed. Old neighbour lists could not
            // survive a removal, as the indices behind a gap move up.
            kept.emplace_back(atoms[i].getIon(), atoms[i].getPosition());
        }
    }
    const bool removed = kept.size() != atoms.size();
    atoms = std::move(kept);
    if (removed) {
        candidates.invalidate();  // the candidates of the same positions stay valid
    }
    return removed;
}

std::vector<VoronoiCrystalStructure::Bisector> VoronoiCrystalStructure::createPerpendicularBisectors(
    std::uint16_t atomIndex) const {
    checkAtomIndex(atomIndex, "createPerpendicularBisectors");
    return createPerpendicularBisectors(updateCandidates("createPerpendicularBisectors"), atomIndex);
}

// Takes the search from the caller so that identify can run through all atoms without having the
// candidates compared again for each one. In-cell partners come first, then translated ones; this
// order later settles ties between equal distances.
std::vector<VoronoiCrystalStructure::Bisector> VoronoiCrystalStructure::createPerpendicularBisectors(
    const Internal::VoronoiCandidateSearch& search, std::uint16_t atomIndex) const {
    const std::vector<Vector>& positions = search.getPositions();
    const Vector& position = positions[atomIndex];
    const auto inCell = search.getNeighbourIndices(atomIndex);
    const auto translated = search.getTranslatedNeighbours(atomIndex);
    std::vector<Bisector> bisectors;
    bisectors.reserve(inCell.size() + translated.size());
    for (const std::uint16_t j : inCell) {
        bisectors.emplace_back(atomIndex, j, LatticeTranslation(), position, positions[j]);
    }
    for (const TranslatedAtomIndex& partner : translated) {
        const Vector offset = Internal::PeriodicNeighbourSearch::imageOffset(
            search.getLattice(), position, positions[partner.index], partner.translation);
        // The neighbour position handed over is that of the translated image, not of the atom in
        // the cell, so later distance tests need no translation.
        bisectors.emplace_back(atomIndex, partner.index, partner.translation, position, position + offset);
    }
    return bisectors;
}

// Keeps a neighbour when the test point on the line towards it is not clearly closer to any other
// neighbour than to the atom. With a ratio of 0 and neighbours at 2 and 5 on one line, the far one
// has its point at 2.5: squared distance 6.25 to the atom but 0.25 to the near neighbour, so it is
// dropped. The near one has its point at 1 and stays.
std::vector<VoronoiCrystalStructure::Bisector> VoronoiCrystalStructure::selectVoronoiFaces(
    const std::vector<Bisector>& bisectors) const {
    const std::size_t count = bisectors.size();
    // The share of the way from atom to neighbour: a ratio of 0 gives 0.5, a ratio of 0.2 gives
    // 0.6.
    const double reach = (1.0 + chemicalBondExtensionRatio) / 2.0;
    std::vector<Bisector> faces;
    for (std::size_t k = 0; k < count; ++k) {
        const Vector& atom = bisectors[k].getAtomPosition();
        const Vector toPoint = reach * (bisectors[k].getNeighbourPosition() - atom);
        const Vector point = atom + toPoint;
        const double toAtom = squaredNorm(toPoint);
        // The point lies beyond plane j when it is clearly closer to neighbour j than to the atom.
        bool inside = true;
        // The neighbour's own plane is left out. With a positive ratio the point lies past the
        // midpoint, so comparing it with neighbour k itself could reject a face merely for its own
        // extension.
        for (std::size_t j = 0; j < count && inside; ++j) {
            if (j != k &&
                Internal::isClearlyShorter(squaredNorm(point - bisectors[j].getNeighbourPosition()), toAtom)) {
                inside = false;
            }
        }
        if (inside) {
            faces.push_back(bisectors[k]);
        }
    }
    return faces;
}

void VoronoiCrystalStructure::cutAtDistanceGap(std::vector<Bisector>& faces) const {
    if (faces.empty()) {
        return;
    }
    std::vector<std::pair<double, std::size_t>> order(faces.size());
    for (std::size_t k = 0; k < faces.size(); ++k) {
        order[k] = {faces[k].getSquaredDistance(), k};
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    // Distances are kept squared, so the ratio has to be squared too; this avoids the square
    // roots.
    const double ratioSquared = chemicalBondBoundaryRatio * chemicalBondBoundaryRatio;
    std::vector<Bisector> taken;
    taken.push_back(faces[order[0].second]);
    double previous = order[0].first;
    for (std::size_t k = 1; k < order.size(); ++k) {
        // A distance at the boundary ratio within the tolerance ends the shell, as one exactly at it does.
        if (!Internal::isClearlyShorter(order[k].first, ratioSquared * previous)) {
            break;
        }
        taken.push_back(faces[order[k].second]);
        previous = order[k].first;
    }
    faces = std::move(taken);
}

void VoronoiCrystalStructure::identifyNeighbours() { identify(NeighbourKind::all, "identifyNeighbours"); }

void VoronoiCrystalStructure::identifyLikeChargedNeighbours() {
    identify(NeighbourKind::likeCharged, "identifyLikeChargedNeighbours");
}

void VoronoiCrystalStructure::identifyOppositelyChargedNeighbours() {
    identify(NeighbourKind::oppositelyCharged, "identifyOppositelyChargedNeighbours");
}

// Finds the faces of each atom, cuts them at the distance gap and records the survivors at both
// ends of the bond. A pair is thus always mutual, even when only one of the two atoms selects the
// other, and a bond found from both sides is absorbed by the sets.
void VoronoiCrystalStructure::identify(NeighbourKind kind, const char* methodName) {
    const auto& search = updateCandidates(methodName);
    // All atoms are cleared before the main loop, because that loop also writes into the partners.
    // Clearing each atom at its own turn would erase entries that earlier atoms had put there.
    for (VoronoiAtom& atom : atoms) {
        atom.clearNeighbours();
    }
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const auto atomIndex = static_cast<std::uint16_t>(i);
        std::vector<Bisector> faces = selectVoronoiFaces(createPerpendicularBisectors(search, atomIndex));
        cutAtDistanceGap(faces);
        for (const Bisector& face : faces) {
            const std::uint16_t j = face.getNeighbourIndex();
            const bool opposite = areOppositelyCharged(atoms[i].getIon(), atoms[j].getIon());
            // The charge filter comes after face selection and gap cut. Neighbours of the unwanted
            // sign still shape the faces and the shell, so the filtered result is a subset of what
            // NeighbourKind::all finds.
            if ((kind == NeighbourKind::likeCharged && opposite) ||
                (kind == NeighbourKind::oppositelyCharged && !opposite)) {
                continue;
            }
            const LatticeTranslation& translation = face.getTranslation();
            // Seen from the partner the translation is reversed: if the image of j lies at (1, 0,
            // 0) from atom i, the image of i lies at (-1, 0, 0) from j. A zero translation needs
            // no reversal and goes into the plain index sets.
            if (translation.isZero()) {
                (opposite ? atoms[i].getOppositelyChargedNeighbours() : atoms[i].getLikeChargedNeighbours()).insert(j);
                (opposite ? atoms[j].getOppositelyChargedNeighbours() : atoms[j].getLikeChargedNeighbours())
                    .insert(atomIndex);
            } else {
                (opposite ? atoms[i].getTranslatedOppositelyChargedNeighbours()
                          : atoms[i].getTranslatedLikeChargedNeighbours())
                    .insert(TranslatedAtomIndex(j, translation));
                (opposite ? atoms[j].getTranslatedOppositelyChargedNeighbours()
                          : atoms[j].getTranslatedLikeChargedNeighbours())
                    .insert(TranslatedAtomIndex(atomIndex, -translation));
            }
        }
    }
}

// Treats each atom in turn as a bridge and links each pair of its distinct neighbours through it.
// Works purely on the stored neighbour sets, so one of the identify methods has to run first;
// without neighbours the result is empty. The key holds two atom indices and the translation of
// the second relative to the first, and each bridge is stored with its own translation relative to
// that first atom.
std::vector<PolyhedraLinking> VoronoiCrystalStructure::getPolyhedraLinkings() const {
    PolyhedraLinkingMap linkings;
    std::vector<std::uint16_t> inCell;
    std::vector<TranslatedAtomIndex> translated;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const VoronoiAtom& atom = atoms[i];
        const auto bridge = static_cast<std::uint16_t>(i);
        inCell.assign(atom.getLikeChargedNeighbours().begin(), atom.getLikeChargedNeighbours().end());
        inCell.insert(inCell.end(), atom.getOppositelyChargedNeighbours().begin(),
                      atom.getOppositelyChargedNeighbours().end());
        translated.assign(atom.getTranslatedLikeChargedNeighbours().begin(),
                          atom.getTranslatedLikeChargedNeighbours().end());
        translated.insert(translated.end(), atom.getTranslatedOppositelyChargedNeighbours().begin(),
                          atom.getTranslatedOppositelyChargedNeighbours().end());
        // The sets have no order; sorting makes the order of the bridges of a linking repeatable.
        std::sort(inCell.begin(), inCell.end());
        std::sort(translated.begin(), translated.end());

        // After sorting, the lower index always comes first in the key, so a pair found through
        // different bridges gathers under one entry. Neighbours 2, 4 and 7 give (2, 4), (2, 7) and
        // (4, 7).
        for (std::size_t p = 0; p < inCell.size(); ++p) {
            for (std::size_t q = p + 1; q < inCell.size(); ++q) {
                if (inCell[p] == inCell[q]) {
                    continue;
                }
                linkings[PolyhedraLinkingKey(inCell[p], inCell[q], LatticeTranslation())].emplace_back(
                    bridge, LatticeTranslation());
            }
        }
        for (std::size_t r = 0; r < translated.size(); ++r) {
            for (std::size_t q = r + 1; q < translated.size(); ++q) {
                if (translated[r] == translated[q]) {
                    continue;
                }
                const TranslatedAtomIndex& first = translated[r];
                const TranslatedAtomIndex& second = translated[q];
                // Moves the first atom into the home cell by subtracting its translation from
                // everything. Neighbours 3 at (1, 0, 0) and 5 at (1, 1, 0) give the key (3, 5)
                // with (0, 1, 0), and the bridge, which was at home, ends up at (-1, 0, 0).
                linkings[PolyhedraLinkingKey(first.index, second.index, second.translation - first.translation)]
                    .emplace_back(bridge, -first.translation);
            }
        }
        addPolyhedraLinkings(bridge, inCell, translated, linkings);
    }
    std::vector<PolyhedraLinking> result(std::make_move_iterator(linkings.begin()),
                                         std::make_move_iterator(linkings.end()));
    // Sorting by key makes the result independent of the iteration order of the map.
    std::sort(result.begin(), result.end(),
              [](const PolyhedraLinking& left, const PolyhedraLinking& right) { return left.first < right.first; });
    return result;
}

// Covers the mixed pairs: one neighbour in the home cell, the other in a translated one. Each pair
// is brought to the same key form as elsewhere, lower index first and that atom at home, so that
// linkings found through different bridges meet in one entry.
void VoronoiCrystalStructure::addPolyhedraLinkings(std::uint16_t bridgingAtom,
                                                   const std::vector<std::uint16_t>& inCellNeighbours,
                                                   const std::vector<TranslatedAtomIndex>& translatedNeighbours,
                                                   PolyhedraLinkingMap& linkings) const {
    const LatticeTranslation home;
    for (const std::uint16_t p : inCellNeighbours) {
        for (const TranslatedAtomIndex& partner : translatedNeighbours) {
            const std::uint16_t c = partner.index;
            const LatticeTranslation& t = partner.translation;
            // The lower index is already at home, so neither the partner nor the bridge has to
            // move.
            if (p < c) {
                linkings[PolyhedraLinkingKey(p, c, t)].emplace_back(bridgingAtom, home);
            } else if (c < p) {
                // The translated atom has the lower index and becomes the origin, which shifts the
                // other atom and the bridge by -t. With p = 5, c = 2 and t = (1, 0, 0) the key is
                // (2, 5) with (-1, 0, 0), and the bridge is at (-1, 0, 0).
                linkings[PolyhedraLinkingKey(c, p, -t)].emplace_back(bridgingAtom, -t);
            } else if (home < t) {
                // An atom linked with its own image can be described by t or by -t. Choosing the
                // one that sorts after the zero translation gives both descriptions a single key.
                linkings[PolyhedraLinkingKey(p, p, t)].emplace_back(bridgingAtom, home);
            } else if (t < home) {
                linkings[PolyhedraLinkingKey(p, p, -t)].emplace_back(bridgingAtom, -t);
            } else {
                // Reached when t is neither before nor after zero, which would link an atom with
                // itself. The translated sets must not contain such an entry; identify puts zero
                // translations into the in-cell sets.
                throw InvalidOperationException(typeid(*this), "addPolyhedraLinkings",
                                                "A translated bonded index is in the original cell.");
            }
        }
    }
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
