// The one walk of a run's folders at its start: the check, the CIF listing and the leftovers of killed runs, which
// are removed only once every check has passed.
#include "RavidurirazoDozeridOvireravu/ApplicationServices/RunFolders.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "System/ExceptionServices/IException.hpp"
#include "System/IO/ScratchDirectory.hpp"
#include "System/IO/StagedPublication.hpp"

namespace {

namespace fs = std::filesystem;
using RavidurirazoDozeridOvireravu::ApplicationServices::CifTreeUse;
using RavidurirazoDozeridOvireravu::ApplicationServices::RunFolders;
using RavidurirazoDozeridOvireravu::ApplicationServices::verifyRunFolders;

bool isThere(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}


// A socket at path, bound at a short name first (a socket's name is short) and renamed there.
void makeSocket(const fs::path& path) {
    const fs::path shortName = fs::temp_directory_path() / ("tavrin-socket-" + std::to_string(::getpid()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, shortName.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << shortName;
    ::close(socket);
    fs::rename(shortName, path);
}

class RunFoldersTest : public TavrinTest::ScratchDirectory {
protected:
    System::IO::StreamReader settings() const {
        return System::IO::StreamReader("Cif.Database.Folder.Path \"" + (root / "cif").string() +
                                        "\"\nWork.Folder.Path \"" + (root / "work").string() + "\"\n");
    }
};

// Staging objects of a killed run stay until a later run finds their process gone: every kind of object of exactly
// that name form goes, deep in the tree too, but only when the sweep runs; links are neither removed nor followed.
TEST_F(RunFoldersTest, LeftoversOfAGoneProcessAreFoundByTheCheckAndRemovedByTheSweep) {
    if (!System::IO::StagedPublication::isHostIdentityKnown()) {
        GTEST_SKIP() << "without the pid namespace no leftover is removed";
    }
    const fs::path tree = root / "work" / "ExtractedCrystals";
    fs::create_directories(tree);
    const std::string gone = std::to_string(TavrinTest::goneProcessId());
    const std::string own = std::to_string(::getpid());
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    writeFile(outside / "keep.txt", "x\n");

    std::vector<fs::path> removed{tree / (".incomplete-" + gone + "-0"), tree / (".incomplete-" + gone + "-17"),
                                  tree / "Optima" / "SpaceGroup-225" / (".incomplete-" + gone + "-3"),
                                  tree / (".incomplete-" + gone + "-6"), tree / (".Type-1.incomplete-" + gone + "-8"),
                                  tree / (".Type-2.incomplete-" + gone + "-9")};
    for (std::size_t i = 0; i < 3; ++i) {
        fs::create_directories(removed[i] / "Na_1_Cl_1");
        writeFile(removed[i] / "Na_1_Cl_1" / "detailedFingerprint.txt", "x\n");
        fs::create_directory_symlink(outside, removed[i] / "link");
    }
    writeFile(removed[3], "a file\n");
    ASSERT_EQ(::mkfifo(removed[4].c_str(), 0644), 0);
    makeSocket(removed[5]);
    const std::vector<std::string> keptNames = {
        ".incomplete-" + own + "-0",   ".incomplete-1-0",           ".incomplete-" + gone, ".incomplete-" + gone + "-",
        ".incomplete-" + gone + "-1x", "incomplete-" + gone + "-0", ".Type-1.incomplete"};
    for (const std::string& name : keptNames) {
        fs::create_directories(tree / name);
    }
    const fs::path link = tree / (".incomplete-" + gone + "-5");
    fs::create_directory_symlink(outside, link);

    RunFolders folders = verifyRunFolders(settings(), nullptr, "Work.Folder.Path", {"ExtractedCrystals"});
    for (const fs::path& path : removed) {
        EXPECT_TRUE(isThere(path)) << "removed by the check itself: " << path;
    }
    folders.leftovers.remove();
    for (const fs::path& path : removed) {
        EXPECT_FALSE(isThere(path)) << path;
    }
    for (const std::string& name : keptNames) {
        EXPECT_TRUE(fs::is_directory(tree / name)) << name;
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_regular_file(outside / "keep.txt"));
}

// A refusal anywhere, in any tree of the run, comes before the sweep removes anything.
TEST_F(RunFoldersTest, NothingIsSweptWhenATreeIsRefused) {
    const fs::path leftover = root / "work" / "Factory" / (".Production_1.incomplete-" + std::to_string(TavrinTest::goneProcessId()) + "-0");
    fs::create_directories(leftover);
    const fs::path open = root / "work" / "DesignedCrystals" / "Optima";
    fs::create_directories(open);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    EXPECT_THROW(verifyRunFolders(settings(), nullptr, "Work.Folder.Path", {"Factory", "DesignedCrystals"}),
                 System::ExceptionServices::IException);
    EXPECT_TRUE(fs::is_directory(leftover));
}

// The CIF tree is listed in the same walk: files and links to files named like CIF files; another object of such a
// name is named, another user's link in a shared sticky folder is named and counted, and not followed. Only what is
// named like a CIF file is judged, and a linked folder is neither listed nor checked.
TEST_F(RunFoldersTest, TheCifTreeIsListedAndWhatCannotBeReadIsNamed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give entries to another user";
    }
    const fs::path cif = root / "cif";
    const fs::path shared = cif / "shared";
    fs::create_directories(shared);
    fs::create_directories(root / "work");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    writeFile(cif / "a.cif", "data_a\n");
    fs::create_symlink(cif / "a.cif", cif / "linked.cif");
    ASSERT_EQ(::mkfifo((cif / "pipe.cif").c_str(), 0644), 0);
    writeFile(shared / "theirs.cif", "data_b\n");
    ASSERT_EQ(::chown((shared / "theirs.cif").c_str(), 65534, 65534), 0);
    fs::create_symlink(root / "secret.cif", shared / "planted.cif");
    ASSERT_EQ(::lchown((shared / "planted.cif").c_str(), 65534, 65534), 0);
    writeFile(root / "secret.cif", "data_secret\n");
    const std::string gone = std::to_string(TavrinTest::goneProcessId());
    const fs::path staging = cif / (".a.cif.incomplete-" + gone + "-0");
    writeFile(staging, "half a crystal");
    // A run makes only files beside the user's: a pipe of that name is the user's own.
    const fs::path pipe = cif / (".a.cif.incomplete-" + gone + "-1");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // What is not read is not judged: another user's links that are no CIF files, and a folder that a link leads
    // to (the listing does not follow it), however open or foreign what is inside it.
    const fs::path scratch = root / "scratch";
    fs::create_directories(scratch / "theirs");
    fs::create_directories(scratch / "open");
    ASSERT_EQ(::chmod(scratch.c_str(), 01777), 0);
    ASSERT_EQ(::chmod((scratch / "open").c_str(), 0777), 0);
    ASSERT_EQ(::chown((scratch / "theirs").c_str(), 65534, 65534), 0);
    fs::create_directory_symlink(scratch, cif / "scratch");
    fs::create_directory_symlink(scratch, cif / "folder.cif");
    fs::create_symlink(root / "secret.cif", shared / "notes.txt");
    fs::create_directory_symlink(scratch, shared / "archive");
    fs::create_symlink(root / "gone", shared / "dangling");
    for (const char* name : {"notes.txt", "archive", "dangling"}) {
        ASSERT_EQ(::lchown((shared / name).c_str(), 65534, 65534), 0);
    }

    std::vector<std::pair<std::string, std::string>> reports;
    const CifTreeUse use{fs::path(), typeid(RunFoldersTest), "getCifFilePaths",
                         [&](const fs::path& path, const std::string& report) {
                             reports.emplace_back(path.generic_string(), report);
                         }};
    RunFolders folders = verifyRunFolders(settings(), &use, "Work.Folder.Path", {});
    EXPECT_EQ(folders.cifTree.files,
              (RavidurirazoDozeridOvireravu::ApplicationServices::CifFileList{cif / "a.cif", cif / "linked.cif",
                                                                            shared / "theirs.cif"}));
    EXPECT_EQ(folders.cifTree.passedLinkCount, 1u);
    ASSERT_EQ(reports.size(), 2u);
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports[0].first, (cif / "pipe.cif").generic_string());
    EXPECT_NE(reports[0].second.find("Message    : Could not find the file of \"" + (cif / "pipe.cif").generic_string() +
                                     "\" (it is a named pipe, not a regular file).\n"),
              std::string::npos)
        << reports[0].second;
    EXPECT_EQ(reports[1].first, (shared / "planted.cif").generic_string());
    EXPECT_NE(reports[1].second.find("(a symbolic link) belongs to another user"), std::string::npos)
        << reports[1].second;
    EXPECT_NE(reports[1].second.find("it is not followed"), std::string::npos) << reports[1].second;

    // A run that rewrites the files refuses another user's file or link among them before it writes anything.
    CifTreeUse rewriting = use;
    rewriting.rewritten = true;
    std::string refusal;
    try {
        verifyRunFolders(settings(), &rewriting, "Work.Folder.Path", {});
    } catch (const System::ExceptionServices::IException& error) {
        refusal = error.getMessage();
    }
    EXPECT_TRUE(refusal.starts_with("The entry \"" + (shared / "theirs.cif").generic_string() + "\" (a regular file)") ||
                refusal.starts_with("The entry \"" + (shared / "planted.cif").generic_string() + "\" (a symbolic link)"))
        << refusal;

    // The staging file beside a listed file is found, and removed only by a run that rewrites the files.
    EXPECT_TRUE(isThere(staging));
    if (System::IO::StagedPublication::isHostIdentityKnown()) {
        folders.cifTree.leftovers.remove();
        EXPECT_FALSE(isThere(staging));
        EXPECT_TRUE(isThere(pipe));
    }
}

}  // namespace
