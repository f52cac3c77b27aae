// Staged publication: complete objects under final names, taken names left alone, abandoned stagings swept.
#include "System/IO/StagedPublication.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "System/ExceptionServices/IException.hpp"
#include "System/IO/CreateOption.hpp"
#include "System/IO/File.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/LockHolder.hpp"
#include "System/IO/ScratchDirectory.hpp"

namespace {

namespace fs = std::filesystem;
using System::IO::FileStream;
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

// The sweep of a run's start: the check of the tree, which finds the leftovers, then their removal.
void sweep(const fs::path& tree) {
    System::IO::LeftoverSweep leftovers;
    System::IO::TrustedTrees trees;
    trees.verify(tree, System::IO::TrustedTrees::Use::write, leftovers);
    trees.finish();
    leftovers.remove();
}

using TavrinTest::goneProcessId;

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
        report, [](const FileStream& staging) { staging.write("new\n"); }, StagedPublication::Replacement::none));
    EXPECT_EQ(readFile(report), "old\n");
    EXPECT_THROW(StagedPublication::publishFile(
                     report,
                     [](const FileStream& staging) {
                         staging.write("ne");
                         throw std::runtime_error("disk full");
                     },
                     StagedPublication::Replacement::ownFile),
                 std::runtime_error);
    EXPECT_EQ(readFile(report), "old\n");
    EXPECT_TRUE(StagedPublication::publishFile(
        report, [](const FileStream& staging) { staging.write("new\n"); }, StagedPublication::Replacement::ownFile));
    EXPECT_EQ(readFile(report), "new\n");
    EXPECT_EQ(entries(root), (std::set<std::string>{"resultReport.txt"}));
}

// A result file never takes over the owner or the mode of the file it replaces: it is the run's own, made 0664 less
// the umask (a copy: the source's bits within those), even over a file of another user's that every user may write.
// Only an input rewritten in place keeps its bits.
TEST_F(StagedPublicationTest, AReplacedFileIsTheRunsOwnUnlessAnInputIsRewritten) {
    writeFile(root / "source.cif", "data_x\n");
    ASSERT_EQ(::chmod((root / "source.cif").c_str(), 0644), 0);
    const auto write = [](const FileStream& staging) { staging.write("new\n"); };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> replace;
        mode_t mode;      // asked for, less the umask
        bool keepsItsOwn; // the replaced file's owner and bits
    };
    const std::vector<Case> cases{
        {"a report", [&](const fs::path& p) { StagedPublication::publishFile(p, write, StagedPublication::Replacement::ownFile); },
         0664, false},
        {"a copy", [&](const fs::path& p) {
             System::IO::File::copy(root / "source.cif", p, System::IO::CreateOption::replaceExisting);
         }, 0644, false},
        {"an input rewritten", [&](const fs::path& p) {
             StagedPublication::publishFile(p, write, StagedPublication::Replacement::keepingItsBits);
         }, 0666, true},
    };
    const mode_t umask = ::umask(002);
    const uid_t otherUser = ::geteuid() == 0 ? 65534 : ::geteuid();
    for (const Case& c : cases) {
        const fs::path file = root / "replaced.cif";
        writeFile(file, "old\n");
        ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        ASSERT_EQ(::chown(file.c_str(), otherUser, otherUser), 0);
        c.replace(file);
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0) << c.name;
        EXPECT_EQ(status.st_mode & 07777, c.keepsItsOwn ? 0666u : (c.mode & ~mode_t(002))) << c.name;
        EXPECT_EQ(status.st_uid, c.keepsItsOwn ? otherUser : ::geteuid()) << c.name;
        fs::remove(file);
    }
    ::umask(umask);
}

// Another user who may write the folder swaps the staging file while it is built: for a link to a file of the
// run's user, or for a file of its own. Nothing goes into the file it points to, nothing is published, and the
// failure names the final path and the reason. For the report writers (a stream) and the copies alike.
TEST_F(StagedPublicationTest, SwappedStagingFileIsNeitherWrittenThroughNorPublished) {
    const fs::path destination = root / "input.cif";
    const fs::path victim = root / "private" / "secret.txt";
    fs::create_directory(root / "private");
    writeFile(root / "source.txt", "copied\n");
    const auto swap = [&](const FileStream& staging, bool toLink) {
        fs::remove(staging.getPath());
        if (toLink) {
            fs::create_symlink(victim, staging.getPath());
        } else {
            writeFile(staging.getPath(), "theirs\n");
        }
    };
    const auto byStream = [](const FileStream& staging) { staging.write("variant\n"); };
    const auto byCopy = [&](const FileStream& staging) {
        System::IO::File::copyInto(root / "source.txt", staging.getPath(), staging.getIdentity());
    };
    const std::string name = "\"" + destination.generic_string() + "\"";
    struct Case {
        std::string label;
        bool toLink;
        bool swapFirst;
        std::function<void(const FileStream&)> write;
        std::string report;
    };
    const std::vector<Case> cases{
        {"link, then a stream writes", true, true, byStream,
         "Could not open the file of " + name + " (Too many levels of symbolic links)."},
        {"file, then a stream writes", false, true, byStream,
         "Could not write the file of " + name + " (another object has taken its place)."},
        {"link, then a copy", true, true, byCopy,
         "filesystem error: copy_file: Too many levels of symbolic links [" + (root / "source.txt").string() + "] [" +
             destination.string() + "]"},
        {"file, then a copy", false, true, byCopy,
         "Could not write the file of " + name + " (another object has taken its place)."},
        {"written, then a link", true, false, byStream,
         "Could not write the file of " + name + " (another object has taken its place)."},
        {"written, then a file", false, false, byStream,
         "Could not write the file of " + name + " (another object has taken its place)."},
    };
    for (const Case& c : cases) {
        writeFile(destination, "original\n");
        writeFile(victim, "secret\n");
        std::string report = "no failure";
        try {
            StagedPublication::publishFile(
                destination,
                [&](const FileStream& staging) {
                    if (c.swapFirst) {
                        swap(staging, c.toLink);
                    }
                    c.write(staging);
                    if (!c.swapFirst) {
                        swap(staging, c.toLink);
                    }
                },
                StagedPublication::Replacement::keepingItsBits);
        } catch (const System::ExceptionServices::IException& error) {
            report = error.getMessage();
        } catch (const std::exception& error) {
            report = error.what();
        }
        EXPECT_EQ(report, c.report) << c.label;
        EXPECT_EQ(readFile(victim), "secret\n") << c.label;
        EXPECT_EQ(readFile(destination), "original\n") << c.label;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(destination))) << c.label;
        // What took the staging name is not the run's to publish or remove.
        for (const std::string& entry : entries(root)) {
            if (entry.starts_with(".input.cif.incomplete-")) {
                EXPECT_EQ(fs::is_symlink(fs::symlink_status(root / entry)), c.toLink) << c.label;
                if (!c.toLink && c.swapFirst) {
                    EXPECT_EQ(readFile(root / entry), "theirs\n") << c.label;
                }
                fs::remove(root / entry);
            }
        }
    }
}

// Whatever exception type a failed build throws, its report names the final path, not the hidden staging name.
TEST_F(StagedPublicationTest, FailuresOfABuildNameTheFinalPathWhateverTheirType) {
    const fs::path type = root / "Type-1";
    const auto reportOf = [&](const StagedPublication::Build& build) {
        try {
            StagedPublication::publishFolder(type, build);
        } catch (const System::ExceptionServices::IException& error) {
            return error.getMessage();
        }
        return std::string("no failure");
    };
    const std::string missing = "\"" + (type / "fingerprint.txt").generic_string() + "\"";
    EXPECT_EQ(reportOf([](const fs::path& staging) {
                  FileStream(staging / "fingerprint.txt", System::IO::FileMode::openRead).readAllLines();
              }),
              "Could not find the file of " + missing + ".");
    EXPECT_EQ(reportOf([](const fs::path& staging) {
                  System::IO::File::createFile(staging / "sub" / "fingerprint.txt",
                                               System::IO::CreateOption::failIfExists);
              }),
              "Parent path of \"" + (type / "sub").generic_string() + "\" is not a path to a directory.");
    EXPECT_EQ(entries(root), std::set<std::string>{});
}

// The staging names that this process is about to use may be taken already: by a killed run of a process that had
// the same id in a pid namespace of the same number (a container's pid 1, say). They are passed over, never
// written into or removed, and every publication still succeeds.
TEST_F(StagedPublicationTest, TakenStagingNamesArePassedOverAndLeftAlone) {
    // The next names of this process: ".<stem>.incomplete-<process id>-<number>@<host identity>".
    const std::string sample = StagedPublication::getStagingPath(root / "x").filename().string();
    const std::size_t at = sample.find('@');
    const std::size_t dash = sample.rfind('-', at);
    const unsigned long next = std::stoul(sample.substr(dash + 1, at - dash - 1)) + 1;
    const auto taken = [&](const std::string& stem, unsigned long number) {
        return root / ("." + stem + sample.substr(2, dash - 1) + std::to_string(number) + sample.substr(at));
    };
    std::vector<fs::path> planted;
    for (unsigned long number = next; number < next + 40; ++number) {
        for (const std::string stem : {"report.txt", "copy.txt"}) {
            planted.push_back(taken(stem, number));
            writeFile(planted.back(), "planted");
        }
        planted.push_back(taken("Type-1", number));
        fs::create_directory(planted.back());
        writeFile(planted.back() / "fingerprint.txt", "planted");
    }
    ASSERT_TRUE(fs::is_regular_file(taken("report.txt", next)));
    writeFile(root / "source.txt", "copied");

    const auto append = [](const std::string& text) {
        return [text](const FileStream& staging) { staging.write(text); };
    };
    EXPECT_TRUE(StagedPublication::publishFile(root / "report.txt", append("new"), StagedPublication::Replacement::ownFile));
    EXPECT_TRUE(StagedPublication::publishFolder(
        root / "Type-1", [](const fs::path& staging) { writeFile(staging / "fingerprint.txt", "new"); }));
    System::IO::File::copy(root / "source.txt", root / "copy.txt", System::IO::CreateOption::replaceExisting);
    EXPECT_EQ(readFile(root / "report.txt"), "new");
    EXPECT_EQ(readFile(root / "Type-1" / "fingerprint.txt"), "new");
    EXPECT_EQ(readFile(root / "copy.txt"), "copied");
    for (const fs::path& path : planted) {
        EXPECT_EQ(readFile(fs::is_directory(path) ? path / "fingerprint.txt" : path), "planted") << path;
    }
    EXPECT_EQ(entries(root).size(), planted.size() + 4);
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

TEST_F(StagedPublicationTest, StagingNamesAreUniqueToProcessAndCallAndNameTheirHost) {
    const fs::path first = StagedPublication::getStagingPath(root / "Type-1");
    const fs::path second = StagedPublication::getStagingPath(root / "Type-1");
    EXPECT_NE(first, second);
    const std::string name = first.filename().string();
    const StagedPublication::StagingOwner owner = StagedPublication::toStagingOwner(name);
    EXPECT_EQ(owner.processId, ::getpid());
    EXPECT_EQ(owner.hostIdentity, StagedPublication::getHostIdentity());
    EXPECT_EQ(name.rfind(".Type-1.incomplete-" + std::to_string(::getpid()) + "-", 0), 0u) << name;

    // The host name, then the pid namespace as the system names it ("pid:[<inode>]").
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof(host) - 1), 0);
    char link[64] = {};
    ASSERT_GT(::readlink("/proc/self/ns/pid", link, sizeof(link) - 1), 0);
    const std::string pidNamespace(link);
    ASSERT_EQ(pidNamespace.rfind("pid:[", 0), 0u) << pidNamespace;
    EXPECT_EQ(StagedPublication::getHostIdentity(),
              std::string(host) + "-" + pidNamespace.substr(5, pidNamespace.size() - 6));

    struct Case {
        const char* name;
        pid_t processId;
        const char* hostIdentity;
    };
    const Case cases[] = {
        {".incomplete-12-3", 12, ""},  // the pid-only form of earlier versions
        {".Type-1.incomplete-12-3", 12, ""},
        {".a@b.incomplete-12-3", 12, ""},
        {".Type-1.incomplete-12-3@node-7.lab-4026531836", 12, "node-7.lab-4026531836"},
        {".a@b.incomplete-12-3@c.incomplete-4-5", 12, "c.incomplete-4-5"},
        {"Type-1", 0, ""},
        {".Type-1.incomplete", 0, ""},
        {".incomplete-12", 0, ""},
        {".incomplete-12-", 0, ""},
        {".x.incomplete-1x-2", 0, ""},
        {"x.incomplete-12-3", 0, ""},
        {"x.incomplete-12-3@h-1", 0, ""},
        {".x.incomplete--3", 0, ""},
        {".x.incomplete-12-3@", 0, ""},
        {".x.incomplete-12@h-1", 0, ""},
    };
    for (const Case& c : cases) {
        const StagedPublication::StagingOwner parsed = StagedPublication::toStagingOwner(c.name);
        EXPECT_EQ(parsed.processId, c.processId) << c.name;
        EXPECT_EQ(parsed.hostIdentity, c.hostIdentity) << c.name;
    }
}

// Whatever the length of the final name and of the host name, a staging name stays short enough for any file
// system, so that every name a file system takes can be published; it still names its owner.
TEST_F(StagedPublicationTest, StagingNamesStayBoundedWhateverTheFinalAndHostNames) {
    std::string accented;
    for (int i = 0; i < 60; ++i) {
        accented += "\xC3\xA9";  // é
    }
    const std::string longest(255, 'a');
    for (const std::string& name :
         {std::string("Type-1"), std::string(100, 'b'), std::string(101, 'b'), longest, "x" + accented + ".cif"}) {
        const std::string stem = StagedPublication::toStagingStem(name);
        const std::string staging = StagedPublication::getStagingPath(root / name).filename().string();
        EXPECT_LE(staging.size(), StagedPublication::maximumStagingNameLength) << name;
        EXPECT_EQ(staging.rfind("." + stem + ".incomplete-" + std::to_string(::getpid()) + "-", 0), 0u) << staging;
        EXPECT_EQ(StagedPublication::toStagingOwner(staging).processId, ::getpid()) << staging;
        if (name.size() <= StagedPublication::maximumStemLength) {
            EXPECT_EQ(stem, name);
            continue;
        }
        // Cut where no character is split, and told apart from other long names by the hash of the whole name.
        EXPECT_LE(stem.size(), StagedPublication::maximumStemLength) << name;
        const std::size_t tilde = stem.rfind('~');
        ASSERT_EQ(stem.size() - tilde, 17u) << stem;
        EXPECT_EQ(name.rfind(stem.substr(0, tilde), 0), 0u) << stem;
        EXPECT_NE(static_cast<unsigned char>(stem[tilde - 1]), 0xC3u) << stem;
        EXPECT_NE(StagedPublication::toStagingStem(name + "c"), stem);
    }
    EXPECT_LE(StagedPublication::maximumStagingNameLength, 255u);

    // The longest name a file system takes is published, as a file and as a folder.
    EXPECT_TRUE(StagedPublication::publishFile(
        root / longest, [](const FileStream& staging) { staging.write("whole\n"); }, StagedPublication::Replacement::none));
    EXPECT_EQ(readFile(root / longest), "whole\n");
    const fs::path folder = root / std::string(255, 'f');
    EXPECT_TRUE(StagedPublication::publishFolder(folder, [](const fs::path& staging) {
        System::IO::File::copy(staging.parent_path() / std::string(255, 'a'), staging / std::string(255, 'a'),
                               System::IO::CreateOption::replaceExisting);
    }));
    EXPECT_EQ(readFile(folder / longest), "whole\n");
    EXPECT_EQ(entries(root), (std::set<std::string>{longest, folder.filename().string()}));

    // Host names: as they are while short, and cut with a hash of the whole name when long, never inside an
    // escaped byte.
    struct Case {
        std::string host;
        std::string written;
    };
    std::string accentedHost;
    for (int i = 0; i < 32; ++i) {
        accentedHost += "\xC3\xA9";
    }
    const Case cases[] = {
        {"vm", "vm"},
        {"node-7.lab_2", "node-7.lab_2"},
        {"a b@c", "a%20b%40c"},
        {std::string(24, 'h'), std::string(24, 'h')},
        {std::string(25, 'h'), std::string(15, 'h') + "~"},
        {std::string(63, 'h'), std::string(15, 'h') + "~"},
        {accentedHost, "%C3%A9%C3%A9%C3~"},
        {"abcdefghijklm@x" + std::string(20, 'y'), "abcdefghijklm~"},
        {"abcdefghijklmn@" + std::string(20, 'y'), "abcdefghijklmn~"},
    };
    for (const Case& c : cases) {
        const std::string written = StagedPublication::toHostName(c.host);
        EXPECT_LE(written.size(), StagedPublication::maximumHostNameLength) << c.host;
        if (c.written.back() != '~') {
            EXPECT_EQ(written, c.written);
            continue;
        }
        EXPECT_EQ(written.substr(0, c.written.size()), c.written) << written;
        EXPECT_EQ(written.size(), c.written.size() + 8) << written;
        EXPECT_EQ(written.find_first_not_of("0123456789abcdef", c.written.size()), std::string::npos) << written;
    }
    EXPECT_NE(StagedPublication::toHostName(std::string(63, 'h')), StagedPublication::toHostName(std::string(64, 'h')));
}

// A copy onto a file system that fills up names the real reason, not a failure of the device, and leaves nothing
// behind. Runs in a child process with a small memory file system of its own; skipped where none can be mounted.
TEST_F(StagedPublicationTest, CopyOntoAFullFileSystemNamesTheRealReason) {
    const fs::path source = root / "Mpi_0_Production_1";
    fs::create_directories(source);
    writeFile(source / "optimizationProcess.md", std::string(1 << 20, 'x'));
    const fs::path small = root / "small";
    fs::create_directory(small);

    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tavrin-test", small.c_str(), "tmpfs", 0, "size=256k") != 0) {
            ::_exit(77);
        }
        const auto reason = [&](const auto& call) -> int {
            try {
                call();
            } catch (const fs::filesystem_error& error) {
                const std::string text = error.what();
                const bool named = error.code() == std::errc::no_space_on_device &&
                                   text.find("No space left on device") != std::string::npos &&
                                   text.find(source.string()) != std::string::npos;
                return named ? 0 : 1;
            }
            return 2;
        };
        int failures = reason([&] {
            System::IO::File::copy(source / "optimizationProcess.md", small / "copy.md",
                                   System::IO::CreateOption::failIfExists);
        });
        failures += reason([&] { StagedPublication::moveNew(source, small / "Mpi_0_Production_1"); }) << 2;
        // Nothing half-copied stays on the small file system; the source is whole.
        failures += (fs::is_empty(small) ? 0 : 1) << 4;
        failures += (fs::file_size(source / "optimizationProcess.md") == (1u << 20) ? 0 : 1) << 5;
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no file system can be mounted here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 0-1 plain copy, 2-3 move, 4 leftovers, 5 source";
}

TEST_F(StagedPublicationTest, SweepRemovesOnlyStagingsOfGoneProcessesOfThisHostAndFollowsNoLink) {
    const std::string gone = std::to_string(goneProcessId());
    const std::string own = std::to_string(::getpid());
    const std::string here = "@" + StagedPublication::getHostIdentity();
    const fs::path deep = root / "Optima" / "Na_Cl" / "SpaceGroup-225";
    fs::create_directories(deep / "Type-1");
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    writeFile(outside / "keep.txt", "x\n");

    const std::vector<fs::path> removed = {deep / (".Type-2.incomplete-" + gone + "-0"),
                                           root / (".incomplete-" + gone + "-17"),
                                           deep / "Type-1" / (".optimalStructure.cif.incomplete-" + gone + "-3"),
                                           deep / (".Type-6.incomplete-" + gone + "-2" + here)};
    fs::create_directories(removed[0] / "inner");
    fs::create_directory_symlink(outside, removed[0] / "link");
    fs::create_directories(removed[1]);
    writeFile(removed[2], "half");
    fs::create_directories(removed[3]);
    const std::vector<fs::path> kept = {
        deep / (".Type-3.incomplete-" + own + "-0"), deep / (".Type-3.incomplete-" + own + "-1" + here),
        deep / (".Type-4.incomplete-1-0"),  // the init process lives
        // Another host's or pid namespace's process, whose id means nothing here.
        deep / (".Type-7.incomplete-" + gone + "-0@" + StagedPublication::getHostIdentity() + "0"),
        deep / (".Type-7.incomplete-" + gone + "-1@other-host-4026531836"), deep / ".Type-5.incomplete",
        deep / "Type-1", root / (".incomplete-" + gone + "-5")};
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
        fs::create_directories(kept[i]);
    }
    fs::create_directory_symlink(outside, kept.back());

    sweep(root);
    for (const fs::path& path : removed) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    }
    for (const fs::path& path : kept) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    }
    EXPECT_TRUE(fs::is_regular_file(outside / "keep.txt"));
    sweep(root / "missing");
}

// A branch of the tree that cannot be walked to its end can be neither checked nor swept: the check refuses the
// tree, and nothing of it is swept. Three folders at the top: the first and the last listed lead into a chain of
// folders deeper than a path can name, the middle one holds an abandoned staging; the sweep runs with three free
// file descriptors, fewer than the chain has levels. Whichever way a walk takes the top folders, it meets a chain
// that fails.
TEST_F(StagedPublicationTest, ATreeThatCannotBeWalkedToItsEndIsRefusedAndNothingOfItSwept) {
    for (const char* name : {"a", "b", "c"}) {
        fs::create_directory(root / name);
    }
    std::vector<fs::path> top;
    for (const auto& entry : fs::directory_iterator(root)) {
        top.push_back(entry.path());
    }
    ASSERT_EQ(top.size(), 3u);
    const std::string level(200, 'd');
    for (const fs::path& first : {top[0], top[2]}) {
        int folder = ::open(first.c_str(), O_RDONLY | O_DIRECTORY);
        for (int depth = 0; depth < 25 && folder >= 0; ++depth) {
            ASSERT_EQ(::mkdirat(folder, level.c_str(), 0755), 0);
            const int next = ::openat(folder, level.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(folder);
            folder = next;
        }
        ASSERT_GE(folder, 0);
        ::close(folder);
    }
    const fs::path abandoned = top[1] / (".Type-1.incomplete-" + std::to_string(goneProcessId()) + "-0");
    fs::create_directories(abandoned / "inner");

    const pid_t sweeper = ::fork();
    if (sweeper == 0) {
        for (int descriptor = 3; descriptor < 1024; ++descriptor) {
            ::close(descriptor);
        }
        const rlimit limit{6, 6};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            ::_exit(2);
        }
        try {
            sweep(root);
        } catch (const System::ExceptionServices::IException& error) {
            ::_exit(error.getMessage().find("\" cannot be listed (") != std::string::npos ? 0 : 3);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(sweeper, &status, 0), sweeper);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(fs::exists(abandoned));
    EXPECT_TRUE(fs::is_directory(top[0] / level / level));
}

}  // namespace

namespace {

// Whatever another user puts in place of a staging file (a named pipe, a folder, a socket) is reported as an
// object that took the file's place, naming the final path; nothing is published or removed.
TEST_F(StagedPublicationTest, ObjectsPutInPlaceOfAStagingFileAreReportedAsTakingItsPlace) {
    const fs::path destination = root / "input.cif";
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> objects{
        {"named pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"folder", [](const fs::path& at) { fs::create_directory(at); }},
        {"socket",
         [](const fs::path& at) { ASSERT_EQ(::mknod(at.c_str(), S_IFSOCK | 0600, 0), 0); }},
    };
    for (const auto& object : objects) {
        const std::string& name = object.first;
        const std::function<void(const fs::path&)>& make = object.second;
        writeFile(destination, "original\n");
        std::string report = "no failure";
        try {
            StagedPublication::publishFile(
                destination,
                [&](const FileStream& staging) {
                    fs::remove(staging.getPath());
                    make(staging.getPath());
                    staging.write("variant\n");
                },
                StagedPublication::Replacement::keepingItsBits);
        } catch (const System::ExceptionServices::IException& error) {
            report = error.getMessage();
        }
        EXPECT_EQ(report, "Could not write the file of \"" + destination.generic_string() +
                              "\" (another object has taken its place).")
            << name;
        EXPECT_EQ(readFile(destination), "original\n") << name;
        for (const std::string& entry : entries(root)) {
            if (entry != "input.cif") {
                EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(root / entry))) << name << ": " << entry;
                fs::remove(root / entry);
            }
        }
    }
}

// A file put in place of a staging file and held under another process's lock is refused at once: its identity
// is compared before any lock is taken.
TEST_F(StagedPublicationTest, AStagingFileSwappedForALockedFileIsRefusedWithoutWaiting) {
    const fs::path destination = root / "input.cif";
    writeFile(destination, "original\n");
    std::string report = "no failure";
    std::unique_ptr<TavrinTest::LockHolder> holder;
    using Clock = std::chrono::steady_clock;
    Clock::duration taken{};
    try {
        StagedPublication::publishFile(
            destination,
            [&](const FileStream& staging) {
                fs::remove(staging.getPath());
                writeFile(staging.getPath(), "theirs\n");
                holder = std::make_unique<TavrinTest::LockHolder>(staging.getPath());
                ASSERT_TRUE(holder->locked());
                const Clock::time_point start = Clock::now();
                try {
                    staging.write("variant\n");
                } catch (...) {
                    taken = Clock::now() - start;
                    throw;
                }
            },
            StagedPublication::Replacement::keepingItsBits);
    } catch (const System::ExceptionServices::IException& error) {
        report = error.getMessage();
    }
    EXPECT_EQ(report, "Could not write the file of \"" + destination.generic_string() +
                          "\" (another object has taken its place).");
    EXPECT_LT(taken, std::chrono::milliseconds(500));
    EXPECT_EQ(readFile(destination), "original\n");
}

}  // namespace
