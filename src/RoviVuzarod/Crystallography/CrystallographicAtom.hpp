// One atom of a structure in Cartesian bohr, with its ion, site label and symmetry symbols.
#pragma once

#include <string>

#include "RoviVuzarod/Crystallography/Symmetry/SiteSymmetrySymbol.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/WyckoffSymbol.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace RoviVuzarod::Crystallography {

class CrystallographicAtom {
public:
    using Vector = VovaRudeduz::LinearAlgebra::NumericalVector<double, 3>;

    CrystallographicAtom() = default;
    CrystallographicAtom(const Generic::IonicAtomicNumber& ion, const Vector& position)
        : ion(ion), position(position) {}
    CrystallographicAtom(const CrystallographicAtom&) = default;
    CrystallographicAtom(CrystallographicAtom&&) noexcept = default;
    CrystallographicAtom& operator=(const CrystallographicAtom&) = default;
    CrystallographicAtom& operator=(CrystallographicAtom&&) noexcept = default;
    virtual ~CrystallographicAtom() = default;

    const Generic::IonicAtomicNumber& getIon() const { return ion; }
    void setIon(const Generic::IonicAtomicNumber& value) { ion = value; }
    const Vector& getPosition() const { return position; }
    Vector& getPosition() { return position; }
    void setPosition(const Vector& value) { position = value; }
    const std::string& getSiteLabel() const { return siteLabel; }
    void setSiteLabel(const std::string& value) { siteLabel = value; }
    const Symmetry::SiteSymmetrySymbol& getSiteSymmetrySymbol() const { return siteSymmetrySymbol; }
    void setSiteSymmetrySymbol(const Symmetry::SiteSymmetrySymbol& value) { siteSymmetrySymbol = value; }
    const Symmetry::WyckoffSymbol& getWyckoffSymbol() const { return wyckoffSymbol; }
    void setWyckoffSymbol(const Symmetry::WyckoffSymbol& value) { wyckoffSymbol = value; }

    // True when the site label, site-symmetry symbol and Wyckoff symbol are all set.
    bool hasSymmetryInformation() const;
    // Empties the site label and both symmetry symbols.
    void clearSymmetryInformation();

private:
    Generic::IonicAtomicNumber ion;
    Vector position;
    std::string siteLabel;
    Symmetry::SiteSymmetrySymbol siteSymmetrySymbol;
    Symmetry::WyckoffSymbol wyckoffSymbol;
};

// Sort order: atomic number, oxidation state, then site-symmetry text.
bool operator<(const CrystallographicAtom& left, const CrystallographicAtom& right);
// Same site: same ion and label, with matching symmetry texts.
bool operator==(const CrystallographicAtom& left, const CrystallographicAtom& right);

}  // namespace RoviVuzarod::Crystallography
