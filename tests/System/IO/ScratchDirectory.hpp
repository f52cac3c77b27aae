// Empty directory under the system temporary directory, removed again with the fixture.
#pragma once

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace TavrinTest {

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}
// The whole content; empty when the file cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// A fresh folder on another file system than near (a memory file system), removed again with its contents;
// its path is empty when there is no such file system.
class OtherFileSystemFolder {
public:
    explicit OtherFileSystemFolder(const std::filesystem::path& near) {
        const std::filesystem::path candidate =
            std::filesystem::path("/dev/shm") / ("tavrin-other-" + near.filename().string());
        struct stat nearStatus {};
        struct stat otherStatus {};
        if (::stat(near.c_str(), &nearStatus) == 0 && ::stat("/dev/shm", &otherStatus) == 0 &&
            nearStatus.st_dev != otherStatus.st_dev && ::mkdir(candidate.c_str(), 0755) == 0) {
            path = candidate;
        }
    }
    OtherFileSystemFolder(const OtherFileSystemFolder&) = delete;
    OtherFileSystemFolder& operator=(const OtherFileSystemFolder&) = delete;
    ~OtherFileSystemFolder() {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }

    std::filesystem::path path;
};

// The id of a process that has ended and been reaped: the owner of a killed run's leftovers.
inline pid_t goneProcessId() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

// Runs body in a child process as user (group the same, no other groups) and returns what it returns, or -1 when
// the child could not become that user or did not end normally.
template <typename Body>
int runAsUser(uid_t user, const Body& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) {
            ::_exit(255);
        }
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) {
        return -1;
    }
    return WEXITSTATUS(status);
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
