// Reader of one crystal structure (cell, atom sites, space group, symmetry operations) from a CIF file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "RoviVuzarod/Crystallography/AtomSite.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicInformation.hpp"
#include "RoviVuzarod/Crystallography/IO/CifDocument.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/CrystallographicSymmetryOperation.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupNumber.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "System/IO/FileStream.hpp"

namespace RoviVuzarod::Crystallography::IO {

class CifStreamReader : public System::IO::FileStream {
public:
    // Largest file the reader accepts.
    static constexpr std::uintmax_t maximumFileSize = 64ull * 1024 * 1024;

    // The file must exist and its extension must be exactly ".cif".
    explicit CifStreamReader(const std::filesystem::path& path);
    CifStreamReader(const CifStreamReader&) = default;
    CifStreamReader(CifStreamReader&&) noexcept = default;
    CifStreamReader& operator=(const CifStreamReader&) = default;
    CifStreamReader& operator=(CifStreamReader&&) noexcept = default;
    ~CifStreamReader() override = default;

    // The first data block of the file that holds an atom-site loop.
    CrystallographicInformation readCrystallographicInformation() const;
    // Reads the file at path; the services call this form.
    static CrystallographicInformation loadCifFile(const std::filesystem::path& path);

    // The same from a text or a parsed document, the file named in messages.
    CrystallographicInformation readCrystallographicInformation(std::string_view text) const;
    CrystallographicInformation readCrystallographicInformation(const CifDocument& document) const;
    // The steps of a read, each on the chosen data block.
    UnitCell readUnitCell(const CifDataBlock& block) const;
    Symmetry::SpaceGroupNumber readSpaceGroupNumber(const CifDataBlock& block) const;
    std::vector<Symmetry::CrystallographicSymmetryOperation> readSpaceGroupInformation(const CifDataBlock& block) const;
    std::vector<AtomSite> readAtomSites(const CifDataBlock& block) const;
    // "+", "-", digits followed by "+" or "-" (Fe3+ gives 3, O2- gives -2).
    int toFormalCharge(std::string_view text) const;

private:
    enum class AtomSiteColumn : std::uint8_t { ignored, label, typeSymbol, x, y, z, multiplicity, wyckoff, occupancy };

    // The message followed by the file and, when given, the detail.
    std::string inFile(std::string_view message, const std::string& detail = std::string()) const;

    // The operation texts: a column of the first operation loop found, or one item outside loops.
    std::vector<const CifValue*> findOperationValues(const CifDataBlock& block) const;
    Symmetry::CrystallographicSymmetryOperation toSymmetryOperation(const CifValue& value) const;

    // The atom-site loop, its rows checked.
    const CifLoop& findAtomSiteLoop(const CifDataBlock& block) const;
    // What each column of the loop gives; all three coordinates are required.
    std::vector<AtomSiteColumn> toAtomSiteColumns(const CifLoop& loop) const;
    AtomSite readAtomSite(const CifLoop& loop, std::size_t row, const std::vector<AtomSiteColumn>& columns) const;
    void readSiteLabel(const CifValue& cell, std::string_view name, AtomSite& site) const;
    void readTypeSymbol(const CifValue& cell, std::string_view name, AtomSite& site) const;
    void readSiteMultiplicity(const CifValue& cell, std::string_view name, AtomSite& site) const;
    void readSiteOccupancy(const CifValue& cell, std::string_view name, AtomSite& site) const;
    Generic::AtomicNumber toAtomicNumber(std::string_view symbol, const CifValue& cell, std::string_view name) const;
};

}  // namespace RoviVuzarod::Crystallography::IO
