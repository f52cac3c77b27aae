/*
 * Turns crystallographic information into the text of a CIF data block and puts that text into a
 * file. The block is built in memory first, then either appended through the base stream or handed
 * to publishFile, which stages it and puts it at the path as a whole file. The inherited path,
 * mode and identity carry the state between calls: a successful publication records the new file's
 * identity and switches the mode from create to append. After that switch, write adds further
 * blocks to the same file, while writeNew and rewrite throw.
 */
#include "RoviVuzarod/Crystallography/IO/CifStreamWriter.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <typeinfo>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/IO/File.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/StagedPublication.hpp"
#include "System/IO/StreamWriter.hpp"
#include "System/LocalTimeString.hpp"
#include "System/Units.hpp"

namespace fs = std::filesystem;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::IO::FileMode;

namespace RoviVuzarod::Crystallography::IO {

namespace {

// Cube of the bohr length in angstrom (about 0.529177), because a volume scales with the third
// power of the length factor.
constexpr double cubicBohrToCubicAngstrom = 0.1481847114721628;

// Element symbol and count of every entry, separated by separator: Fe2 O3.
template <typename Composition>
std::string toFormulaText(const Composition& composition, const std::string& separator) {
    std::string text;
    for (const auto& [atomicNumber, count] : composition) {
        // The separator goes in only before the second and later entries, so the text neither
        // starts nor ends with one. A count of 1 is still written: one Na and one Cl give "Na1
        // Cl1" with a blank and "Na1Cl1" with an empty separator.
        if (!text.empty()) {
            text += separator;
        }
        text += atomicNumber.toElementSymbol().toString();
        text += std::to_string(count);
    }
    return text;
}

}  // namespace

CifStreamWriter::CifStreamWriter(const fs::path& path, std::int32_t mode) {
    validateWriterTarget(path, mode, ".cif");
    if (mode == FileMode::create) {
        // Nothing is made or changed at the path until the first block is published there whole.
        System::IO::File::validateCreatingFilePath(path);
        // This branch does not call initialize, so path and mode have to be set here; the identity
        // follows when publishFile succeeds.
        this->path = path;
        this->mode = FileMode::create;
    } else {
        initialize(path, mode);
    }
}

std::string CifStreamWriter::toBlockName(const CrystallographicInformation& information) {
    return toFormulaText(information.getChemicalComposition().getReducedChemicalComposition(), "");
}

std::string CifStreamWriter::toBlockText(const CrystallographicInformation& information, const std::string& blockName) {
    const auto composition = information.getChemicalComposition();
    const auto reduced = composition.getReducedChemicalComposition();
    System::IO::StreamWriter writer;
    writer.writeLine("data_" + blockName);
    // Quoted: the date, time and zone are one value.
    writer.writeLine("_audit_creation_date\t'" + System::toLocalTimeString(std::chrono::system_clock::now()) + "'");
    writer.writeLine("_chemical_formula_structural\t'" + toFormulaText(reduced, " ") + "'");
    writer.writeLine("_chemical_formula_sum\t'" + toFormulaText(composition, " ") + "'");

    // The six parameters hold the lengths at 0 to 2 in bohr and the angles at 3 to 5 in radians.
    // The second loop therefore reads at i + 3: i = 1 takes element 4, beta, and pi/2 comes out as
    // 90 degrees.
    const auto parameters = information.getUnitCell().getLatticeParameters();
    static constexpr const char* lengthKeys[] = {"_cell_length_a\t\t\t", "_cell_length_b\t\t\t",
                                                 "_cell_length_c\t\t\t"};
    static constexpr const char* angleKeys[] = {"_cell_angle_alpha\t\t", "_cell_angle_beta\t\t",
                                                "_cell_angle_gamma\t\t"};
    for (int i = 0; i < 3; ++i) {
        writer.write(lengthKeys[i]);
        writer.writeFixed(parameters[static_cast<std::size_t>(i)] * System::Units::angstromPerBohr, 15);
        writer.writeLine();
    }
    for (int i = 0; i < 3; ++i) {
        writer.write(angleKeys[i]);
        writer.writeFixed(parameters[static_cast<std::size_t>(i) + 3] * System::Units::degreesPerRadian, 15);
        writer.writeLine();
    }
    writer.write("_cell_volume\t\t");
    writer.writeFixed(information.getUnitCell().getVolume() * cubicBohrToCubicAngstrom, 15);
    writer.writeLine();
    writer.write("_symmetry_Int_Tables_number\t\t");
    writer.write(static_cast<std::int32_t>(information.getSpaceGroupNumber().getValue()));
    writer.writeLine();

    writer.writeLine("loop_");
    writer.writeLine(" _symmetry_equiv_pos_site_id");
    writer.writeLine(" _symmetry_equiv_pos_as_xyz");
    std::int32_t index = 0;
    for (const auto& operation : information.getSymmetryOperations()) {
        // Incremented before it is written, so the operation ids start at 1.
        writer.write(++index);
        writer.write("\t");
        writer.writeLine(operation.toString());
    }

    writer.writeLine("loop_");
    // The order of these names fixes the meaning of the columns. Each row below must write its
    // values in the same order, so a column added or moved here needs the same change there.
    for (const char* name :
         {"_atom_site_label", "_atom_site_type_symbol", "_atom_site_symmetry_multiplicity", "_atom_site_Wyckoff_symbol",
          "_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z", "_atom_site_occupancy"}) {
        writer.writeLine(name);
    }
    for (const AtomSite& site : information.getAtomSites()) {
        std::string typeSymbol = site.getAtomicNumber().toElementSymbol().toString();
        const int charge = site.getFormalCharge();
        // The magnitude comes before the sign, the form the CIF reader parses: a charge of 3 on Fe
        // gives "Fe3+", -2 on O gives "O2-". A neutral atom keeps the bare symbol.
        if (charge != 0) {
            typeSymbol += std::to_string(charge < 0 ? -charge : charge);
            typeSymbol += charge < 0 ? '-' : '+';
        }
        writer.write(site.siteLabel() + "  " + typeSymbol + "  ");
        writer.write(static_cast<std::int32_t>(site.siteMultiplicity()));
        writer.write("  " + site.getWyckoffSymbol().toString());
        for (std::size_t k = 0; k < 3; ++k) {
            writer.write("  ");
            writer.writeFixed(site.getPosition()[k], 15);
        }
        writer.write("  ");
        writer.writeFixed(site.getSiteOccupancy(), 15);
        writer.writeLine();
    }
    writer.writeLine();

    std::string text;
    for (const std::string& line : writer.getLines()) {
        text += line;
        text += '\n';
    }
    // The last line of the buffer is the open line after the empty one.
    text.pop_back();
    return text;
}

std::size_t CifStreamWriter::countBlocks() const {
    struct stat status {};
    int error = 0;
    const System::IO::FileDescriptor file = System::IO::File::openToRead(path, status, error);
    std::string text;
    if (!file.isOpen() || System::IO::File::readAll(file.get(), text) != 0) {
        return 0;  // the write that follows reports what is wrong with the file
    }
    std::size_t count = 0;
    // Visits the start of each line, so "data_" counts only as the first characters of a line, not
    // when indented or inside a value. A last line without a newline ends the loop by moving start
    // to the end of the text.
    for (std::size_t start = 0; start < text.size();) {
        if (text.compare(start, 5, "data_") == 0) {
            ++count;
        }
        const std::size_t end = text.find('\n', start);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return count;
}

void CifStreamWriter::write(const CrystallographicInformation& information) {
    if (mode != FileMode::create) {
        // Skipped in mode create, where the first block replaces whatever is at the path instead
        // of extending it.
        validateWritable();
    }
    std::string name = toBlockName(information);
    if (mode != FileMode::create) {
        // Block names stay unique in a file that grows block by block.
        const std::size_t blocks = countBlocks();
        // With two blocks in the file the next is named like "Fe2O3_3"; in an empty file the plain
        // formula is kept. The number comes from all blocks, not just those with the same formula.
        if (blocks > 0) {
            name += '_';
            name += std::to_string(blocks + 1);
        }
    }
    const std::string text = toBlockText(information, name);
    if (mode == FileMode::create) {
        publishFile(text, System::IO::StagedPublication::Replacement::ownFile);
        // Reached only when the publication did not throw. After a failure the mode is still
        // create, so a repeated call publishes the whole file again instead of appending.
        mode = FileMode::append;
    } else {
        FileStream::write(text);
    }
}

bool CifStreamWriter::writeNew(const CrystallographicInformation& information) {
    if (mode != FileMode::create) {
        throw System::ExceptionServices::InvalidOperationException(typeid(*this), "writeNew",
                                                                   "File mode is not \"create\".");
    }
    // A false result leaves the mode at create, so the same writer can still be used for another
    // attempt or for write.
    if (!publishFile(toBlockText(information, toBlockName(information)),
                     System::IO::StagedPublication::Replacement::none)) {
        return false;
    }
    mode = FileMode::append;
    return true;
}

void CifStreamWriter::rewrite(const CrystallographicInformation& information) {
    if (mode != FileMode::create) {
        throw System::ExceptionServices::InvalidOperationException(typeid(*this), "rewrite",
                                                                   "File mode is not \"create\".");
    }
    publishFile(toBlockText(information, toBlockName(information)),
                System::IO::StagedPublication::Replacement::keepingItsBits);
    mode = FileMode::append;
}

bool CifStreamWriter::publishFile(const std::string& text, System::IO::StagedPublication::Replacement replacement) {
    System::IO::FileIdentity published;
    try {
        const bool done = System::IO::StagedPublication::publishFile(
            path,
            [&](const FileStream& staging) {
                // Written as this stream would write it, so that a failure names this writer and its reason.
                CifStreamWriter staged(*this);
                // The copy is pointed at the staging file while this stream keeps its own path,
                // mode and identity. The call names FileStream explicitly because the write of
                // this class takes crystallographic information and hides the one for text.
                staged.path = staging.getPath();
                staged.mode = FileMode::append;
                staged.identity = staging.getIdentity();
                staged.FileStream::write(text);
                published = staging.getIdentity();
            },
            replacement);
        // The identity is taken over only after the file has reached its final path. If nothing
        // was published, the stream keeps the identity it had.
        if (done) {
            identity = published;  // later blocks go only into the file published
        }
        return done;
    } catch (const fs::filesystem_error& error) {
        // File system errors leave as an IOException naming the final path, not the staging file;
        // exceptions of other types pass through unchanged.
        throw System::IO::IOException(
            typeid(*this), "write",
            "Could not write the file of \"" + path.generic_string() + "\" (" + error.code().message() + ").");
    }
}

}  // namespace RoviVuzarod::Crystallography::IO
