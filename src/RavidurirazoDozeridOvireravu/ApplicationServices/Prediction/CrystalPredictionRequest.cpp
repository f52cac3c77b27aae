/*
 * Reads the parameter file of a prediction run into thread counts, report and design settings, and
 * a list of species compositions with the number of structures wanted of each. initialize takes
 * the settings first and the composition lines last. Each line is split into items, every item is
 * read as an ion with its count, and the distinct requests are gathered before the radius tables
 * are loaded. The species of all requests are then counted against a limit, and only after that
 * does the assigner expand them into structureCounts. Input that cannot be used ends the reading
 * with an exception.
 */
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Prediction/CrystalPredictionRequest.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <string>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/Prediction/AtomicEnvironmentConstraintAssigner.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/RunFolders.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/RunValues.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalDesignRecordParameters.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/CovalentRadiusTable.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/IonicRadiusTable.hpp"
#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "RoviVuzarod/Generic/ElementSymbol.hpp"
#include "RoviVuzarod/Generic/OxidationState.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/OutOfMemoryException.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Prediction {

namespace {

// The item readers are static and have no object whose typeid could be given, so their exceptions
// carry this fixed text.
constexpr const char* toChemicalCompositionMethod =
    "RavidurirazoDozeridOvireravu::Design::CrystalPredictionRequest::toChemicalComposition";

// A carriage return counts as a blank, so a line that still ends in one is read like any other.
// These three tests compare characters directly and do not depend on the locale.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The end of the run of characters from position on that satisfy the test.
template <typename Test>
std::size_t skip(std::string_view text, std::size_t position, Test test) {
    while (position < text.size() && test(text[position])) {
        ++position;
    }
    return position;
}

// A request line: optional blanks, one or more items (letters, then signs and digits, "_", digits), each
// followed by blanks, then the number of structures and optional blanks. Gives the items and the number.
bool splitRequestLine(std::string_view line, std::vector<std::string_view>& items, std::string_view& number) {
    // The items and the number are views into the line and hold only as long as its text does.
    // "Na+_1 Cl-_1 8" gives the items "Na+_1" and "Cl-_1" and the number "8".
    items.clear();
    std::size_t position = skip(line, 0, isBlank);
    while (position < line.size() && isLetter(line[position])) {
        const std::size_t start = position;
        position = skip(line, position, isLetter);
        // Signs and digits pass here in any mixture; readItem decides whether they form a charge.
        // "Na+-2_1" gets through this step and is refused there.
        position = skip(line, position, [](char c) { return c == '+' || c == '-' || isDigit(c); });
        if (position == line.size() || line[position] != '_') {
            return false;
        }
        const std::size_t digits = position + 1;
        position = skip(line, digits, isDigit);
        const std::size_t end = position;
        position = skip(line, position, isBlank);
        // The first test catches an item without count digits, the second an item not followed by
        // a blank. "Na_1Cl_1 8" therefore fails, and so does "Na_1" at the end of a line.
        if (end == digits || position == end) {
            return false;
        }
        items.push_back(line.substr(start, end - start));
    }
    const std::size_t digits = position;
    position = skip(line, position, isDigit);
    number = line.substr(digits, position - digits);
    // Whatever follows the number must be blank: "Na_1 8 x" is refused, and "Na_1 " fails for want
    // of a number.
    return !items.empty() && !number.empty() && skip(line, position, isBlank) == line.size();
}

// A decimal text of digits as an int, or nothing when the value is too large for one.
std::optional<int> toInt(std::string_view digits) {
    // The limit is tested after each digit, so value never grows far beyond an int and cannot
    // overflow however long the text is. With a 32-bit int 2147483647 is read and 2147483648 is
    // not. An empty text would give 0, so the callers make sure that there are digits.
    long long value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int>::max()) return std::nullopt;
    }
    return static_cast<int>(value);
}

std::string tooLargeForInt(std::string_view digits, std::string_view line) {
    return "The number " + std::string(digits) + " in the chemical composition request \"" + std::string(line) +
           "\" is too large for an int.";
}

// Digits worth more than any charge are kept at a value the charge refuses.
long long toMagnitude(std::string_view digits) {
    long long value = 0;
    for (const char c : digits) {
        // Capping at every digit keeps the uncapped value at 10000009 or less, so even a very long
        // run of digits cannot overflow.
        value = std::min<long long>(value * 10 + (c - '0'), 1000000);
    }
    return value;
}

}  // namespace

CrystalPredictionRequest::CrystalPredictionRequest() : totalThreadCount(hardwareThreadCount) {}

void CrystalPredictionRequest::initialize(const System::IO::StreamReader& parameters) {
    // Only the thread counts and the folder check use this block; the later readers get the whole
    // file and find their own blocks.
    const System::IO::StreamReader settings =
        parameters.getListBlock("&", CrystalProductionReportParameters::settingsBlockName);
    totalThreadCount = hardwareThreadCount;
    threadCountPerCrystalDesign = 1;
    structureCounts.clear();
    // When the read gives false the default is set again, so the result does not depend on what
    // the attempt left in the variable. The same holds for the count per design below.
    if (!settings.tryReadSizeValue("Maximum.Number.of.Total.Threading", totalThreadCount)) {
        totalThreadCount = hardwareThreadCount;
    }
    if (!settings.tryReadSizeValue("Maximum.Number.of.Threading.per.Crystal.Design", threadCountPerCrystalDesign)) {
        threadCountPerCrystalDesign = 1;
    }
    // Placed before the folder check, so that unusable thread counts end the run before any folder
    // is looked at.
    validateThreadings();
    // Before the result folders are made.
    leftovers = verifyRunFolders(settings, nullptr, "Work.Folder.Path",
                                 {Design::Diagnostics::CrystalDesignRecordParameters::factoryFolderName,
                                  CrystalProductionReportParameters::designedCrystalsFolderName})
                    .leftovers;

    productionReportParameters.initialize(parameters, processIndex);
    designParameters.initialize(parameters);
    readChemicalCompositionRequests(parameters);
}

void CrystalPredictionRequest::validateThreadings() const {
    const auto refuse = [this](const char* message) {
        throw System::IO::InvalidFileException(typeid(*this), "validateThreadings", message);
    };
    // Together with the next test this leaves both counts at 1 or more: a total of 0 with 1 per
    // design fails here, and 0 with 0 fails below.
    if (threadCountPerCrystalDesign > totalThreadCount) {
        refuse("Maximum.Number.of.Threading.per.Crystal.Design is more than Maximum.Number.of.Total.Threading.");
    }
    // The comparison with 0 comes first because the remainder by 0 is undefined. A total of 8 with
    // 4 per design passes; 8 with 3 leaves 2 and is refused.
    if (threadCountPerCrystalDesign == 0 || totalThreadCount % threadCountPerCrystalDesign != 0) {
        refuse("Maximum.Number.of.Total.Threading is not a common divider of Maximum.Number.of.Threading.");
    }
    // Only the low 16 bits would be used: a larger count would run something else.
    if (totalThreadCount > maximumCount) {
        refuse("Maximum.Number.of.Total.Threading is more than 65535.");
    }
}

void CrystalPredictionRequest::readChemicalCompositionRequests(const System::IO::StreamReader& parameters) {
    const System::IO::StreamReader block = parameters.getListBlock("&", "CRYSTAL_STRUCTURE_PREDICTION");
    // The line's text is kept because the later loops, which run after all lines are read, quote
    // it in their messages.
    struct Request {
        IonicComposition composition;
        std::uint64_t count;
        std::string line;
    };
    std::vector<Request> requests;
    std::vector<std::string_view> items;
    std::string_view number;
    for (const std::string& line : block.lines) {
        if (!splitRequestLine(line, items, number)) {
            throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                                   "There is an invalid chemical composition request.");
        }
        // A number of 0 is accepted and later gives each of the request's combinations a share of
        // 0 structures.
        const std::optional<int> structureCount = toInt(number);
        if (!structureCount) {
            throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "initialize",
                                                                         tooLargeForInt(number, line));
        }
        std::vector<std::pair<IonicAtomicNumber, std::uint16_t>> ions;
        // Kept in 64 bits: each item adds at most 65535, so the sum cannot wrap before it is
        // compared with the limit.
        std::uint64_t atomCount = 0;
        for (const std::string_view item : items) {
            ions.push_back(readItem(item, line));
            atomCount += ions.back().second;
        }
        // The cell of a design holds one formula unit, and a design's memory grows with its atoms.
        if (atomCount > maximumAtomCount) {
            throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                                   "The chemical composition request \"" + line + "\" has " +
                                                       std::to_string(atomCount) + " atoms in a cell, more than " +
                                                       std::to_string(maximumAtomCount) +
                                                       ", the most whose design fits in about 1 GB of memory.");
        }
        IonicComposition composition;
        for (const auto& [ion, count] : ions) {
            composition.add(ion, count);
        }
        // A repeated request has passed all the checks above by now. The first one keeps its place
        // and its number of structures; the number of the repeat is dropped, not added.
        const bool known = std::any_of(requests.begin(), requests.end(), [&composition](const Request& request) {
            return request.composition == composition;
        });
        if (!known) {
            requests.push_back(Request{std::move(composition), static_cast<std::uint64_t>(*structureCount), line});
        }
    }
    // Needed for a direct call, which does not pass through initialize. A line refused above
    // leaves the list as it was.
    structureCounts.clear();

    // Both tables must be loaded before the loops below, since countCombinations and assign read
    // them without being handed anything.
    ChemicalElements::Tables::CovalentRadiusTable::load(parameters);
    ChemicalElements::Tables::IonicRadiusTable::load(parameters);

    // Every combination is held until the run ends: their number is bounded before any is built.
    constexpr std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();
    // A count at the 64-bit maximum may stand for a larger one, so the message says "at least" for
    // it.
    const auto countText = [](std::uint64_t count) {
        return count == unbounded ? "at least " + std::to_string(unbounded) : std::to_string(count);
    };
    std::uint64_t speciesCount = 0;
    // Goes through all requests before the first is expanded, so a last request that is too large
    // is refused before memory is spent on the earlier ones.
    for (const Request& request : requests) {
        const std::uint64_t combinations = AtomicEnvironmentConstraintAssigner::countCombinations(request.composition);
        const std::uint64_t ions = request.composition.size();
        // Each accepted line has at least one item, so ions is not 0. The product sticks at the
        // maximum instead of wrapping round to a small number that would pass the limit.
        const std::uint64_t species = combinations > unbounded / ions ? unbounded : combinations * ions;
        // speciesCount never exceeds the maximum, so this difference cannot wrap, whereas adding
        // species to it could. With 1048000 species held 576 are left, and a request of 300
        // combinations of 2 ions, 600 species, is refused.
        if (species > maximumSpeciesCount - speciesCount) {
            throw System::IO::InvalidFileException(
                typeid(*this), "initialize",
                "The chemical composition request \"" + request.line + "\" has " + countText(combinations) +
                    " combinations of coordination options for its " + std::to_string(ions) + " ions, " +
                    countText(species) + " species in all" +
                    (speciesCount == 0 ? std::string(",")
                                       : "; with the " + std::to_string(speciesCount) +
                                             " species of the requests before it that is") +
                    " more than the " + std::to_string(maximumSpeciesCount) + " species a run may hold.");
        }
        speciesCount += species;
    }
    AtomicEnvironmentConstraintAssigner assigner;
    for (const Request& request : requests) {
        try {
            std::vector<SpeciesComposition> combinations = assigner.assign(request.composition);
            // assign gives at least one combination, so the divisor is not 0. 100 structures over
            // 6 combinations make 16 each, 96 in all; fewer structures than combinations make 0
            // each.
            const std::uint64_t share = request.count / combinations.size();
            for (SpeciesComposition& combination : combinations) {
                structureCounts.emplace_back(std::move(combination), share);
            }
        } catch (const std::bad_alloc&) {
            throw System::ExceptionServices::OutOfMemoryException(
                typeid(*this), "initialize",
                "the combinations of coordination options of the chemical composition request \"" + request.line +
                    "\"");
        }
    }
}

std::pair<CrystalPredictionRequest::IonicAtomicNumber, std::uint16_t> CrystalPredictionRequest::toChemicalComposition(
    std::string_view item) {
    // Without a request line the item itself is what a message quotes.
    return readItem(item, item);
}

std::pair<CrystalPredictionRequest::IonicAtomicNumber, std::uint16_t> CrystalPredictionRequest::readItem(
    std::string_view item, std::string_view line) {
    // Element symbol, then the charge part between it and "_": nothing, "-", "+", or digits and a sign.
    const std::size_t symbolEnd = skip(item, 0, isLetter);
    // For "O2-_3" the symbol ends at 1, the separator is at 3 and the count starts at 4. The
    // charge part is "2-", with its digits ending at 1, so the result is a charge of -2 and a
    // count of 3.
    const std::size_t separator = item.find('_', symbolEnd);
    // Without a separator the count starts at the end of the item. The later steps then see empty
    // texts instead of a position out of range, and the item is found unreadable.
    const std::size_t countStart = separator == std::string_view::npos ? item.size() : separator + 1;
    const std::size_t countEnd = skip(item, countStart, isDigit);
    const std::string_view charge =
        separator == std::string_view::npos ? std::string_view() : item.substr(symbolEnd, separator - symbolEnd);
    const std::size_t chargeDigitsEnd = skip(charge, 0, isDigit);
    // A charge part must be digits, possibly none, followed by exactly one sign at its end. "2"
    // fails for want of the sign and "+2" because its sign comes first.
    const bool readable =
        symbolEnd > 0 && separator != std::string_view::npos && countEnd > countStart &&
        (charge.empty() || (chargeDigitsEnd + 1 == charge.size() && (charge.back() == '+' || charge.back() == '-')));
    if (!readable) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(toChemicalCompositionMethod,
                                                                     "Could not read composition.");
    }

    const RoviVuzarod::Generic::ElementSymbol symbol(item.substr(0, symbolEnd));
    const std::string_view digits = item.substr(countStart, countEnd - countStart);
    const std::optional<int> read = toInt(digits);
    if (!read) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(toChemicalCompositionMethod,
                                                                     tooLargeForInt(digits, line));
    }
    const int count = *read;
    if (count == 0) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(toChemicalCompositionMethod,
                                                                     "There is a zero composition.");
    }
    // Keeps the narrowing to 16 bits at the end of the method from changing the count.
    if (static_cast<std::uint64_t>(count) > maximumCount) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(toChemicalCompositionMethod,
                                                                     "Composition is more than 65535.");
    }
    long long value = 0;
    if (!charge.empty()) {
        // A sign on its own means a charge of 1, so "Na+_1" gives +1. An empty charge part leaves
        // the value at 0, a neutral atom.
        value = chargeDigitsEnd == 0 ? 1 : toMagnitude(charge.substr(0, chargeDigitsEnd));
        value = charge.back() == '-' ? -value : value;
    }
    const RoviVuzarod::Generic::OxidationState oxidationState(value);
    return {IonicAtomicNumber(symbol.toAtomicNumber(), oxidationState), static_cast<std::uint16_t>(count)};
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Prediction
