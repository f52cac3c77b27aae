// Writer of crystallographic information as CIF data blocks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "RoviVuzarod/Crystallography/CrystallographicInformation.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicStructure.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupTypeSearcher.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/StagedPublication.hpp"

namespace RoviVuzarod::Crystallography::IO {

// Modes append and createNew add each block to the end of the file. In mode create the
// file is left as it is until the first block is written, which replaces it through a
// staged publication beside it (System::IO::StagedPublication); later blocks are appended.
class CifStreamWriter : public System::IO::FileStream {
public:
    // Mode, path and extension are checked before any file is touched.
    CifStreamWriter(const std::filesystem::path& path, std::int32_t mode);
    CifStreamWriter(const CifStreamWriter&) = default;
    CifStreamWriter(CifStreamWriter&&) noexcept = default;
    CifStreamWriter& operator=(const CifStreamWriter&) = default;
    CifStreamWriter& operator=(CifStreamWriter&&) noexcept = default;
    ~CifStreamWriter() override = default;

    // One block, built completely before the file is touched.
    void write(const CrystallographicInformation& information);
    // Mode create only: the block as the whole file in place of the one at the path, an input rewritten, which
    // keeps that file's owner, permissions, ACL and extended attributes (write makes a file of the run's own).
    void rewrite(const CrystallographicInformation& information);
    // Mode create only: the block as a new file, published only where no object stands at the path (false
    // then, and nothing is written).
    bool writeNew(const CrystallographicInformation& information);

    // The structure's symmetry when it is known, space group P1 otherwise.
    template <typename T>
    void writeStructure(const CrystallographicStructure<T>& structure, double precision) {
        write(describeStructure(structure, precision));
    }
    // What writeStructure writes, made without touching any file (the symmetry search included).
    template <typename T>
    static CrystallographicInformation describeStructure(const CrystallographicStructure<T>& structure,
                                                         double precision) {
        const Symmetry::SpaceGroupTypeSearcher searcher(precision);
        if (structure.isSymmetryKnown()) {
            return searcher.getCrystallographicInformation(structure.getUnitCell(), structure.getAtoms(),
                                                           structure.getSpaceGroupNumber());
        }
        return CrystallographicInformation(structure.getUnitCell(), structure.getAtoms());
    }

private:
    // The text of one block, ending with an empty line; blockName follows "data_".
    static std::string toBlockText(const CrystallographicInformation& information, const std::string& blockName);
    // The structural formula without blanks (O3Fe2), the name of a block.
    static std::string toBlockName(const CrystallographicInformation& information);
    // Number of "data_" lines the file holds already.
    std::size_t countBlocks() const;
    // Publishes text as the whole file, an object at the path replaced as replacement says (none: false then).
    // The stream then writes only into the file published.
    bool publishFile(const std::string& text, System::IO::StagedPublication::Replacement replacement);
};

}  // namespace RoviVuzarod::Crystallography::IO
