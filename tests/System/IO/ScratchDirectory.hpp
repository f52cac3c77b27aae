// Empty directory under the system temporary directory, removed again with the fixture.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace TavrinTest {

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}
// The whole content; empty when the file cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

class ScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            "tavrin-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::to_string(::getpid());
        std::replace(name.begin(), name.end(), '/', '_');
        root = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    static void writeFile(const std::filesystem::path& path, const std::string& content) {
        TavrinTest::writeFile(path, content);
    }
    static std::string readFile(const std::filesystem::path& path) { return TavrinTest::readFile(path); }

    std::filesystem::path root;
};

}  // namespace TavrinTest
