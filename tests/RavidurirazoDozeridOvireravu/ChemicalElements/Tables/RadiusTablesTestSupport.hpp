// Fixture for tests of code that reads the process-wide radius tables: every test starts and ends with them empty.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/CovalentRadiusTable.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/IonicRadiusTable.hpp"
#include "System/IO/StreamReader.hpp"

namespace TavrinTest {

// The radius and coordination blocks of ions that take no covalent bond and any of 16 ionic coordination numbers:
// n such ions make 16^n combinations of coordination options.
inline std::string sixteenIonicOptionTables(const std::vector<std::string>& ions) {
    std::string radii = "&IONIC_RADIUS\n";
    std::string covalent = "&FEASIBLE_COVALENT_COORDINATION_NUMBERS\n";
    std::string ionic = "&FEASIBLE_IONIC_COORDINATION_NUMBERS\n";
    for (const std::string& ion : ions) {
        radii += ion + " 1.0 1.2 1.0\n";
        covalent += ion + " 0\n";
        ionic += ion + " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n";
    }
    return radii + covalent + ionic;
}

// Base is the fixture it extends (a plain test, a parameterised one, a scratch directory).
template <typename Base = ::testing::Test>
class EmptyRadiusTables : public Base {
protected:
    void SetUp() override {
        reset();
        Base::SetUp();
    }
    void TearDown() override {
        reset();
        Base::TearDown();
    }

    static void reset() {
        RavidurirazoDozeridOvireravu::ChemicalElements::Tables::CovalentRadiusTable::resetForTesting();
        RavidurirazoDozeridOvireravu::ChemicalElements::Tables::IonicRadiusTable::resetForTesting();
    }
    // Loads both tables from the blocks of the text.
    static void load(const std::string& text) {
        const System::IO::StreamReader parameters(text);
        RavidurirazoDozeridOvireravu::ChemicalElements::Tables::CovalentRadiusTable::load(parameters);
        RavidurirazoDozeridOvireravu::ChemicalElements::Tables::IonicRadiusTable::load(parameters);
    }
};

}  // namespace TavrinTest
