/*
 * Turns a CIF text into data blocks and answers lookups by data name over them. The document's
 * constructor puts the text on the heap and calls the scanner's readBlock until it returns false.
 * readBlock builds items and loops from the tokens of nextToken and decides where each ends by
 * looking one token ahead with peekToken. The scanner carries its position, line count and peeked
 * token from one block to the next, so blocks come out in text order. Names and values are views
 * into the shared text, so they are valid only while some copy of the document holds it.
 */
#include "RoviVuzarod/Crystallography/IO/CifDocument.hpp"

namespace RoviVuzarod::Crystallography::IO {

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

// Compares against fixed characters instead of asking the locale, so bytes above 127 in the text
// are plain non-blank characters.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
char toLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    // The length is tested first because substr would quietly shorten a text smaller than the
    // prefix.
    return text.size() >= prefix.size() && equalsDataName(text.substr(0, prefix.size()), prefix);
}

const CifValue missingValue{"?", 0, false, false};

}  // namespace

bool equalsDataName(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (toLower(left[i]) != toLower(right[i])) {
            return false;
        }
    }
    return true;
}

// Compares the names one by one, so of a name given twice in a loop the first column is found.
std::size_t CifLoop::findName(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (equalsDataName(names[i], name)) {
            return i;
        }
    }
    return npos;
}

// The pointer leads into the block's own item list, so it ends with the block or with a change to
// that list. Of a repeated name the first value is found.
const CifValue* CifDataBlock::findItem(std::string_view name) const {
    for (const auto& [itemName, value] : items) {
        if (equalsDataName(itemName, name)) {
            return &value;
        }
    }
    return nullptr;
}

const CifLoop* CifDataBlock::findLoop(std::string_view name) const {
    for (const CifLoop& loop : loops) {
        if (loop.findName(name) != npos) {
            return &loop;
        }
    }
    return nullptr;
}

const CifLoop* CifDataBlock::findLoopByPrefix(std::string_view prefix) const {
    for (const CifLoop& loop : loops) {
        for (std::string_view name : loop.names) {
            if (startsWithIgnoreCase(name, prefix)) {
                return &loop;
            }
        }
    }
    return nullptr;
}

// Gives back a peeked token first, so a token that was looked at is not scanned twice. The end of
// the text is a token of its own and counts as success; false means an unclosed quote or text
// field, with the reason in error.
bool CifTextScanner::nextToken(Token& token, std::string& error) {
    if (hasPeeked) {
        hasPeeked = false;
        token = peeked;
        return true;
    }
    const std::size_t size = text.size();
    // White space and comments.
    while (position < size) {
        const char c = text[position];
        if (c == '\n') {
            ++line;
            atLineStart = true;
            ++position;
        } else if (isBlank(c)) {
            ++position;
        } else if (c == '#') {
            // Stops at the line feed without taking it, so the branch above counts the line. A "#"
            // inside a bare word does not get here, since comments are looked for only between
            // tokens.
            while (position < size && text[position] != '\n') {
                ++position;
            }
        } else {
            break;
        }
    }
    if (position >= size) {
        token.kind = TokenKind::end;
        token.value = CifValue{std::string_view(), line, atLineStart, false};
        return true;
    }
    const bool startsLine = atLineStart;
    atLineStart = false;
    const std::uint32_t tokenLine = line;
    const char first = text[position];

    // Text field: from a line beginning with ";" to the next such line.
    if (first == ';' && startsLine) {
        const std::size_t contentStart = position + 1;
        std::size_t scan = contentStart;
        while (true) {
            const std::size_t lineEnd = text.find('\n', scan);
            if (lineEnd == std::string_view::npos) {
                error = "the text field that begins on line " + std::to_string(tokenLine) + " is not closed";
                return false;
            }
            ++line;
            if (lineEnd + 1 < size && text[lineEnd + 1] == ';') {
                token.kind = TokenKind::value;
                // The content leaves out the opening ";" and the line feed before the closing one:
                // the lines ";ab", "cd" and ";" give "ab", a line feed and "cd".
                token.value = CifValue{text.substr(contentStart, lineEnd - contentStart), tokenLine, true, true};
                position = lineEnd + 2;
                return true;
            }
            scan = lineEnd + 1;
        }
    }

    // Quoted value: closed by the same quote followed by white space or the end.
    if (first == '\'' || first == '"') {
        std::size_t scan = position + 1;
        while (scan < size && text[scan] != '\n') {
            // A quote followed by anything but white space belongs to the value: 'a'b c' passes
            // the quote before b, closes at the last one and gives a'b c.
            if (text[scan] == first && (scan + 1 == size || isBlank(text[scan + 1]))) {
                token.kind = TokenKind::value;
                token.value = CifValue{text.substr(position + 1, scan - position - 1), tokenLine, startsLine, true};
                position = scan + 1;
                return true;
            }
            ++scan;
        }
        error = "the quoted value on line " + std::to_string(tokenLine) + " is not closed";
        return false;
    }

    // Bare value, data name or reserved word.
    const std::size_t start = position;
    while (position < size && !isBlank(text[position])) {
        ++position;
    }
    const std::string_view word = text.substr(start, position - start);
    token.value = CifValue{word, tokenLine, startsLine, false};
    // Quoted values have already returned above, so a quoted "_x" or "loop_" stays a value and is
    // not taken for a name or a reserved word. The word holds at least one character here, because
    // the scan above stopped at a non-blank one.
    if (word[0] == '_') {
        token.kind = TokenKind::tag;
    } else if (equalsDataName(word, "loop_")) {
        token.kind = TokenKind::loop;
    } else if (startsWithIgnoreCase(word, "data_")) {
        token.kind = TokenKind::dataHeader;
        token.value.text = word.substr(5);
    } else if (startsWithIgnoreCase(word, "save_") || equalsDataName(word, "global_") ||
               equalsDataName(word, "stop_")) {
        token.kind = TokenKind::reserved;
    } else {
        token.kind = TokenKind::value;
    }
    return true;
}

bool CifTextScanner::peekToken(Token& token, std::string& error) {
    if (!hasPeeked) {
        if (!nextToken(peeked, error)) {
            return false;
        }
        hasPeeked = true;
    }
    token = peeked;
    return true;
}

// Leaves the header of the next block peeked, so the next call begins with it. At the end of the
// text the first call returns true with the last block, and the following one takes the end token
// and returns false with an empty error.
bool CifTextScanner::readBlock(CifDataBlock& block, std::string& error) {
    block.name = std::string_view();
    block.items.clear();
    block.loops.clear();
    error.clear();

    Token token;
    if (!nextToken(token, error) || token.kind == TokenKind::end) {
        return false;
    }
    // Text before the first header forms a block of its own.
    if (token.kind == TokenKind::dataHeader) {
        block.name = token.value.text;
    } else {
        hasPeeked = true;
        peeked = token;
    }
    while (true) {
        if (!peekToken(token, error)) {
            return false;
        }
        if (token.kind == TokenKind::end || token.kind == TokenKind::dataHeader) {
            return true;
        }
        // This takes the token just peeked, so it cannot fail and its result is not needed.
        nextToken(token, error);
        switch (token.kind) {
            case TokenKind::tag: {
                Token value;
                if (!peekToken(value, error)) {
                    return false;
                }
                // A token that is no value stays peeked for the outer loop: "_a _b 1" gives _a the
                // missing value and _b the value 1.
                if (value.kind == TokenKind::value) {
                    nextToken(value, error);
                    block.items.emplace_back(token.value.text, value.value);
                } else {
                    // A data name without a value reads as unknown.
                    block.items.emplace_back(token.value.text, missingValue);
                }
                break;
            }
            case TokenKind::loop: {
                CifLoop& loop = block.loops.emplace_back();
                Token next;
                while (peekToken(next, error) && next.kind == TokenKind::tag) {
                    nextToken(next, error);
                    loop.names.push_back(next.value.text);
                }
                // The loop above stops both at a token of another kind and at a syntax fault. Only
                // a fault fills error, which was emptied on entry.
                if (!error.empty()) {
                    return false;
                }
                while (peekToken(next, error) && next.kind == TokenKind::value) {
                    nextToken(next, error);
                    loop.values.push_back(next.value);
                }
                if (!error.empty()) {
                    return false;
                }
                break;
            }
            default:
                // Stray values and reserved words carry nothing the reader needs.
                break;
        }
    }
}

// With 3 names and 7 values the rows start at values 0, 3 and 6, and the last is refused because 6
// + 3 exceeds 7. A loop with names but no values passes, so callers that need rows must check the
// count themselves.
bool CifLoop::hasWholeRows(std::string& detail) const {
    const std::size_t columns = names.size();
    if (columns == 0) {
        detail = "the loop has no data names";
        return false;
    }
    // Each row starts with the value at a multiple of the column count; that value must begin a line.
    for (std::size_t row = 0; row < values.size(); row += columns) {
        const CifValue& first = values[row];
        if (!first.startsLine) {
            if (row == 0) {
                detail = "the first row on line " + std::to_string(first.line) +
                         " begins on the line of the data name " + std::string(names.back());
            } else {
                detail = "the row on line " + std::to_string(values[row - 1].line) + " holds more values than the " +
                         std::to_string(columns) + " data names, or a row before it fewer";
            }
            return false;
        }
        if (row + columns > values.size()) {
            detail = "the row on line " + std::to_string(first.line) + " holds fewer values than the " +
                     std::to_string(columns) + " data names";
            return false;
        }
    }
    return true;
}

// The text is shared on the heap because a short string held in the document itself would move
// with it and leave the views dangling. A block cut off by a syntax fault is not stored.
CifDocument::CifDocument(std::string content) : text(std::make_shared<const std::string>(std::move(content))) {
    CifTextScanner scanner(*text);
    CifDataBlock block;
    while (scanner.readBlock(block, error)) {
        blocks.push_back(std::move(block));
        block = CifDataBlock();
    }
}

// Block names compare without regard to case, and of equal names the first block is returned.
const CifDataBlock* CifDocument::findBlock(std::string_view name) const {
    for (const CifDataBlock& block : blocks) {
        if (equalsDataName(block.name, name)) {
            return &block;
        }
    }
    return nullptr;
}

const CifDataBlock* CifDocument::findBlockWithLoop(std::string_view prefix) const {
    for (const CifDataBlock& block : blocks) {
        if (block.findLoopByPrefix(prefix) != nullptr) {
            return &block;
        }
    }
    return nullptr;
}

const CifValue* CifDocument::findItem(std::string_view name) const {
    for (const CifDataBlock& block : blocks) {
        if (const CifValue* value = block.findItem(name)) {
            return value;
        }
    }
    return nullptr;
}

const CifLoop* CifDocument::findLoop(std::string_view name) const {
    for (const CifDataBlock& block : blocks) {
        if (const CifLoop* loop = block.findLoop(name)) {
            return loop;
        }
    }
    return nullptr;
}

}  // namespace RoviVuzarod::Crystallography::IO
