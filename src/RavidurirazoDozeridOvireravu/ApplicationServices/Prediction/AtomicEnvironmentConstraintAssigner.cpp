/*
 * Looks up each ion's radii and feasible coordination numbers in the radius tables, turns them
 * into a list of candidate species per ion, and multiplies those lists out into whole
 * compositions. assign runs the full path: initialize refills the options member,
 * getIonicAtomicNumbers sets one counter per ion, and makeCombination turns each reading of the
 * counters into a composition. The options stay in place after assign and are replaced by the next
 * call. countCombinations works from the tables alone, so a caller can learn the size of the
 * result before asking for it.
 */
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Prediction/AtomicEnvironmentConstraintAssigner.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/CovalentRadiusTable.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/IonicRadiusTable.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Prediction {

namespace {

using ChemicalElements::Tables::CovalentRadiusTable;
using ChemicalElements::Tables::IonicRadiusTable;
using RoviVuzarod::Generic::IonicAtomicNumber;
using StructureModel::Constraints::CoordinationNumberConstraint;

// The largest finite double, not infinity; it stands for a maximum radius that the table does not
// give.
constexpr double unboundedRadius = std::numeric_limits<double>::max();

// The pointer leads into the map itself, so it is usable only while that map lives and keeps the
// entry. Null means that the ion has no entry.
template <typename Map>
const typename Map::mapped_type* find(const Map& map, const IonicAtomicNumber& ion) {
    const auto found = map.find(ion);
    return found == map.end() ? nullptr : &found->second;
}

double valueOr(const double* value, double fallback) { return value != nullptr ? *value : fallback; }

}  // namespace

void AtomicEnvironmentConstraintAssigner::initialize(const IonicComposition& composition) {
    options.clear();
    // Declared outside the loop because the two number references below may bind to it. From there
    // on a missing list and an empty one are treated alike.
    const std::vector<std::uint16_t> noNumbers;
    for (const auto& entry : composition) {
        const IonicAtomicNumber& ion = entry.first;
        const double* minimumCovalent = find(CovalentRadiusTable::getMinimumCovalentRadii(), ion);
        const double* maximumCovalent = find(CovalentRadiusTable::getMaximumCovalentRadii(), ion);
        const double* minimumIonic = find(IonicRadiusTable::getMinimumIonicRadii(), ion);
        const double* maximumIonic = find(IonicRadiusTable::getMaximumIonicRadii(), ion);
        const double* repulsion = find(IonicRadiusTable::getIonicRepulsionRadii(), ion);
        const auto* covalentList = find(CovalentRadiusTable::getFeasibleCovalentCoordinationNumbers(), ion);
        const auto* ionicList = find(IonicRadiusTable::getFeasibleIonicCoordinationNumbers(), ion);
        const std::vector<std::uint16_t>& covalentNumbers = covalentList != nullptr ? *covalentList : noNumbers;
        const std::vector<std::uint16_t>& ionicNumbers = ionicList != nullptr ? *ionicList : noNumbers;

        // A missing radius would read as an unbounded one: a charged ion of infinite size, or a covalent
        // window that lets any pair bond.
        const bool charged = ion.getOxidationState().getValue() != 0;
        // A neutral ion and a charged one without covalent numbers count as bonding from the
        // start. A charged ion with the list {0} does not bond covalently and needs no covalent
        // radius, while one with {0, 4} does.
        bool bondsCovalently = !charged || covalentNumbers.empty();
        for (const std::uint16_t number : covalentNumbers) {
            bondsCovalently = bondsCovalently || number != 0;
        }
        const auto refuse = [this, &ion](const char* block) {
            throw System::IO::InvalidFileException(
                typeid(*this), "initialize", "The requested ion " + ion.toString() + " has no line in " + block + ".");
        };
        if (charged && minimumIonic == nullptr) {
            refuse("IONIC_RADIUS");
        }
        if (bondsCovalently && minimumCovalent == nullptr) {
            refuse("COVALENT_RADIUS");
        }

        BooleanAtomicSpecies species;
        species.ion = ion;
        // A minimum still missing here is either the ionic one of a neutral ion or the covalent
        // one of a charged ion whose covalent numbers are all 0; it becomes 0.0.
        species.covalentRadius = StructureModel::Constraints::CovalentRadius(valueOr(minimumCovalent, 0.0),
                                                                             valueOr(maximumCovalent, unboundedRadius));
        species.ionicRadius = StructureModel::Constraints::IonicRadius(valueOr(minimumIonic, 0.0),
                                                                       valueOr(maximumIonic, unboundedRadius));
        species.ionicRepulsionRadius = StructureModel::Constraints::IonicRepulsionRadius(valueOr(repulsion, 0.0));

        std::vector<BooleanAtomicSpecies> ionOptions;
        // One species object is reused: only its constraint changes, and push_back stores a copy,
        // so all options of an ion share the radii set above.
        const auto append = [&ionOptions, &species](int covalent, int ionic) {
            species.coordinationNumberConstraint =
                CoordinationNumberConstraint(static_cast<std::int16_t>(covalent), static_cast<std::int16_t>(ionic));
            ionOptions.push_back(species);
        };
        // Covalent {0, 4} with ionic {6, 8} gives (0, 6), (0, 8), (4, 6), (4, 8). Every branch
        // appends at least one option, which the counters in assign depend on.
        if (!covalentNumbers.empty() && !ionicNumbers.empty()) {
            for (const std::uint16_t covalent : covalentNumbers) {
                for (const std::uint16_t ionic : ionicNumbers) {
                    append(covalent, ionic);
                }
            }
        } else if (!covalentNumbers.empty()) {
            for (const std::uint16_t covalent : covalentNumbers) {
                append(covalent, -1);
            }
        } else if (!ionicNumbers.empty()) {
            for (const std::uint16_t ionic : ionicNumbers) {
                append(-1, ionic);
            }
        } else {
            append(-1, -1);
        }
        options.emplace(ion, std::move(ionOptions));
    }
}

std::uint64_t AtomicEnvironmentConstraintAssigner::countCombinations(const IonicComposition& composition) {
    // A missing or empty list counts as 1, matching the single -1 that initialize uses for it. The
    // two must change together, or the count no longer fits what assign builds.
    const auto length = [](const auto& map, const IonicAtomicNumber& ion) -> std::uint64_t {
        const auto* list = find(map, ion);
        return list != nullptr && !list->empty() ? list->size() : 1;
    };
    std::uint64_t count = 1;
    for (const auto& entry : composition) {
        const std::uint64_t options =
            length(CovalentRadiusTable::getFeasibleCovalentCoordinationNumbers(), entry.first) *
            length(IonicRadiusTable::getFeasibleIonicCoordinationNumbers(), entry.first);
        // The division tests for overflow before the product is formed, and the comparison with 0
        // guards the division. With count at 2^63 and 4 options the limit is just under 2^62, so
        // the result sticks at the maximum, and later factors leave it there.
        count = options != 0 && count > std::numeric_limits<std::uint64_t>::max() / options
                    ? std::numeric_limits<std::uint64_t>::max()
                    : count * options;
    }
    return count;
}

void AtomicEnvironmentConstraintAssigner::getIonicAtomicNumbers(
    std::map<IonicAtomicNumber, std::size_t>& positions) const {
    positions.clear();
    for (const auto& entry : options) {
        positions.emplace(entry.first, 0);
    }
}

std::vector<AtomicEnvironmentConstraintAssigner::SpeciesComposition> AtomicEnvironmentConstraintAssigner::assign(
    const IonicComposition& composition) {
    // Has to run first, since the counters are made from the keys of the options it builds.
    initialize(composition);
    std::map<IonicAtomicNumber, std::size_t> positions;
    getIonicAtomicNumbers(positions);

    std::vector<SpeciesComposition> combinations;
    while (true) {
        // Advance like an odometer, the first ion fastest; a carry past the last ion ends after the
        // combination of all first options.
        auto digit = positions.begin();
        // With 2 and 3 options the readings are (1,0), (0,1), (1,1), (0,2), (1,2), (0,0). An empty
        // composition has no counters and gives one empty combination.
        for (; digit != positions.end(); ++digit) {
            if (++digit->second < options.at(digit->first).size()) {
                break;
            }
            digit->second = 0;
        }
        combinations.push_back(makeCombination(composition, positions));
        // Tested after the push, so that the reading on which the carry ran out is still part of
        // the result.
        if (digit == positions.end()) {
            return combinations;
        }
    }
}

AtomicEnvironmentConstraintAssigner::SpeciesComposition AtomicEnvironmentConstraintAssigner::makeCombination(
    const IonicComposition& composition, const std::map<IonicAtomicNumber, std::size_t>& positions) const {
    SpeciesComposition combination;
    for (const auto& [ion, position] : positions) {
        // The count comes from the composition and the species from the options, so both must stem
        // from the same initialize call. The position is not range-checked here; assign keeps it
        // below the list's size.
        combination.add(options.at(ion)[position], composition.getCount(ion));
    }
    return combination;
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Prediction
