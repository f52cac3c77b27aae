// Fixture for tests of code that reads the process-wide radius tables: every test starts and ends with them empty.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/CovalentRadiusTable.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/IonicRadiusTable.hpp"
#include "System/IO/StreamReader.hpp"

namespace TavrinTest {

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
