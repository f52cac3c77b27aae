// Replays every input that the fuzz targets ever found (tests/data/fuzz/<target>/) and the regression inputs
// kept beside them: each must end normally or with a reported failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../fuzz/FuzzTargets.hpp"

namespace {

namespace fs = std::filesystem;

// The files of a target's folder, sorted, with their content.
std::vector<std::pair<std::string, std::string>> findingsOf(const std::string& target) {
    // The file name comes first in each pair, so it decides the order and labels the failure, and
    // the bytes are read in binary mode so that a finding reaches the target unchanged.
    std::vector<std::pair<std::string, std::string>> findings;
    const fs::path folder = fs::path(TAVRIN_TEST_DATA_DIR) / "fuzz" / target;
    // A missing folder gives an empty list rather than the exception that directory_iterator would
    // throw; the ASSERT_FALSE in each test turns that into a plain failure.
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream stream(entry.path(), std::ios::binary);
            findings.emplace_back(entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(stream),
                                                                                std::istreambuf_iterator<char>()));
        }
    }
    // directory_iterator promises no order, so sorting keeps the replay order the same from run to
    // run.
    std::sort(findings.begin(), findings.end());
    return findings;
}

template <typename Target>
void replay(const std::string& target, const Target& run) {
    for (const auto& [name, content] : findingsOf(target)) {
        SCOPED_TRACE(target + "/" + name);
        // EXPECT rather than ASSERT lets the remaining findings run after one throws, and the
        // trace above names the file concerned.
        EXPECT_NO_THROW(run(content));
    }
}

TEST(FuzzFindings, CifReaderEndsNormallyOnEveryFinding) {
    // With no findings the replay loop would run zero times and the test would pass without
    // checking anything.
    ASSERT_FALSE(findingsOf("cif_reader").empty());
    replay("cif_reader", [](const std::string& text) { TavrinFuzz::readCif(text); });
    // The same findings run a second time through the crystal analysis, so a text that the reader
    // accepts is also tried in the steps behind it.
    replay("cif_reader", [](const std::string& text) { TavrinFuzz::analyseCrystal(text); });
}

TEST(FuzzFindings, CrystalExtractionEndsNormallyOnEveryFinding) {
    ASSERT_FALSE(findingsOf("crystal_extraction").empty());
    replay("crystal_extraction", [](const std::string& text) { TavrinFuzz::analyseCrystal(text); });
}

TEST(FuzzFindings, ParameterReadersEndNormallyOnEveryFinding) {
    ASSERT_FALSE(findingsOf("parameter_readers").empty());
    replay("parameter_readers", [](const std::string& text) { TavrinFuzz::readParameters(text); });
}

TEST(FuzzFindings, PredictionInputEndsNormallyOnEveryFinding) {
    ASSERT_FALSE(findingsOf("prediction_input").empty());
    replay("prediction_input", [](const std::string& text) { TavrinFuzz::readPrediction(text); });
}

}  // namespace
