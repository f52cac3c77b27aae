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
#include "RoviVuzarod/Crystallography/Symmetry/CrystallographicSymmetryOperation.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupNumber.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "System/IO/FileStream.hpp"

namespace RoviVuzarod::Crystallography::IO {

// One value of a CIF text: quotes and text-field markers removed. Views point into the text.
struct CifValue {
    std::string_view text;
    std::uint32_t line = 0;     // counted from 1
    bool startsLine = false;    // first token of its line
    bool quoted = false;        // given between quotes or as a text field
};

// A loop: its data names and its values, row after row.
struct CifLoop {
    std::vector<std::string_view> names;
    std::vector<CifValue> values;

    // Column of a data name (compared without regard to case), or npos.
    std::size_t findName(std::string_view name) const;
};

// One data block: the items outside loops and the loops, in text order.
struct CifDataBlock {
    std::string_view name;  // after "data_"; empty for text before the first header
    std::vector<std::pair<std::string_view, CifValue>> items;
    std::vector<CifLoop> loops;

    // The value of a data name outside loops, or nullptr.
    const CifValue* findItem(std::string_view name) const;
    // The first loop holding the data name, or nullptr.
    const CifLoop* findLoop(std::string_view name) const;
    // The first loop holding a data name that begins with the prefix, or nullptr.
    const CifLoop* findLoopByPrefix(std::string_view prefix) const;
};

// Splits a CIF text into tokens and data blocks, block by block. Whitespace separates
// values, quotes and text fields (between lines beginning with ";") group them, and
// "#" starts a comment that runs to the end of its line.
class CifTextScanner {
public:
    explicit CifTextScanner(std::string_view text) : text(text) {}

    // Fills the next data block; false at the end of the text. A syntax fault
    // (an unclosed quote or text field) gives false with its reason in error.
    bool readBlock(CifDataBlock& block, std::string& error);

private:
    enum class TokenKind { end, value, tag, loop, dataHeader, reserved };
    struct Token {
        TokenKind kind = TokenKind::end;
        CifValue value;
    };

    bool nextToken(Token& token, std::string& error);
    // Reads a token once and keeps it for the next call.
    bool peekToken(Token& token, std::string& error);

    std::string_view text;
    std::size_t position = 0;
    std::uint32_t line = 1;
    bool atLineStart = true;
    bool hasPeeked = false;
    Token peeked;
};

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

    // The steps of a read, each on the chosen data block.
    CrystallographicInformation readCrystallographicInformation(std::string_view text) const;
    UnitCell readUnitCell(const CifDataBlock& block) const;
    Symmetry::SpaceGroupNumber readSpaceGroupNumber(const CifDataBlock& block) const;
    std::vector<Symmetry::CrystallographicSymmetryOperation> readSpaceGroupInformation(
        const CifDataBlock& block) const;
    std::vector<AtomSite> readAtomSites(const CifDataBlock& block) const;
    // "+", "-", digits followed by "+" or "-" (Fe3+ gives 3, O2- gives -2).
    int toFormalCharge(std::string_view text) const;

private:
    // The message followed by the file and, when given, the detail.
    std::string inFile(std::string_view message, const std::string& detail = std::string()) const;
    // Checks that every row of the loop starts a line and holds one value per data name.
    bool hasWholeRows(const CifLoop& loop, std::string& detail) const;
};

}  // namespace RoviVuzarod::Crystallography::IO
