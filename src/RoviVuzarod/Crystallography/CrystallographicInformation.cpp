/*
 * Counts the atoms per element from the site multiplicities and turns a plain list of atoms into a
 * description without symmetry. The two fit together: each site made from an atom gets
 * multiplicity 1, so the composition of such a description is the number of atoms given per
 * element. Both limit the count of one element.
 */
#include "RoviVuzarod/Crystallography/CrystallographicInformation.hpp"

#include <cstddef>
#include <cstdint>
#include <map>

#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace RoviVuzarod::Crystallography {

namespace {

// Equals the largest index that AtomSite::setSiteLabel() accepts, so a label numbered within this
// limit is not refused there.
constexpr std::size_t maximumCount = 65535;

}  // namespace

void CrystallographicInformation::clear() {
    unitCell = UnitCell();
    atomSites.clear();
    spaceGroupNumber = Symmetry::SpaceGroupNumber();
    symmetryOperations.clear();
}

Generic::ChemicalComposition<Generic::AtomicNumber> CrystallographicInformation::getChemicalComposition() const {
    std::map<Generic::AtomicNumber, std::size_t> counts;
    for (const AtomSite& site : atomSites) {
        // A new element starts at 0. Sites of one element with multiplicities 4 and 8 give 12; the
        // occupancy is not weighed in.
        std::size_t& count = counts[site.getAtomicNumber()];
        count += site.siteMultiplicity();
        if (count > maximumCount) {
            throw System::ExceptionServices::InvalidOperationException(typeid(*this), "getChemicalComposition",
                                                                       "Number of atoms of an element exceeds 65535.");
        }
    }
    Generic::ChemicalComposition<Generic::AtomicNumber> composition;
    for (const auto& [atomicNumber, count] : counts) {
        composition.add(atomicNumber, static_cast<long long>(count));
    }
    return composition;
}

void CrystallographicInformation::setPrimitiveDescription(const UnitCell& cell,
                                                          const std::vector<const CrystallographicAtom*>& atoms) {
    using Symmetry::CrystallographicSymmetryOperation;
    // The identity is the sole operation, so each site stands for exactly one atom. The list must
    // not stay empty, as VoronoiCrystalStructure refuses information without operations.
    std::vector<CrystallographicSymmetryOperation> operations;
    operations.emplace_back(UnitCell::Matrix::identity(), UnitCell::Vector());

    // Positions are row vectors: Cartesian times the inverse lattice matrix gives the fractional
    // coordinates that a site holds. They are not wrapped into [0, 1).
    const UnitCell::Matrix inverse = cell.getInverseMatrix();
    std::map<Generic::AtomicNumber, std::size_t> labelNumbers;
    std::vector<AtomSite> sites;
    sites.reserve(atoms.size());
    for (const CrystallographicAtom* atom : atoms) {
        const Generic::AtomicNumber& atomicNumber = atom->getIon().getAtomicNumber();
        // Numbering starts at 1 because index 0 means unset. Fe, O, Fe become Fe1, O1, Fe2; ions
        // of one element with different charges share the same count.
        const std::size_t labelNumber = ++labelNumbers[atomicNumber];
        if (labelNumber > maximumCount) {
            throw System::ExceptionServices::InvalidOperationException(typeid(*this), "constructor",
                                                                       "Number of atoms of an element exceeds 65535.");
        }
        AtomSite site;
        site.setAtomicNumber(atomicNumber);
        site.setFormalCharge(atom->getIon().getOxidationState().getValue());
        site.setPosition(atom->getPosition() * inverse);
        site.setSiteLabel(atomicNumber.toElementSymbol().toString() + std::to_string(labelNumber));
        site.setSiteSymmetrySymbol(Symmetry::SiteSymmetrySymbol("1"));
        site.setWyckoffSymbol(Symmetry::WyckoffSymbol("a"));
        site.setSiteOccupancy(1.0);
        site.setSiteMultiplicity(1);
        sites.push_back(std::move(site));
    }

    // The members change only after all sites are built, so a throw in the loop leaves the former
    // content untouched.
    unitCell = cell;
    atomSites = std::move(sites);
    spaceGroupNumber = Symmetry::SpaceGroupNumber();
    symmetryOperations = std::move(operations);
}

}  // namespace RoviVuzarod::Crystallography
