/*
 * Finds the space group of a crystal with spglib and returns cells, atoms and symmetry operations
 * in this library's types. toSpglibCell prepares the input, and obtainDataset retries the search
 * with shrinking precision until spglib answers. From that dataset getDataset describes the input
 * cell and getConventionalOutputVariables the standardised one, which getPrimitiveInputVariables
 * then folds into a primitive cell. getSymmetryOperations walks the same precisions until a
 * required group turns up, and buildCrystallographicInformation joins its operations with atoms
 * grouped by site label. The spglib searches and standardisations go through caches held per
 * thread.
 */
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupTypeSearcher.hpp"

#include <algorithm>

#include <spglib.h>

#include <cstddef>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <typeinfo>

#include "System/ExceptionServices/ApplicationException.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/IException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace RoviVuzarod::Crystallography::Symmetry {

using System::ExceptionServices::ApplicationException;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::IException;
using System::ExceptionServices::InvalidOperationException;

namespace {

// The position vectors are handed to spglib by reinterpret_cast as double[3] rows; padding in the
// array type would shift all coordinates after the first triple.
static_assert(sizeof(std::array<double, 3>) == 3 * sizeof(double), "positions must be contiguous triples");

// A dataset of spglib, freed with spg_free_dataset exactly once, whichever owner lets it go last; null when
// spglib found none.
using Dataset = std::shared_ptr<const SpglibDataset>;

Dataset toDataset(SpglibDataset* dataset) {
    if (dataset == nullptr) {
        return Dataset();
    }
    return Dataset(dataset, [](const SpglibDataset* owned) { spg_free_dataset(const_cast<SpglibDataset*>(owned)); });
}

// With a ratio of 0.8 the last of the 20 tries uses 0.8 to the power 19, about 0.014 of the
// starting precision.
constexpr int triesOfPrecision = 20;
constexpr double precisionRatio = 0.8;
// Two atoms of one ion closer than this (squared bohr) in the primitive cell are one atom.
constexpr double duplicateDistanceSquared = 1e-6;
// Atom counts and source indices are stored as 16-bit unsigned numbers, and this is the largest
// they can hold.
constexpr std::size_t maximumAtomCount = 65535;

// Try 0 uses the start value itself. Computing each try from start and k gives equal bits for
// equal arguments, which the cache needs in order to recognise a repeated search.
double precisionOfTry(double start, int k) { return start * std::pow(precisionRatio, k); }

// The results of this thread's latest calls of one spglib function, keyed by exactly their inputs: the same
// lattice, positions, types and precision, bit for bit, give the same result, so a structure converted twice
// (the primitive and the conventional cell of one crystal) is searched once. Failed calls are kept too.
template <typename Result>
class SpglibResultCache {
public:
    // The result of these inputs, computed now by compute(lattice, positions) or found among the kept ones.
    template <typename Compute>
    Result get(const SpaceGroupTypeSearcher::SpglibCell& cell, double symprec, Compute compute) {
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (entries[k].matches(cell, symprec)) {
                // The latest use goes to the front, so the oldest one is dropped first.
                std::rotate(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(k),
                            entries.begin() + static_cast<std::ptrdiff_t>(k) + 1);
                return entries.front().result;
            }
        }
        // The computation runs before the entries are touched, so an exception from it leaves the
        // cache unchanged.
        Result result = compute();
        if (entries.size() == capacity) {
            // The list is ordered by latest use, so the last entry is the one unused for longest.
            entries.pop_back();
        }
        entries.insert(entries.begin(), Entry{cell, symprec, result});
        return result;
    }

private:
    // Greater than triesOfPrecision, so a full run of 20 tries on one cell fits without pushing
    // out its own first results.
    static constexpr std::size_t capacity = 32;

    struct Entry {
        SpaceGroupTypeSearcher::SpglibCell cell;
        double symprec = 0.0;
        Result result;

        // Compares bits, not values, so 0.0 and -0.0 differ. The counts and types come first,
        // which makes the position buffers equally long before they are compared. The species are
        // left out because spglib sees only type numbers: two crystals with different elements may
        // share a result, and callers must translate its types with their own cell's species.
        bool matches(const SpaceGroupTypeSearcher::SpglibCell& other, double otherSymprec) const {
            return cell.atomCount == other.atomCount && std::memcmp(&symprec, &otherSymprec, sizeof symprec) == 0 &&
                   cell.types == other.types && std::memcmp(cell.lattice, other.lattice, sizeof cell.lattice) == 0 &&
                   (cell.positions.empty() || std::memcmp(cell.positions.data(), other.positions.data(),
                                                          cell.positions.size() * sizeof(cell.positions[0])) == 0);
        }
    };

    std::vector<Entry> entries;
};

Dataset callGetDataset(const SpaceGroupTypeSearcher::SpglibCell& cell, double symprec) {
    // One cache per thread: the workers share nothing.
    thread_local SpglibResultCache<Dataset> cache;
    // The returned pointer shares ownership, so a dataset in use survives its removal from the
    // cache.
    return cache.get(cell, symprec, [&] {
        // spglib does not write through these pointers.
        auto* lattice = const_cast<double(*)[3]>(cell.lattice);
        auto* positions = const_cast<double(*)[3]>(reinterpret_cast<const double(*)[3]>(cell.positions.data()));
        return toDataset(spg_get_dataset(lattice, positions, cell.types.data(), cell.atomCount, symprec));
    });
}

// The lattice of spglib's primitive standardisation of a cell (no idealisation) and its atom count, 0 when
// spglib found none.
struct PrimitiveLattice {
    int atomCount = 0;
    double lattice[3][3] = {};
};

// Only the lattice and the atom count are kept; the standardised atoms are dropped with the
// working copy. A count of 0 marks a failure, and the lattice must not be used then.
PrimitiveLattice callStandardizePrimitive(const SpaceGroupTypeSearcher::SpglibCell& cell, double symprec) {
    thread_local SpglibResultCache<PrimitiveLattice> cache;
    return cache.get(cell, symprec, [&] {
        // spglib overwrites its arguments with the primitive cell.
        SpaceGroupTypeSearcher::SpglibCell standardized = cell;
        PrimitiveLattice result;
        // The two ones ask for the primitive cell and for no idealisation, so spglib does not
        // rotate the lattice into its standard orientation.
        result.atomCount =
            spg_standardize_cell(standardized.lattice, reinterpret_cast<double(*)[3]>(standardized.positions.data()),
                                 standardized.types.data(), standardized.atomCount, 1, 1, symprec);
        std::memcpy(result.lattice, standardized.lattice, sizeof result.lattice);
        return result;
    });
}

// spglib keeps the basis vectors in columns, UnitCell in rows, hence the transposition: the y
// component of the first vector is lattice[1][0] there and matrix(0, 1) here.
UnitCell toUnitCell(const double lattice[3][3]) {
    UnitCell::Matrix matrix;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            matrix(i, j) = lattice[j][i];
        }
    }
    return UnitCell(matrix);
}

// The inverse of toUnitCell, with the same transposition.
void toSpglibLattice(const UnitCell& cell, double lattice[3][3]) {
    const UnitCell::Matrix& matrix = cell.getLatticeMatrix();
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            lattice[j][i] = matrix(i, j);
        }
    }
}

// Element symbol and the number of the atom's orbit among the orbits of its element, in order of
// first appearance.
std::vector<std::string> makeSiteLabels(const std::vector<Generic::IonicAtomicNumber>& ions,
                                        const std::vector<int>& orbits) {
    // Keyed by atomic number and not by ion, so differently charged ions of one element share one
    // numbering and their orbits get different labels. Atoms O, O, Fe, O on orbits 0, 0, 2, 3
    // become O1, O1, Fe1, O2.
    std::map<std::uint16_t, std::vector<int>> orbitsOfElement;
    std::vector<std::string> labels;
    labels.reserve(ions.size());
    for (std::size_t k = 0; k < ions.size(); ++k) {
        const Generic::AtomicNumber& atomicNumber = ions[k].getAtomicNumber();
        std::vector<int>& seen = orbitsOfElement[atomicNumber.getValue()];
        std::size_t index = 0;
        while (index < seen.size() && seen[index] != orbits[k]) {
            ++index;
        }
        if (index == seen.size()) {
            seen.push_back(orbits[k]);
        }
        labels.push_back(atomicNumber.toElementSymbol().toString() + std::to_string(index + 1));
    }
    return labels;
}

// The length is bounded by the array, so a symbol that fills all seven characters is read
// correctly without a terminator.
std::string toSiteSymmetryText(const char (&symbol)[7]) { return std::string(symbol, strnlen(symbol, sizeof symbol)); }

// Writes the report of a failed conversion to standard output and passes the failure on.
[[noreturn]] void reportAndRethrow() {
    // Works only inside a catch block, because the bare throw needs a current exception and would
    // otherwise end the program. Rethrowing it here lets one function sort the types; an exception
    // of neither type leaves without a report.
    try {
        throw;
    } catch (const IException& exception) {
        std::cout << exception.toString() + "\n";
        throw;
    } catch (const std::exception& exception) {
        std::cout << std::string(exception.what()) + "\n";
        throw;
    }
}

}  // namespace

SpaceGroupTypeSearcher::SpaceGroupTypeSearcher(double precision) : precision(precision) {
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(precision > 0.0)) {
        throw ArgumentOutOfRangeException(typeid(*this), " constructor", "Input precision is not more than zero.");
    }
}

SpaceGroupTypeSearcher::SpglibCell SpaceGroupTypeSearcher::toSpglibCell(
    const UnitCell& cell, const std::vector<Generic::IonicAtomicNumber>& ions,
    const std::vector<Vector>& cartesianPositions) {
    // Checked first, since the loop below indexes both lists by the same k and the count is later
    // narrowed to 16 bits.
    if (ions.size() > maximumAtomCount || ions.size() != cartesianPositions.size()) {
        throw ArgumentOutOfRangeException(
            "RoviVuzarod::Crystallography::Symmetry::SpaceGroupTypeSearcher::toSpglibCell",
            "Number of atoms is invalid.");
    }
    SpglibCell result;
    result.atomCount = static_cast<int>(ions.size());
    toSpglibLattice(cell, result.lattice);
    const UnitCell::Matrix inverse = cell.getInverseMatrix();
    result.types.reserve(ions.size());
    result.positions.reserve(ions.size());
    for (std::size_t k = 0; k < ions.size(); ++k) {
        // Types are numbered from 1 in order of first appearance, so type t stands for species[t -
        // 1]. Ions Na, Cl, Na give types 1, 2, 1 and species Na, Cl.
        std::size_t type = 0;
        while (type < result.species.size() && !(result.species[type] == ions[k])) {
            ++type;
        }
        if (type == result.species.size()) {
            result.species.push_back(ions[k]);
        }
        result.types.push_back(static_cast<int>(type + 1));
        // Positions are row vectors, so the inverse matrix is applied from the right.
        const Vector fractional = cartesianPositions[k] * inverse;
        result.positions.push_back({fractional[0], fractional[1], fractional[2]});
    }
    return result;
}

SpaceGroupTypeSearcher::SpglibCell SpaceGroupTypeSearcher::toSpglibCell(const SymmetryVariables& variables) {
    std::vector<Vector> cartesianPositions;
    cartesianPositions.reserve(variables.positions.size());
    for (const Vector& position : variables.positions) {
        cartesianPositions.push_back(variables.unitCell.toCartesianPosition(position));
    }
    // The other overload supplies the count check, the lattice and the type numbers. Its positions
    // have gone through Cartesian coordinates and back, which can change their last bits, so they
    // are replaced below.
    SpglibCell result = toSpglibCell(variables.unitCell, variables.ions, cartesianPositions);
    // Keep the fractional coordinates exactly as they are.
    for (std::size_t k = 0; k < variables.positions.size(); ++k) {
        result.positions[k] = {variables.positions[k][0], variables.positions[k][1], variables.positions[k][2]};
    }
    return result;
}

UnitCell SpaceGroupTypeSearcher::getReducedUnitCell(const UnitCell& cell) const {
    double lattice[3][3];
    toSpglibLattice(cell, lattice);
    // Reduces the array in place and returns 0 on failure. The precision is used as given, without
    // the shrinking retries of the dataset search.
    if (spg_delaunay_reduce(lattice, precision) == 0) {
        throw ApplicationException(typeid(*this), "getReducedUnitCell", "Could not apply delaunay reduction.");
    }
    return toUnitCell(lattice);
}

namespace {

struct FoundDataset {
    Dataset dataset;
    double precision = 0.0;
};

// Returns the first dataset found together with the precision that gave it. From 0.5 the tries run
// 0.5, 0.4, 0.32 and so on. The searcher and method name serve only to report a failure under the
// calling method.
FoundDataset obtainDataset(const SpaceGroupTypeSearcher::SpglibCell& cell, double precision,
                           const SpaceGroupTypeSearcher& searcher, const char* methodName) {
    for (int k = 0; k < triesOfPrecision; ++k) {
        const double symprec = precisionOfTry(precision, k);
        if (Dataset dataset = callGetDataset(cell, symprec)) {
            return {std::move(dataset), symprec};
        }
    }
    throw ApplicationException(typeid(searcher), methodName, "Could not obtain \"spglibDataset\".");
}

// Turns a 1-based type number into the caller's ion, checking the range before the vector is
// indexed. The reference points into cell and is valid only as long as its species list is.
const Generic::IonicAtomicNumber& ionOfType(const SpaceGroupTypeSearcher::SpglibCell& cell, int type,
                                            const SpaceGroupTypeSearcher& searcher, const char* methodName) {
    if (type < 1 || static_cast<std::size_t>(type) > cell.species.size()) {
        throw ApplicationException(typeid(searcher), methodName, "Atom type of \"spglibDataset\" is invalid.");
    }
    return cell.species[static_cast<std::size_t>(type - 1)];
}

}  // namespace

SpaceGroupTypeSearcher::SymmetryVariables SpaceGroupTypeSearcher::getDataset(const SpglibCell& cell) const {
    // Stands outside the try block, so a failed search throws without the printed report that a
    // failed conversion gets.
    FoundDataset found = obtainDataset(cell, precision, *this, "getDataset");
    const SpglibDataset& dataset = *found.dataset;
    SymmetryVariables result;
    try {
        result.spaceGroupNumber = SpaceGroupNumber(dataset.spacegroup_number);
        result.atomCount = static_cast<std::uint16_t>(cell.atomCount);
        // The cell and positions are those of the input, not the standardised ones. Atoms keep the
        // input order, and sourceIndices is not filled.
        result.unitCell = toUnitCell(cell.lattice);
        result.precision = found.precision;
        std::vector<int> orbits;
        for (std::size_t k = 0; k < static_cast<std::size_t>(cell.atomCount); ++k) {
            result.ions.push_back(ionOfType(cell, cell.types[k], *this, "getDataset"));
            result.positions.push_back({cell.positions[k][0], cell.positions[k][1], cell.positions[k][2]});
            result.wyckoffSymbols.emplace_back(dataset.wyckoffs[k]);
            result.siteSymmetrySymbols.emplace_back(toSiteSymmetryText(dataset.site_symmetry_symbols[k]));
            orbits.push_back(dataset.crystallographic_orbits[k]);
        }
        result.siteLabels = makeSiteLabels(result.ions, orbits);
    } catch (...) {
        reportAndRethrow();
    }
    return result;
}

SpaceGroupTypeSearcher::SymmetryVariables SpaceGroupTypeSearcher::getConventionalOutputVariables(
    const SpglibCell& cell) const {
    FoundDataset found = obtainDataset(cell, precision, *this, "getConventionalOutputVariables");
    const SpglibDataset& dataset = *found.dataset;
    SymmetryVariables result;
    try {
        result.spaceGroupNumber = SpaceGroupNumber(dataset.spacegroup_number);
        // Checked before the narrowing to 16 bits, which would otherwise wrap a larger count
        // silently.
        if (dataset.n_std_atoms < 0 || static_cast<std::size_t>(dataset.n_std_atoms) > maximumAtomCount) {
            throw ApplicationException(typeid(*this), "getConventionalOutputVariables",
                                       "Number of standardized atoms is invalid.");
        }
        result.atomCount = static_cast<std::uint16_t>(dataset.n_std_atoms);
        result.unitCell = toUnitCell(dataset.std_lattice);
        result.precision = found.precision;
        std::vector<int> orbits;
        for (std::size_t j = 0; j < result.atomCount; ++j) {
            result.ions.push_back(ionOfType(cell, dataset.std_types[j], *this, "getConventionalOutputVariables"));
            result.positions.push_back(
                {dataset.std_positions[j][0], dataset.std_positions[j][1], dataset.std_positions[j][2]});
            // Wyckoff letters, site symmetries and orbits are given per input atom, so each
            // standardised atom borrows them from the first input atom with the same
            // primitive-cell number. With input numbers 0, 0, 1, a standardised atom of number 1
            // gets source 2.
            std::size_t source = 0;
            while (source < static_cast<std::size_t>(cell.atomCount) &&
                   dataset.mapping_to_primitive[source] != dataset.std_mapping_to_primitive[j]) {
                ++source;
            }
            // Without this check, the lookups below would read past the end of the dataset arrays.
            if (source == static_cast<std::size_t>(cell.atomCount)) {
                throw ApplicationException(typeid(*this), "getConventionalOutputVariables",
                                           "Could not find the input atom of a standardized atom.");
            }
            result.sourceIndices.push_back(static_cast<std::uint16_t>(source));
            result.wyckoffSymbols.emplace_back(dataset.wyckoffs[source]);
            result.siteSymmetrySymbols.emplace_back(toSiteSymmetryText(dataset.site_symmetry_symbols[source]));
            orbits.push_back(dataset.crystallographic_orbits[source]);
        }
        result.siteLabels = makeSiteLabels(result.ions, orbits);
    } catch (...) {
        reportAndRethrow();
    }
    return result;
}

SpaceGroupTypeSearcher::SymmetryVariables SpaceGroupTypeSearcher::getPrimitiveInputVariables(
    const SpglibCell& cell) const {
    // Starts from the conventional cell, whose labels, symbols and source indices are carried over
    // to the atoms kept below. spglib then supplies only the primitive lattice.
    const SymmetryVariables conventional = getConventionalOutputVariables(cell);
    // Never above the precision at which the group was found (a larger one may see a
    // pseudo-translation), and at most 0.3 angstrom, beyond which spglib refuses to standardise.
    const double standardizationPrecision = std::min(conventional.precision, defaultPrecision);
    const PrimitiveLattice primitive = callStandardizePrimitive(toSpglibCell(conventional), standardizationPrecision);
    if (primitive.atomCount == 0) {
        throw ApplicationException(typeid(*this), "getPrimitiveInputVariables", "Could not find primitive structure.");
    }
    const UnitCell primitiveCell = toUnitCell(primitive.lattice);
    const UnitCell::Matrix& primitiveMatrix = primitiveCell.getLatticeMatrix();
    const UnitCell::Matrix inverse = primitiveCell.getInverseMatrix();

    SymmetryVariables result;
    result.spaceGroupNumber = conventional.spaceGroupNumber;
    result.unitCell = primitiveCell;
    result.precision = conventional.precision;
    for (std::size_t i = 0; i < conventional.atomCount; ++i) {
        // Goes from conventional fractional to Cartesian to primitive fractional coordinates; the
        // two lattices must therefore share one orientation, as they do without idealisation.
        Vector position = conventional.unitCell.toCartesianPosition(conventional.positions[i]) * inverse;
        for (double& coordinate : position) {
            coordinate = Internal::wrapFractionalCoordinate(coordinate);
        }
        bool duplicate = false;
        // Atoms that differ by a primitive lattice vector fall on one position, and the first of
        // them is kept. Only equal ions are compared, so different ions on one position both stay.
        for (std::size_t kept = 0; kept < result.positions.size() && !duplicate; ++kept) {
            if (!(result.ions[kept] == conventional.ions[i])) {
                continue;
            }
            const Vector difference = position - result.positions[kept];
            // The base-3 digits of shift, each less 1, run through the 27 neighbouring
            // translations: 5 gives (1, 0, -1) and 13 gives (0, 0, 0). Without them, coordinates
            // 0.9999999 and 0 would count as far apart although they meet across the cell face.
            for (int shift = 0; shift < 27 && !duplicate; ++shift) {
                const Vector shifted =
                    difference + Vector{double(shift % 3 - 1), double(shift / 3 % 3 - 1), double(shift / 9 - 1)};
                const Vector cartesian = shifted * primitiveMatrix;
                // The distance is taken in Cartesian coordinates, so the limit of 1e-6 means 0.001
                // bohr whatever the cell's shape.
                const double squared =
                    cartesian[0] * cartesian[0] + cartesian[1] * cartesian[1] + cartesian[2] * cartesian[2];
                duplicate = squared < duplicateDistanceSquared;
            }
        }
        if (duplicate) {
            continue;
        }
        result.ions.push_back(conventional.ions[i]);
        result.positions.push_back(position);
        result.siteLabels.push_back(conventional.siteLabels[i]);
        result.wyckoffSymbols.push_back(conventional.wyckoffSymbols[i]);
        result.siteSymmetrySymbols.push_back(conventional.siteSymmetrySymbols[i]);
        result.sourceIndices.push_back(conventional.sourceIndices[i]);
    }
    result.atomCount = static_cast<std::uint16_t>(result.positions.size());

    // Every lattice point of the conventional cell must carry the same atoms: otherwise atoms
    // would overlap in the primitive cell.
    const double ratio = std::abs(conventional.unitCell.getVolume() / primitiveCell.getVolume());
    if (std::abs(ratio * result.atomCount - conventional.atomCount) > 1e-3 * conventional.atomCount) {
        throw ApplicationException(typeid(*this), "getPrimitiveInputVariables", "Could not find primitive structure.");
    }
    return result;
}

std::vector<CrystallographicSymmetryOperation> SpaceGroupTypeSearcher::getSymmetryOperations(
    const SpglibCell& cell, const SpaceGroupNumber& required) const {
    // Overwritten on each try, so after the loop it tells only whether the last and smallest
    // precision gave a dataset. That selects between the two errors below.
    bool lastTryFoundDataset = false;
    for (int k = 0; k < triesOfPrecision; ++k) {
        // The same precisions at which the group was searched for, so that it is found again.
        const Dataset dataset = callGetDataset(cell, precisionOfTry(precision, k));
        lastTryFoundDataset = static_cast<bool>(dataset);
        // A dataset of another group does not end the search, since a smaller precision may still
        // give the required one.
        if (!dataset || !(SpaceGroupNumber(dataset->spacegroup_number) == required)) {
            continue;
        }
        std::vector<CrystallographicSymmetryOperation> operations;
        operations.reserve(static_cast<std::size_t>(dataset->n_operations));
        for (int i = 0; i < dataset->n_operations; ++i) {
            CrystallographicSymmetryOperation::Matrix linearPart;
            CrystallographicSymmetryOperation::Vector translation;
            for (std::size_t j = 0; j < 3; ++j) {
                for (std::size_t m = 0; m < 3; ++m) {
                    // spglib's rotations act on column vectors, this class on row vectors, so the
                    // indices are swapped. A rotation entry [0][1] of -1, meaning x' = -y, lands
                    // in linearPart(1, 0) and is written as -y in the first component.
                    linearPart(m, j) = dataset->rotations[i][j][m];
                }
                translation[j] = dataset->translations[i][j];
            }
            operations.emplace_back(linearPart, translation);
        }
        return operations;
    }
    if (!lastTryFoundDataset) {
        throw ApplicationException(typeid(*this), "getSymmetryOperations", "Could not obtain \"spglibDataset\".");
    }
    const ApplicationException exception(typeid(*this), "getSymmetryOperations",
                                         "Could not find the argument space group number.");
    std::cout << exception.toString() + "\n";
    throw exception;
}

CrystallographicInformation SpaceGroupTypeSearcher::buildCrystallographicInformation(
    const UnitCell& cell, const std::vector<const CrystallographicAtom*>& atoms, const SpaceGroupNumber& number) const {
    std::vector<Generic::IonicAtomicNumber> ions;
    std::vector<Vector> positions;
    ions.reserve(atoms.size());
    positions.reserve(atoms.size());
    // Pointers are followed without a check, so none may be null.
    for (const CrystallographicAtom* atom : atoms) {
        ions.push_back(atom->getIon());
        positions.push_back(atom->getPosition());
    }
    // Runs before the sites are built, so a failed search is raised before any complaint about
    // atoms without symmetry information. It also limits the atoms to 65535, which keeps the
    // multiplicities below within 16 bits.
    std::vector<CrystallographicSymmetryOperation> operations =
        getSymmetryOperations(toSpglibCell(cell, ions, positions), number);

    const UnitCell::Matrix inverse = cell.getInverseMatrix();
    std::vector<AtomSite> sites;
    std::vector<std::string> siteLabels;
    for (const CrystallographicAtom* atom : atoms) {
        // Sites are told apart by label alone, so an atom without symmetry information cannot be
        // assigned to one.
        if (!atom->hasSymmetryInformation()) {
            throw InvalidOperationException(typeid(*this), "getCrystallographicInformation",
                                            "Argument atoms do not have symmetry information.");
        }
        // siteLabels runs parallel to sites, so an index found in one is valid in the other.
        std::size_t index = 0;
        while (index < siteLabels.size() && siteLabels[index] != atom->getSiteLabel()) {
            ++index;
        }
        if (index < siteLabels.size()) {
            // A repeated label only raises the multiplicity; position, charge and symbols stay
            // those of the first atom with it. Labels Na1, Cl1, Na1 give two sites with
            // multiplicities 2 and 1.
            sites[index].setSiteMultiplicity(static_cast<std::uint16_t>(sites[index].siteMultiplicity() + 1));
            continue;
        }
        AtomSite site;
        site.setAtomicNumber(atom->getIon().getAtomicNumber());
        site.setFormalCharge(atom->getIon().getOxidationState().getValue());
        // Atoms carry Cartesian positions, while a site takes fractional ones in the given cell.
        site.setPosition(atom->getPosition() * inverse);
        site.setSiteLabel(atom->getSiteLabel());
        site.setSiteSymmetrySymbol(atom->getSiteSymmetrySymbol());
        site.setWyckoffSymbol(atom->getWyckoffSymbol());
        site.setSiteOccupancy(1.0);
        site.setSiteMultiplicity(1);
        sites.push_back(std::move(site));
        siteLabels.push_back(atom->getSiteLabel());
    }

    CrystallographicInformation information;
    information.setUnitCell(cell);
    information.getAtomSites() = std::move(sites);
    information.setSpaceGroupNumber(number);
    information.getSymmetryOperations() = std::move(operations);
    return information;
}

}  // namespace RoviVuzarod::Crystallography::Symmetry
