/*
 * Converts ions between text and an atomic number with an oxidation state, and feeds them to
 * hashes. Both parsing paths split the text with scanIonText and then build the two parts, one
 * throwing on a malformed text and the other returning false. Two charge spellings are in use:
 * toString and appendTo write the digit 1, while IonicAtomicNumberHash leaves it out.
 */
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"

#include "System/Fnv1aHash.hpp"
#include "RoviVuzarod/Generic/Internal/ChargeText.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RoviVuzarod::Generic {

using System::ExceptionServices::ArgumentOutOfRangeException;

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Splits an ion text into its letters and its charge ("Fe" and 3 for "Fe3+"); false when
// the text is not letters followed by optional digits and one sign.
bool scanIonText(std::string_view text, std::string_view& symbol, long long& charge) {
    std::size_t letters = 0;
    while (letters < text.size() && isLetter(text[letters])) ++letters;
    if (letters == 0) return false;
    // Only a trailing sign is accepted, so "Fe+3" is refused, as is a bare "Fe" with no charge
    // text.
    if (!Internal::scanChargeText(text.substr(letters), false, charge)) return false;
    // The symbol is a view into the caller's text, and its letters are not yet checked against the
    // element table.
    symbol = text.substr(0, letters);
    return true;
}

}  // namespace

IonicAtomicNumber::IonicAtomicNumber(std::string_view text) {
    std::string_view symbol;
    long long charge = 0;
    if (!scanIonText(text, symbol, charge)) {
        throw ArgumentOutOfRangeException(
            "RavidurirazoDozeridOvireravu::CrystalModel::Generic::IonicAtomicNumber::toIonicAtomicNumber",
            "Invalid ionized atomic number texts.");
    }
    atomicNumber = AtomicNumber(symbol);
    oxidationState = OxidationState(charge);
}

bool IonicAtomicNumber::tryParse(std::string_view text, IonicAtomicNumber& destination) {
    std::string_view symbol;
    long long charge = 0;
    if (!scanIonText(text, symbol, charge)) return false;
    AtomicNumber number;
    if (!AtomicNumber::tryParse(symbol, number)) return false;
    // A charge beyond 16 bits does not return false: the OxidationState constructor throws before
    // destination is assigned.
    destination = IonicAtomicNumber(number, OxidationState(charge));
    return true;
}

std::string IonicAtomicNumber::toString() const {
    std::string text = atomicNumber.toElementSymbol().toString();
    const int charge = oxidationState.getValue();
    // A neutral ion gives only its symbol, which the parsers here do not read back.
    if (charge != 0) {
        text += std::to_string(charge < 0 ? -charge : charge);
        text += charge < 0 ? '-' : '+';
    }
    return text;
}

// Must stay in step with toString, byte for byte: charge -2 on oxygen appends "O", "2" and "-".
void IonicAtomicNumber::appendTo(System::Fnv1aHash& hash) const {
    hash.append(Internal::getElementSymbolText(atomicNumber.getValue()));
    const int charge = oxidationState.getValue();
    if (charge != 0) {
        hash.appendDecimal(charge < 0 ? -charge : charge);
        hash.append(charge < 0 ? "-" : "+");
    }
}

std::uint64_t IonicAtomicNumberHash::operator()(const IonicAtomicNumber& ion) const {
    System::Fnv1aHash hash;
    hash.appendDecimal(ion.getAtomicNumber().getValue());
    // Without the separator, number 1 with charge 12 and number 11 with charge 2 would both hash
    // "112+".
    hash.append("_");
    const int charge = ion.getOxidationState().getValue();
    // These cases follow the spelling of OxidationState::toString, with "0+" for a neutral ion.
    if (charge == 0) {
        hash.append("0+");
    } else if (charge == 1) {
        hash.append("+");
    } else if (charge == -1) {
        hash.append("-");
    } else {
        hash.appendDecimal(charge < 0 ? -charge : charge);
        hash.append(charge < 0 ? "-" : "+");
    }
    return hash.getValue();
}

}  // namespace RoviVuzarod::Generic
