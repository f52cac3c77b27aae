// Staged publication: complete objects under final names, taken names left alone, abandoned stagings swept.
#include "System/IO/StagedPublication.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "System/IO/ScratchDirectory.hpp"

namespace {

namespace fs = std::filesystem;
using System::IO::StagedPublication;
using TavrinTest::readFile;
using TavrinTest::writeFile;

class StagedPublicationTest : public TavrinTest::ScratchDirectory {
protected:
    std::set<std::string> entries(const fs::path& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
};

// The id of a process that has ended and been reaped.
pid_t goneProcessId() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST_F(StagedPublicationTest, FolderAppearsCompleteOnceAndNeverReplacesWhatIsThere) {
    const fs::path type = root / "Type-1";
    EXPECT_TRUE(StagedPublication::publishFolder(type, [&](const fs::path& staging) {
        EXPECT_EQ(staging.parent_path(), type.parent_path());
        EXPECT_EQ(staging.filename().string().front(), '.');
        writeFile(staging / "fingerprint.txt", "first\n");
    }));
    // A second publisher of the same name loses and leaves no trace; the first folder stays whole.
    EXPECT_FALSE(StagedPublication::publishFolder(
        type, [](const fs::path& staging) { writeFile(staging / "fingerprint.txt", "second\n"); }));
    // An empty folder in the way is not replaced either.
    fs::create_directory(root / "Type-2");
    EXPECT_FALSE(StagedPublication::publishFolder(root / "Type-2",
                                                  [](const fs::path& staging) { writeFile(staging / "x", "x"); }));
    // A failing build passes on and leaves nothing.
    EXPECT_THROW(StagedPublication::publishFolder(root / "Type-3",
                                                  [](const fs::path&) { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    EXPECT_EQ(entries(root), (std::set<std::string>{"Type-1", "Type-2"}));
    EXPECT_EQ(entries(type), (std::set<std::string>{"fingerprint.txt"}));
    EXPECT_EQ(readFile(type / "fingerprint.txt"), "first\n");
    EXPECT_TRUE(fs::is_empty(root / "Type-2"));
}

TEST_F(StagedPublicationTest, FileIsReplacedOnlyWhenAskedAndNeverHalfWritten) {
    const fs::path report = root / "resultReport.txt";
    writeFile(report, "old\n");
    EXPECT_FALSE(StagedPublication::publishFile(
        report, [](const fs::path& staging) { writeFile(staging, "new\n"); }, false));
    EXPECT_EQ(readFile(report), "old\n");
    EXPECT_THROW(StagedPublication::publishFile(
                     report,
                     [](const fs::path& staging) {
                         writeFile(staging, "ne");
                         throw std::runtime_error("disk full");
                     },
                     true),
                 std::runtime_error);
    EXPECT_EQ(readFile(report), "old\n");
    EXPECT_TRUE(StagedPublication::publishFile(
        report, [](const fs::path& staging) { writeFile(staging, "new\n"); }, true));
    EXPECT_EQ(readFile(report), "new\n");
    EXPECT_EQ(entries(root), (std::set<std::string>{"resultReport.txt"}));
}

TEST_F(StagedPublicationTest, MoveAcrossFileSystemsPublishesACompleteCopyAndThenRemovesTheSource) {
    const TavrinTest::OtherFileSystemFolder other(root);
    if (other.path.empty()) {
        GTEST_SKIP() << "no second file system beside " << root;
    }
    const fs::path factory = root / "Mpi_0";
    const fs::path source = factory / "Mpi_0_Production_1";
    fs::create_directories(source / "inner");
    writeFile(source / "optimizationProcess.md", "2\nframe\n");
    writeFile(source / "inner" / "note.txt", "x");
    fs::create_symlink("optimizationProcess.md", source / "link");
    const fs::path type = other.path / "Type-1";
    fs::create_directory(type);

    ASSERT_TRUE(StagedPublication::moveNew(source, type / "Mpi_0_Production_1"));
    EXPECT_EQ(entries(type), (std::set<std::string>{"Mpi_0_Production_1"}));
    EXPECT_EQ(readFile(type / "Mpi_0_Production_1" / "optimizationProcess.md"), "2\nframe\n");
    EXPECT_EQ(readFile(type / "Mpi_0_Production_1" / "inner" / "note.txt"), "x");
    EXPECT_EQ(fs::read_symlink(type / "Mpi_0_Production_1" / "link"), "optimizationProcess.md");
    EXPECT_TRUE(entries(factory).empty());

    // A taken name is left alone and so is the source; a file moves too.
    fs::create_directories(source);
    writeFile(source / "optimizationProcess.md", "second\n");
    EXPECT_FALSE(StagedPublication::moveNew(source, type / "Mpi_0_Production_1"));
    EXPECT_EQ(readFile(source / "optimizationProcess.md"), "second\n");
    EXPECT_TRUE(StagedPublication::moveNew(source / "optimizationProcess.md", type / "moved.md"));
    EXPECT_EQ(readFile(type / "moved.md"), "second\n");
    EXPECT_EQ(entries(type), (std::set<std::string>{"Mpi_0_Production_1", "moved.md"}));

    // A copy that fails half-way (a pipe cannot be copied) leaves the source whole and no staging behind.
    writeFile(source / "a.txt", "a");
    ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0644), 0);
    EXPECT_THROW(StagedPublication::moveNew(source, type / "Mpi_0_Production_2"), fs::filesystem_error);
    EXPECT_EQ(entries(source), (std::set<std::string>{"a.txt", "pipe"}));
    EXPECT_EQ(entries(type), (std::set<std::string>{"Mpi_0_Production_1", "moved.md"}));
    EXPECT_EQ(entries(factory), (std::set<std::string>{"Mpi_0_Production_1"}));
}

TEST_F(StagedPublicationTest, StagingNamesAreUniqueToProcessAndCall) {
    const fs::path first = StagedPublication::getStagingPath(root / "Type-1");
    const fs::path second = StagedPublication::getStagingPath(root / "Type-1");
    EXPECT_NE(first, second);
    EXPECT_EQ(StagedPublication::toStagingProcessId(first.filename().string()), ::getpid());
    for (const char* name : {"Type-1", ".Type-1.incomplete", ".incomplete-12", ".incomplete-12-", ".x.incomplete-1x-2",
                             "x.incomplete-12-3", ".x.incomplete--3"}) {
        EXPECT_EQ(StagedPublication::toStagingProcessId(name), 0) << name;
    }
    EXPECT_EQ(StagedPublication::toStagingProcessId(".incomplete-12-3"), 12);
    EXPECT_EQ(StagedPublication::toStagingProcessId(".Type-1.incomplete-12-3"), 12);
}

TEST_F(StagedPublicationTest, SweepRemovesOnlyStagingsOfGoneProcessesAndFollowsNoLink) {
    const std::string gone = std::to_string(goneProcessId());
    const std::string own = std::to_string(::getpid());
    const fs::path deep = root / "Optima" / "Na_Cl" / "SpaceGroup-225";
    fs::create_directories(deep / "Type-1");
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    writeFile(outside / "keep.txt", "x\n");

    const std::vector<fs::path> removed = {deep / (".Type-2.incomplete-" + gone + "-0"),
                                           root / (".incomplete-" + gone + "-17"),
                                           deep / "Type-1" / (".optimalStructure.cif.incomplete-" + gone + "-3")};
    fs::create_directories(removed[0] / "inner");
    fs::create_directory_symlink(outside, removed[0] / "link");
    fs::create_directories(removed[1]);
    writeFile(removed[2], "half");
    const std::vector<fs::path> kept = {deep / (".Type-3.incomplete-" + own + "-0"),
                                        deep / (".Type-4.incomplete-1-0"),  // the init process lives
                                        deep / ".Type-5.incomplete", deep / "Type-1",
                                        root / (".incomplete-" + gone + "-5")};
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
        fs::create_directories(kept[i]);
    }
    fs::create_directory_symlink(outside, kept.back());

    StagedPublication::removeAbandonedStagings(root);
    for (const fs::path& path : removed) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    }
    for (const fs::path& path : kept) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    }
    EXPECT_TRUE(fs::is_regular_file(outside / "keep.txt"));
    StagedPublication::removeAbandonedStagings(root / "missing");
}

}  // namespace
