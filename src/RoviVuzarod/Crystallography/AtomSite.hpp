// One row of a CIF atom-site loop: element, charge, fractional position, label and site data.
#pragma once

#include <cstdint>
#include <string>

#include "RoviVuzarod/Crystallography/Symmetry/SiteSymmetrySymbol.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/WyckoffSymbol.hpp"
#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace RoviVuzarod::Crystallography {

class AtomSite {
public:
    using Vector = VovaRudeduz::LinearAlgebra::NumericalVector<double, 3>;

    AtomSite() = default;
    AtomSite(const AtomSite&) = default;
    AtomSite(AtomSite&&) noexcept = default;
    AtomSite& operator=(const AtomSite&) = default;
    AtomSite& operator=(AtomSite&&) noexcept = default;
    virtual ~AtomSite() = default;

    // A label of letters followed by digits (Fe12) sets the atomic number and the label index;
    // any other text leaves the site unchanged. An index above 65535 is refused.
    void setSiteLabel(const std::string& label);
    // Element symbol followed by the label index (O2); throws while the index is 0.
    std::string siteLabel() const;
    std::uint16_t getSiteLabelIndex() const { return siteLabelIndex; }

    void setSiteMultiplicity(std::uint16_t multiplicity);
    // Throws while the multiplicity is unset (0).
    std::uint16_t siteMultiplicity() const;

    void setSiteOccupancy(double occupancy);
    double getSiteOccupancy() const { return siteOccupancy; }

    const Generic::AtomicNumber& getAtomicNumber() const { return atomicNumber; }
    void setAtomicNumber(const Generic::AtomicNumber& value) { atomicNumber = value; }
    std::int16_t getFormalCharge() const { return formalCharge; }
    void setFormalCharge(std::int16_t value) { formalCharge = value; }
    const Vector& getPosition() const { return position; }
    void setPosition(const Vector& value) { position = value; }
    const Symmetry::SiteSymmetrySymbol& getSiteSymmetrySymbol() const { return siteSymmetrySymbol; }
    void setSiteSymmetrySymbol(const Symmetry::SiteSymmetrySymbol& value) { siteSymmetrySymbol = value; }
    const Symmetry::WyckoffSymbol& getWyckoffSymbol() const { return wyckoffSymbol; }
    void setWyckoffSymbol(const Symmetry::WyckoffSymbol& value) { wyckoffSymbol = value; }

private:
    Generic::AtomicNumber atomicNumber;
    std::int16_t formalCharge = 0;
    Vector position;
    std::uint16_t siteLabelIndex = 0;
    Symmetry::SiteSymmetrySymbol siteSymmetrySymbol;
    Symmetry::WyckoffSymbol wyckoffSymbol;
    double siteOccupancy = 1.0;
    std::uint16_t siteMultiplicity_ = 0;
};

}  // namespace RoviVuzarod::Crystallography
