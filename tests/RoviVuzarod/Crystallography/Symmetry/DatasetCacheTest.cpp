// A structure converted to its primitive and its conventional cell is searched once; any change of the inputs of
// a search, however small, searches again; the converted structures are those of fresh searches. Primitive
// standardisations of equal inputs are kept the same way.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <spglib.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupTypeSearcher.hpp"
#include "SymmetryTestStructures.hpp"

namespace {
std::atomic<int> datasetCalls{0};
std::atomic<int> standardisationCalls{0};
}  // namespace

// The calls of the searcher reach this definition first; it counts them and forwards to the library.
extern "C" SpglibDataset* spg_get_dataset(double lattice[3][3], double position[][3], const int types[], int num_atom,
                                          double symprec) {
    static const auto next = reinterpret_cast<decltype(&spg_get_dataset)>(::dlsym(RTLD_NEXT, "spg_get_dataset"));
    ++datasetCalls;
    return next(lattice, position, types, num_atom, symprec);
}

// The same for the standardisations.
extern "C" int spg_standardize_cell(double lattice[3][3], double position[][3], int types[], int num_atom,
                                    int to_primitive, int no_idealize, double symprec) {
    static const auto next =
        reinterpret_cast<decltype(&spg_standardize_cell)>(::dlsym(RTLD_NEXT, "spg_standardize_cell"));
    ++standardisationCalls;
    return next(lattice, position, types, num_atom, to_primitive, no_idealize, symprec);
}

namespace {

using RoviVuzarod::Crystallography::UnitCell;
using RoviVuzarod::Crystallography::Symmetry::SpaceGroupNumber;
using RoviVuzarod::Crystallography::Symmetry::SpaceGroupTypeSearcher;
using SymmetryTestStructures::bohrPerAngstrom;
using SymmetryTestStructures::ExpandedCrystal;
using SymmetryTestStructures::loadExpandedCif;
using SymmetryTestStructures::TaggedAtom;

struct Converted {
    UnitCell cell;
    std::vector<TaggedAtom> atoms;
    SpaceGroupNumber number;
};

Converted convert(const ExpandedCrystal& crystal, double precision, bool primitive) {
    Converted result{crystal.cell, crystal.atoms, SpaceGroupNumber()};
    const SpaceGroupTypeSearcher searcher(precision);
    if (primitive) {
        searcher.convertToPrimitiveStructure(result.cell, result.atoms, result.number);
    } else {
        searcher.convertToConventionalStructure(result.cell, result.atoms, result.number);
    }
    return result;
}

void expectSame(const Converted& left, const Converted& right) {
    EXPECT_EQ(left.cell.getLatticeMatrix(), right.cell.getLatticeMatrix());
    EXPECT_EQ(left.number, right.number);
    ASSERT_EQ(left.atoms.size(), right.atoms.size());
    for (std::size_t k = 0; k < left.atoms.size(); ++k) {
        EXPECT_EQ(left.atoms[k].getPosition(), right.atoms[k].getPosition()) << k;
        EXPECT_EQ(left.atoms[k].getSiteLabel(), right.atoms[k].getSiteLabel()) << k;
        EXPECT_EQ(left.atoms[k].tag, right.atoms[k].tag) << k;
    }
}

TEST(DatasetCache, EqualInputsAreSearchedOnceAndAnyChangeSearchesAgain) {
    // Monoclinic tenorite, so that no cubic symmetry hides a transposed input.
    const ExpandedCrystal tenorite = loadExpandedCif("libavogadro-data_CuO-Tenorite.cif");
    const double precision = 0.1 * bohrPerAngstrom;
    // In a thread of its own, whose searches are all its own.
    std::thread([&] {
        datasetCalls = 0;
        const Converted primitive = convert(tenorite, precision, true);
        const Converted conventional = convert(tenorite, precision, false);
        EXPECT_EQ(datasetCalls, 1);
        EXPECT_EQ(primitive.number.getValue(), 15);
        EXPECT_EQ(conventional.atoms.size(), 8u);

        // Another precision, and one atom moved by the smallest step: new searches.
        static_cast<void>(convert(tenorite, std::nextafter(precision, 1.0), false));
        EXPECT_EQ(datasetCalls, 2);
        ExpandedCrystal moved = tenorite;
        auto position = moved.atoms[3].getPosition();
        position[1] = std::nextafter(position[1], 10.0);
        moved.atoms[3].setPosition(position);
        static_cast<void>(convert(moved, precision, false));
        EXPECT_EQ(datasetCalls, 3);

        // The kept dataset gives what a fresh search gives: compare with a thread that has none kept.
        Converted freshPrimitive;
        Converted freshConventional;
        std::thread([&] {
            freshConventional = convert(tenorite, precision, false);
            freshPrimitive = convert(tenorite, precision, true);
        }).join();
        expectSame(primitive, freshPrimitive);
        expectSame(conventional, freshConventional);
    }).join();
}

TEST(DatasetCache, EqualStandardisationsRunOnceAndAnotherPrecisionRunsAgain) {
    // Body-centred tetragonal anatase: the primitive cell comes from the standardisation, not from the input cell.
    const ExpandedCrystal anatase = loadExpandedCif("libavogadro-data_TiO2-Anatase.cif");
    const double precision = 0.1 * bohrPerAngstrom;
    std::thread([&] {
        standardisationCalls = 0;
        const Converted first = convert(anatase, precision, true);
        const Converted again = convert(anatase, precision, true);
        EXPECT_EQ(standardisationCalls, 1);
        EXPECT_EQ(first.number.getValue(), 141);
        EXPECT_EQ(first.atoms.size(), 6u);
        expectSame(first, again);

        // Below 0.3 angstrom the standardisation runs at the precision of the search: another one runs again.
        static_cast<void>(convert(anatase, std::nextafter(precision, 1.0), true));
        EXPECT_EQ(standardisationCalls, 2);

        Converted fresh;
        std::thread([&] { fresh = convert(anatase, precision, true); }).join();
        expectSame(again, fresh);
    }).join();
}

}  // namespace
