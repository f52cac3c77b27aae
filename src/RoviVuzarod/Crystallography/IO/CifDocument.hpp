// CIF syntax: a text parsed into data blocks of items and loops, looked up by data name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace RoviVuzarod::Crystallography::IO {

// Data names compare without regard to case.
bool equalsDataName(std::string_view left, std::string_view right);

// One value of a CIF text: quotes and text-field markers removed. Views point into the text.
struct CifValue {
    std::string_view text;
    std::uint32_t line = 0;   // counted from 1
    bool startsLine = false;  // first token of its line
    bool quoted = false;      // given between quotes or as a text field
};

// A loop: its data names and its values, row after row.
struct CifLoop {
    std::vector<std::string_view> names;
    std::vector<CifValue> values;

    // Column of a data name, or npos.
    std::size_t findName(std::string_view name) const;
    // Whole rows of values; 0 without data names.
    std::size_t getRowCount() const { return names.empty() ? 0 : values.size() / names.size(); }
    const CifValue& getValue(std::size_t row, std::size_t column) const { return values[row * names.size() + column]; }
    // True when every row begins a line and the last row is complete; otherwise false with the reason in
    // detail, naming the line of the faulty row.
    bool hasWholeRows(std::string& detail) const;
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

// A parsed CIF text: its data blocks in text order, up to the end of the text or to the first syntax fault.
// The document keeps the text its values point into; copies share it.
class CifDocument {
public:
    CifDocument() = default;
    explicit CifDocument(std::string text);

    const std::vector<CifDataBlock>& getBlocks() const { return blocks; }
    // The syntax fault that ended the parse, or empty when the whole text parsed; the blocks before it stay.
    const std::string& getError() const { return error; }

    // The first block of the name, or nullptr.
    const CifDataBlock* findBlock(std::string_view name) const;
    // The first block with a loop holding a data name that begins with the prefix, or nullptr.
    const CifDataBlock* findBlockWithLoop(std::string_view prefix) const;
    // The value of a data name outside loops in the first block that has it, or nullptr.
    const CifValue* findItem(std::string_view name) const;
    // The first loop holding the data name, in the first block that has one, or nullptr.
    const CifLoop* findLoop(std::string_view name) const;

private:
    std::shared_ptr<const std::string> text;
    std::vector<CifDataBlock> blocks;
    std::string error;
};

}  // namespace RoviVuzarod::Crystallography::IO
