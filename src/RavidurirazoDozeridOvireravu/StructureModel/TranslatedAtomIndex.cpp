// Key text and hash of a translated atom index.
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"

#include <string_view>

#include "RoviVuzarod/Generic/Fnv1aHash.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

std::string TranslatedAtomIndex::toString() const { return std::to_string(index) + "_" + translation.toString(); }

void TranslatedAtomIndex::appendTo(RoviVuzarod::Generic::Fnv1aHash& hash) const {
    hash.appendDecimal(index);
    hash.append("_");
    translation.appendTo(hash);
}

namespace {

// Writes the decimal text of the value backwards, ending before the given end; returns its first character.
char* writeDecimalBackwards(int value, char* end) noexcept {
    unsigned magnitude = value < 0 ? static_cast<unsigned>(-value) : static_cast<unsigned>(value);
    do {
        *--end = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--end = '-';
    return end;
}

}  // namespace

std::size_t TranslatedAtomIndexHash::operator()(const TranslatedAtomIndex& value) const {
    // The key text "index_u,v,w," written backwards into one buffer, then hashed in one pass.
    char buffer[32];
    char* end = buffer + sizeof(buffer);
    char* start = end;
    *--start = ',';
    start = writeDecimalBackwards(value.translation.w, start);
    *--start = ',';
    start = writeDecimalBackwards(value.translation.v, start);
    *--start = ',';
    start = writeDecimalBackwards(value.translation.u, start);
    *--start = '_';
    start = writeDecimalBackwards(value.index, start);
    RoviVuzarod::Generic::Fnv1aHash hash;
    hash.append(std::string_view(start, static_cast<std::size_t>(end - start)));
    return static_cast<std::size_t>(hash.getValue());
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
