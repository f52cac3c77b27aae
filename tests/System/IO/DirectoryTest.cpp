#include "System/IO/Directory.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/IException.hpp"
#include "System/IO/AccessAclSupport.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/File.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/IOException.hpp"
#include "System/FailingAllocation.hpp"
#include "System/IO/ScratchDirectory.hpp"
#include "System/IO/StagedPublication.hpp"

namespace fs = std::filesystem;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::IException;
using System::IO::CreateOption;
using System::IO::Directory;
using System::IO::DirectoryNotFoundException;
using System::IO::IOException;
using System::IO::SearchOption;

namespace {

// A chain of depth folders "d" below top with the file "leaf" at its bottom, made through descriptors, since a
// deep chain's paths are longer than a path may be.
void makeChain(const fs::path& top, int depth) {
    int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < depth && folder >= 0; ++level) {
        const int next = ::mkdirat(folder, "d", 0755) == 0 ? ::openat(folder, "d", O_RDONLY | O_DIRECTORY) : -1;
        ::close(folder);
        folder = next;
    }
    ASSERT_GE(folder, 0);
    const int leaf = ::openat(folder, "leaf", O_WRONLY | O_CREAT | O_EXCL, 0644);
    ::close(folder);
    ASSERT_GE(leaf, 0);
    ::close(leaf);
}

fs::path chainPath(fs::path top, int depth) {
    for (int level = 0; level < depth; ++level) {
        top /= "d";
    }
    return top;
}

// Whether path is the root of a mount or a folder that holds nothing but folders leading to one: what a removal
// that leaves mounts whole must leave.
bool leadsOnlyToMounts(const fs::path& path) {
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, 0, &status) == 0 &&
        (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
        return true;
    }
    if (!fs::is_directory(fs::symlink_status(path)) || fs::is_empty(path)) {
        return false;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
        if (!leadsOnlyToMounts(entry.path())) {
            return false;
        }
    }
    return true;
}

// The exit status of body run in a forked child, or the negated signal that ended it.
int statusInChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return -1000;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

class DirectoryTest : public TavrinTest::ScratchDirectory {
protected:
    // Runs the call and returns the report text of the family exception it throws.
    static std::string reportOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const IException& e) {
            return e.toString();
        }
        return "no exception";
    }

    static std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& base) {
        std::vector<std::string> texts;
        for (const fs::path& path : paths) {
            texts.push_back(path.lexically_relative(base).generic_string());
        }
        return texts;
    }

    static std::vector<std::string> sorted(std::vector<std::string> texts) {
        std::sort(texts.begin(), texts.end());
        return texts;
    }
};

TEST_F(DirectoryTest, CreateDirectoryFailuresReportTheirMessages) {
    writeFile(root / "file", "keep me");
    fs::create_directory(root / "dir");
    const std::string base = root.generic_string();

    struct Case {
        fs::path path;
        int option;
        std::string report;
    };
    const std::vector<Case> cases = {
        {root / "dir", CreateOption::failIfExists,
         "class System::IO::IOException\nMethod name: System::IO::Directory::createDirectory\n"
         "Message    : Directory path of \"" +
             base + "/dir\" is the path to an existing object.\n"},
        {root / "file", CreateOption::failIfExists,
         "class System::IO::IOException\nMethod name: System::IO::Directory::createDirectory\n"
         "Message    : Directory path of \"" +
             base + "/file\" is the path to an existing object.\n"},
        // A file in place of the directory is never taken as the directory.
        {root / "file", CreateOption::keepExisting,
         "class System::IO::IOException\nMethod name: System::IO::Directory::createDirectory\n"
         "Message    : Directory path of \"" +
             base + "/file\" is the path to an existing object (it is a regular file, not a folder).\n"},
        {root / "dir", 3,
         "class System::ExceptionServices::ArgumentOutOfRangeException\n"
         "Method name: System::IO::Directory::createDirectory\nMessage    : \"createOption\" is invalid.\n"},
        {root / "dir", -1,
         "class System::ExceptionServices::ArgumentOutOfRangeException\n"
         "Method name: System::IO::Directory::createDirectory\nMessage    : \"createOption\" is invalid.\n"},
        // The message names the path itself, not its missing parent.
        {root / "missing" / "new", CreateOption::keepExisting,
         "class System::IO::DirectoryNotFoundException\n"
         "Method name: System::IO::Directory::validateCreatingDirectoryPath\n"
         "Message    : Parent path of \"" +
             base + "/missing/new\" is not a path to a directory.\n"},
        {root / "file" / "new", CreateOption::failIfExists,
         "class System::IO::DirectoryNotFoundException\n"
         "Method name: System::IO::Directory::validateCreatingDirectoryPath\n"
         "Message    : Parent path of \"" +
             base + "/file/new\" is not a path to a directory.\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reportOf([&] { Directory::createDirectory(c.path, c.option); }), c.report) << c.path;
    }
    EXPECT_EQ(readFile(root / "file"), "keep me");
    EXPECT_TRUE(fs::is_directory(root / "dir"));
}

TEST_F(DirectoryTest, CreateDirectoryKeepsOrReplacesAnExistingDirectory) {
    fs::create_directory(root / "dir");
    writeFile(root / "dir" / "inner.txt", "x");

    EXPECT_TRUE(Directory::createDirectory(root / "dir", CreateOption::keepExisting));
    EXPECT_TRUE(fs::exists(root / "dir" / "inner.txt"));

    EXPECT_TRUE(Directory::createDirectory(root / "dir", CreateOption::replaceExisting));
    EXPECT_TRUE(fs::is_directory(root / "dir"));
    EXPECT_TRUE(fs::is_empty(root / "dir"));

    writeFile(root / "file", "x");
    EXPECT_TRUE(Directory::createDirectory(root / "file", CreateOption::replaceExisting));
    EXPECT_TRUE(fs::is_directory(root / "file"));
}

TEST_F(DirectoryTest, CreateDirectoryExaminesTheOptionOnlyForAnExistingTarget) {
    EXPECT_TRUE(Directory::createDirectory(root / "new", 7));
    EXPECT_TRUE(fs::is_directory(root / "new"));
    // A trailing separator names the same directory and the same parent.
    EXPECT_TRUE(Directory::createDirectory(root.generic_string() + "/other/", CreateOption::failIfExists));
    EXPECT_TRUE(fs::is_directory(root / "other"));
}

TEST_F(DirectoryTest, BareRelativeNameHasTheWorkingDirectoryAsParent) {
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    EXPECT_NO_THROW(Directory::validateCreatingDirectoryPath("name"));
    EXPECT_TRUE(Directory::createDirectory("name", CreateOption::failIfExists));
    EXPECT_THROW(Directory::validateCreatingDirectoryPath("missing/name"), DirectoryNotFoundException);
    fs::current_path(previous);
    EXPECT_TRUE(fs::is_directory(root / "name"));
}

TEST_F(DirectoryTest, CreateDirectoriesMakesMissingParentsAndAppliesTheOption) {
    Directory::createDirectories(root / "a" / "b" / "c", CreateOption::failIfExists);
    EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "c"));

    writeFile(root / "a" / "b" / "c" / "x.txt", "x");
    Directory::createDirectories(root / "a" / "b", CreateOption::keepExisting);
    EXPECT_TRUE(fs::exists(root / "a" / "b" / "c" / "x.txt"));
    Directory::createDirectories(root / "a" / "b", CreateOption::replaceExisting);
    EXPECT_TRUE(fs::is_directory(root / "a" / "b"));
    EXPECT_TRUE(fs::is_empty(root / "a" / "b"));

    writeFile(root / "file", "keep me");
    const std::string existing =
        "class System::IO::IOException\nMethod name: System::IO::Directory::createDirectories\n"
        "Message    : Directory path is the path to an existing object.\n";
    EXPECT_EQ(reportOf([&] { Directory::createDirectories(root / "a", CreateOption::failIfExists); }), existing);
    // Kept, a folder must be one; what stands in its place is named.
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0644), 0);
    for (const auto& object : {std::pair{"file", "a regular file"}, std::pair{"pipe", "a named pipe"}}) {
        const fs::path path = root / object.first;
        EXPECT_EQ(reportOf([&] { Directory::createDirectories(path, CreateOption::keepExisting); }),
                  "class System::IO::IOException\nMethod name: System::IO::Directory::createDirectories\n"
                  "Message    : Directory path of \"" + path.generic_string() +
                      "\" is the path to an existing object (it is " + object.second + ", not a folder).\n");
    }
    EXPECT_EQ(readFile(root / "file"), "keep me");
    EXPECT_EQ(reportOf([&] { Directory::createDirectories(root / "a", 5); }),
              "class System::ExceptionServices::ArgumentOutOfRangeException\n"
              "Method name: System::IO::Directory::createDirectories\n"
              "Message    : \"createOption\" is invalid.\n");
}

TEST_F(DirectoryTest, CreateNewDirectoryTakesOnlyAFreeName) {
    writeFile(root / "file", "keep me");
    fs::create_directory(root / "dir");
    writeFile(root / "dir" / "inner.txt", "x");

    EXPECT_TRUE(Directory::createNewDirectory(root / "new"));
    EXPECT_TRUE(fs::is_directory(root / "new"));
    EXPECT_FALSE(Directory::createNewDirectory(root / "new"));
    EXPECT_FALSE(Directory::createNewDirectory(root / "dir"));
    EXPECT_FALSE(Directory::createNewDirectory(root / "file"));
    EXPECT_EQ(readFile(root / "dir" / "inner.txt"), "x");
    EXPECT_EQ(readFile(root / "file"), "keep me");
    EXPECT_THROW(Directory::createNewDirectory(root / "none" / "new"), DirectoryNotFoundException);

    EXPECT_TRUE(Directory::exists(root / "dir"));
    EXPECT_FALSE(Directory::exists(root / "file"));
    EXPECT_FALSE(Directory::exists(root / "none"));
}

// Threads that make the same folders at once, as workers filing into one tree do: with keepExisting a
// folder that another thread made a moment earlier counts as made.
TEST_F(DirectoryTest, KeepExistingTreatsAFolderMadeAtTheSameMomentAsMade) {
    constexpr int threadCount = 8;
    constexpr int rounds = 20;
    std::atomic<int> failures{0};
    for (int round = 0; round < rounds; ++round) {
        const fs::path single = root / ("single-" + std::to_string(round));
        const fs::path nested = root / ("nested-" + std::to_string(round)) / "a" / "b";
        std::atomic<int> waiting{threadCount};
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0) {
                    std::this_thread::yield();
                }
                try {
                    Directory::createDirectory(single, CreateOption::keepExisting);
                    Directory::createDirectories(nested, CreateOption::keepExisting);
                } catch (...) {
                    failures.fetch_add(1);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        ASSERT_TRUE(fs::is_directory(single));
        ASSERT_TRUE(fs::is_directory(nested));
    }
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(DirectoryTest, MoveRenamesWithContentsAndNeverOverwrites) {
    fs::create_directories(root / "source" / "deep");
    writeFile(root / "source" / "deep" / "x.txt", "payload");
    fs::create_directory(root / "taken");

    Directory::move(root / "source", root / "moved");
    EXPECT_FALSE(fs::exists(root / "source"));
    EXPECT_EQ(readFile(root / "moved" / "deep" / "x.txt"), "payload");

    EXPECT_EQ(reportOf([&] { Directory::move(root / "moved", root / "taken"); }),
              "class System::IO::IOException\nMethod name: System::IO::Directory::move\n"
              "Message    : Destination directory path is the path to an existing object.\n");
    EXPECT_EQ(reportOf([&] { Directory::move(root / "moved", root / "none" / "target"); }),
              "class System::IO::DirectoryNotFoundException\n"
              "Method name: System::IO::Directory::validateCreatingDirectoryPath\n"
              "Message    : Parent path of \"" +
                  root.generic_string() + "/none/target\" is not a path to a directory.\n");
    EXPECT_TRUE(fs::exists(root / "moved" / "deep" / "x.txt"));
}

TEST_F(DirectoryTest, EnumerationsMatchWholeNamesAtTheRequestedDepth) {
    // root/Type-1/b.cif, root/Type-2/sub/Type-3/, root/Type-2/c.cif, root/a.cif, root/a.cif.bak,
    // root/Type-10 (a file), root/link -> Type-2
    fs::create_directories(root / "Type-1");
    fs::create_directories(root / "Type-2" / "sub" / "Type-3");
    writeFile(root / "Type-1" / "b.cif", "");
    writeFile(root / "Type-2" / "c.cif", "");
    writeFile(root / "a.cif", "");
    writeFile(root / "a.cif.bak", "");
    writeFile(root / "Type-10", "");
    fs::create_directory_symlink(root / "Type-2", root / "link");

    const std::string type = "Type-\\d+";
    EXPECT_EQ(sorted(relative(Directory::enumerateDirectories(root, type, SearchOption::topDirectoryOnly), root)),
              (std::vector<std::string>{"Type-1", "Type-2"}));
    EXPECT_EQ(sorted(relative(Directory::enumerateDirectories(root, type, SearchOption::allDirectories), root)),
              (std::vector<std::string>{"Type-1", "Type-2", "Type-2/sub/Type-3"}));
    EXPECT_EQ(Directory::countDirectories(root, type, SearchOption::allDirectories), 3u);
    EXPECT_EQ(Directory::countDirectories(root, "Type-", SearchOption::allDirectories), 0u);
    EXPECT_EQ(Directory::countDirectories(root, "Type", SearchOption::topDirectoryOnly), 0u);

    // The link counts as a directory but is not walked into.
    EXPECT_EQ(sorted(relative(Directory::enumerateDirectories(root, ".*", SearchOption::allDirectories), root)),
              (std::vector<std::string>{"Type-1", "Type-2", "Type-2/sub", "Type-2/sub/Type-3", "link"}));

    EXPECT_EQ(sorted(relative(Directory::enumerateFiles(root, ".*\\.cif", SearchOption::topDirectoryOnly), root)),
              (std::vector<std::string>{"a.cif"}));
    EXPECT_EQ(sorted(relative(Directory::enumerateFiles(root, ".*\\.cif", SearchOption::allDirectories), root)),
              (std::vector<std::string>{"Type-1/b.cif", "Type-2/c.cif", "a.cif"}));
    EXPECT_EQ(relative(Directory::enumerateFiles(root, type, SearchOption::topDirectoryOnly), root),
              (std::vector<std::string>{"Type-10"}));
}

TEST_F(DirectoryTest, RecursiveListingIsDepthFirst) {
    fs::create_directories(root / "A" / "B" / "C");
    fs::create_directories(root / "D" / "E");
    const std::vector<std::string> found =
        relative(Directory::enumerateDirectories(root, ".*", SearchOption::allDirectories), root);
    ASSERT_EQ(found.size(), 5u);
    for (std::size_t i = 0; i < found.size(); ++i) {
        // Each entry below a directory comes after it, and a subtree is not interrupted.
        const std::string& entry = found[i];
        const auto slash = entry.rfind('/');
        if (slash != std::string::npos) {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(entry.substr(0, slash), found[i - 1].substr(0, slash)) << entry;
        }
    }
}

TEST_F(DirectoryTest, EnumerationFailures) {
    const std::string invalid =
        "class System::ExceptionServices::ArgumentOutOfRangeException\n"
        "Method name: System::IO::Directory::enumerateDirectories\n"
        "Message    : \"searchOption\" is invalid.\n";
    // Even an empty directory rejects an unknown option, and all three listings report the same method.
    EXPECT_EQ(reportOf([&] { Directory::enumerateDirectories(root, ".*", 2); }), invalid);
    EXPECT_EQ(reportOf([&] { Directory::countDirectories(root, ".*", -1); }), invalid);
    EXPECT_EQ(reportOf([&] { Directory::enumerateFiles(root, ".*", 2); }), invalid);

    EXPECT_THROW(Directory::enumerateFiles(root / "missing", ".*", SearchOption::topDirectoryOnly),
                 fs::filesystem_error);
    EXPECT_THROW(Directory::countDirectories(root / "missing", ".*", SearchOption::allDirectories),
                 fs::filesystem_error);
}

TEST_F(DirectoryTest, ListingGivesNamesAndTheEntriesOwnTypes) {
    fs::create_directory(root / "Type-1");
    writeFile(root / "a.cif", "x");
    fs::create_directory_symlink(root / "Type-1", root / "link");
    std::vector<std::pair<std::string, fs::file_type>> entries;
    for (const System::IO::DirectoryEntry& entry : Directory::listEntries(root)) {
        entries.emplace_back(entry.name, entry.type);
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, fs::file_type>>{{"Type-1", fs::file_type::directory},
                                                                           {"a.cif", fs::file_type::regular},
                                                                           {"link", fs::file_type::symlink}}));
    std::error_code error;
    EXPECT_TRUE(Directory::listEntries(root / "missing", error).empty());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_THROW(Directory::listEntries(root / "a.cif"), fs::filesystem_error);
}

TEST_F(DirectoryTest, RemoveAllFollowsNoLinkAndTakesMissingObjectsAsRemoved) {
    const fs::path outside = root / "outside";
    fs::create_directories(outside / "kept");
    writeFile(outside / "kept" / "data.txt", "mine");
    const fs::path tree = root / "tree";
    fs::create_directories(tree / "a" / "b");
    writeFile(tree / "a" / "b" / "file", "x");
    fs::create_directory_symlink(outside, tree / "a" / "link");
    fs::create_symlink(outside / "kept" / "data.txt", tree / "file-link");

    Directory::removeAll(tree);
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(readFile(outside / "kept" / "data.txt"), "mine");
    // A link given by itself loses the link only; a missing path is no error.
    fs::create_directory_symlink(outside, root / "link");
    Directory::removeAll(root / "link");
    EXPECT_TRUE(fs::is_directory(outside / "kept"));
    Directory::removeAll(root / "missing");
    std::error_code error;
    Directory::removeAll(root / "missing" / "below", error);
    EXPECT_FALSE(error);
    writeFile(root / "plain", "x");
    Directory::removeAll(root / "plain");
    EXPECT_EQ(Directory::listEntries(root).size(), 1u);
}

// A removal takes the same stack and descriptors at any depth: a chain deeper than a stack frame or a descriptor
// per level would allow is removed whole, in a child with all the descriptors it may have and a 1 MB stack. On a
// memory file system where there is one, since a disk can take seconds for so many folders.
TEST_F(DirectoryTest, RemoveAllRemovesAChainOfAnyDepth) {
    const TavrinTest::OtherFileSystemFolder memory(root);
    const fs::path tree = (memory.path.empty() ? root : memory.path) / "tree";
    fs::create_directory(tree);
    makeChain(tree, 20000);
    const int status = statusInChild([&] {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        rlimit stack{};
        ::getrlimit(RLIMIT_STACK, &stack);
        stack.rlim_cur = 1 << 20;
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0 || ::setrlimit(RLIMIT_STACK, &stack) != 0) {
            return 3;
        }
        std::error_code error;
        Directory::removeAll(tree, error);
        return error ? 1 : fs::exists(tree) ? 2 : 0;
    });
    EXPECT_EQ(status, 0) << "1: failure reported, 2: left in place, negative: ended by that signal";
    EXPECT_FALSE(fs::exists(tree));
}

// With descriptors for the removed folder and one level below it, a deep chain is still removed whole; with none
// to open a level below, the chain stays whole and the shortage is the reported failure.
TEST_F(DirectoryTest, RemoveAllUnderADescriptorLimit) {
    struct Case {
        rlim_t limit;  // descriptors 0 to 2 and the parent's take four of it
        bool removed;
    };
    for (const Case& c : {Case{5, false}, Case{6, true}, Case{8, true}}) {
        const fs::path tree = root / ("tree-" + std::to_string(c.limit));
        fs::create_directory(tree);
        makeChain(tree, 100);
        const int status = statusInChild([&] {
            for (int descriptor = 3; descriptor < 1024; ++descriptor) {
                ::close(descriptor);
            }
            for (int descriptor = 0; descriptor < 3; ++descriptor) {
                if (::fcntl(descriptor, F_GETFD) < 0 && ::open("/dev/null", O_RDWR) != descriptor) {
                    return 3;
                }
            }
            rlimit files{};
            ::getrlimit(RLIMIT_NOFILE, &files);
            files.rlim_cur = c.limit;
            if (::setrlimit(RLIMIT_NOFILE, &files) != 0) {
                return 3;
            }
            std::error_code error;
            Directory::removeAll(tree, error);
            return error == (c.removed ? std::error_code() : std::make_error_code(std::errc::too_many_files_open)) ? 0
                                                                                                                : 1;
        });
        EXPECT_EQ(status, 0) << c.limit;
        EXPECT_EQ(fs::exists(tree), !c.removed) << c.limit;
        EXPECT_EQ(fs::exists(chainPath(tree, 100) / "leaf"), !c.removed) << c.limit;
    }
}

// A removal does not cross into another mount: neither a memory file system nor a bind mount of a folder of the
// same file system, at any depth, loses its content, and the failure says why the folders above them stay. All
// else goes, also a deep chain beside a mount in the only folder of the removed one: the part of the chain moved
// up out of that folder, which stays, is still met. As root in a mount namespace of a child's own; skipped where
// that cannot be had.
TEST_F(DirectoryTest, RemoveAllLeavesMountsWholeAndRemovesTheRest) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting needs root";
    }
    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    writeFile(shared / "kept.txt", "kept");
    const fs::path tree = root / "tree";
    fs::create_directories(tree / "memory");
    fs::create_directories(tree / "plain" / "inner");
    writeFile(tree / "plain" / "inner" / "file", "x");
    writeFile(tree / "file", "x");
    std::vector<fs::path> tops{tree};
    std::vector<fs::path> points;
    for (int depth = 1; depth <= 40; ++depth) {
        tops.push_back(root / ("bound-" + std::to_string(depth)));
        fs::create_directory(tops.back());
        makeChain(tops.back(), depth);
        points.push_back(chainPath(tops.back(), depth));
    }
    // Names of their own, so that listings put a moved folder both before and after the one that stays.
    for (int k = 0; k < 10; ++k) {
        tops.push_back(root / ("beside-" + std::to_string(k)));
        const fs::path held = tops.back() / ("held-" + std::to_string(k));
        fs::create_directories(held / "point");
        makeChain(held, 40);
        points.push_back(held / "point");
    }
    const int status = statusInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tavrin-test", (tree / "memory").c_str(), "tmpfs", 0, "size=64k") != 0) {
            return 77;
        }
        struct statx probe {};
        if (::statx(AT_FDCWD, (tree / "memory").c_str(), 0, 0, &probe) != 0 ||
            (probe.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0) {
            return 77;  // mount roots are not told apart
        }
        writeFile(tree / "memory" / "kept.txt", "kept");
        for (const fs::path& point : points) {
            if (::mount(shared.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                return 77;
            }
        }
        int failures = 0;
        for (const fs::path& top : tops) {
            std::error_code error;
            Directory::removeAll(top, error);
            failures |= error == std::errc::cross_device_link ? 0 : 1;
            failures |= leadsOnlyToMounts(top) ? 0 : 8;
        }
        failures |= readFile(tree / "memory" / "kept.txt") == "kept" ? 0 : 2;
        failures |= readFile(shared / "kept.txt") == "kept" ? 0 : 4;
        try {
            Directory::removeAll(tree);
            failures |= 16;
        } catch (const fs::filesystem_error& thrown) {
            failures |= thrown.code() == std::errc::cross_device_link ? 0 : 16;
        }
        return failures;
    });
    if (status == 77) {
        GTEST_SKIP() << "no mount namespace of its own here";
    }
    EXPECT_EQ(status, 0) << "bits: 1 failure reported, 2 memory file system, 4 bind mount, 8 rest removed, 16 thrown";
    EXPECT_EQ(readFile(shared / "kept.txt"), "kept");
}

// A folder that is itself a mount point (a production folder mounted from elsewhere, say) is left whole: nothing
// of it is removed, and the failure says why.
TEST_F(DirectoryTest, RemoveAllLeavesAMountPointItselfWhole) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting needs root";
    }
    const fs::path shared = root / "shared";
    fs::create_directories(shared / "inner");
    writeFile(shared / "inner" / "kept.txt", "kept");
    const fs::path memory = root / "memory";
    const fs::path bound = root / "bound";
    fs::create_directory(memory);
    fs::create_directory(bound);
    const int status = statusInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tavrin-test", memory.c_str(), "tmpfs", 0, "size=64k") != 0 ||
            ::mount(shared.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return 77;
        }
        writeFile(memory / "kept.txt", "kept");
        int failures = 0;
        for (const fs::path& point : {memory, bound}) {
            std::error_code error;
            Directory::removeAll(point, error);
            failures |= error == std::errc::cross_device_link ? 0 : 1;
        }
        failures |= readFile(memory / "kept.txt") == "kept" ? 0 : 2;
        failures |= readFile(bound / "inner" / "kept.txt") == "kept" ? 0 : 4;
        try {
            Directory::createDirectory(bound, CreateOption::replaceExisting);
            failures |= 8;
        } catch (const fs::filesystem_error& thrown) {
            failures |= thrown.code() == std::errc::cross_device_link ? 0 : 8;
        }
        failures |= readFile(bound / "inner" / "kept.txt") == "kept" ? 0 : 16;
        return failures;
    });
    if (status == 77) {
        GTEST_SKIP() << "no mount namespace of its own here";
    }
    EXPECT_EQ(status, 0) << "bits: 1 failure reported, 2 memory file system, 4 bind mount, 8 replacement refused, "
                            "16 kept after it";
    EXPECT_EQ(readFile(shared / "inner" / "kept.txt"), "kept");
}

// A folder that the program makes is never writable by every user, whatever the umask (a run would refuse it
// next time); group write follows the umask.
TEST_F(DirectoryTest, FoldersAndFilesAreNeverMadeWritableByEveryUser) {
    struct Maker {
        const char* name;
        mode_t mode;  // the mode asked for, less the umask or within a default ACL
        std::function<fs::path(const fs::path&)> make;
    };
    writeFile(root / "open.cif", "data_x\n");
    ASSERT_EQ(::chmod((root / "open.cif").c_str(), 0666), 0);
    const std::vector<Maker> makers{
        {"createDirectory", 0775,
         [](const fs::path& base) {
             Directory::createDirectory(base / "one", CreateOption::failIfExists);
             return base / "one";
         }},
        {"createDirectories", 0775,
         [](const fs::path& base) {
             Directory::createDirectories(base / "a" / "b", CreateOption::failIfExists);
             return base / "a";  // the parent made on the way too
         }},
        {"createNewDirectory", 0775,
         [](const fs::path& base) {
             Directory::createNewDirectory(base / "new");
             return base / "new";
         }},
        {"staging folder", 0775,
         [](const fs::path& base) { return System::IO::StagedPublication::createStagingFolder(base / "Type-1"); }},
        {"createFile", 0664,
         [](const fs::path& base) {
             System::IO::File::createFile(base / "log.txt", CreateOption::failIfExists);
             return base / "log.txt";
         }},
        {"published file", 0664,
         [](const fs::path& base) {
             System::IO::StagedPublication::publishFile(
                 base / "fingerprint.txt", [](const System::IO::FileStream& file) { file.write("text\n"); }, System::IO::StagedPublication::Replacement::none);
             return base / "fingerprint.txt";
         }},
        {"copy of a file that every user may write", 0664,
         [this](const fs::path& base) {
             System::IO::File::copy(root / "open.cif", base / "copy.cif", CreateOption::failIfExists);
             return base / "copy.cif";
         }},
    };
    const auto check = [&](const fs::path& base, mode_t umask, const char* under) {
        Directory::createDirectory(base, CreateOption::failIfExists);
        const mode_t previous = ::umask(umask);
        for (const Maker& maker : makers) {
            const fs::path made = maker.make(base);
            struct stat status {};
            ASSERT_EQ(::stat(made.c_str(), &status), 0) << maker.name;
            EXPECT_EQ(status.st_mode & 07777, maker.mode & ~umask) << maker.name << " under " << under;
        }
        ::umask(previous);
    };
    for (const mode_t umask : {mode_t(0), mode_t(002), mode_t(022)}) {
        check(root / std::to_string(umask), umask, ("umask " + std::to_string(umask)).c_str());
    }
    // A default ACL takes the place of the umask, but grants no more than the mode asked for: every user may write
    // by the ACL, not what is made.
    const fs::path shared = root / "acl";
    fs::create_directory(shared);
    const std::string everyone = TavrinTest::toAcl({{TavrinTest::aclOwner, 7}, {TavrinTest::aclOwningGroup, 7},
                                                    {TavrinTest::aclOther, 7}});
    if (TavrinTest::setAttribute(shared, TavrinTest::defaultAcl, everyone) != 0) {
        GTEST_SKIP() << "the file system of " << root << " keeps no ACL";
    }
    check(shared / "made", 0, "a default ACL that grants every user write");
}

// std::filesystem's directory iterators allocate inside functions that may not throw, so memory that runs out
// while a folder is listed would end the program. The walks here pass std::bad_alloc on, at whatever allocation it
// comes, and leave no staging behind that they did not mean to remove.
TEST_F(DirectoryTest, WalksPassOnAFailedAllocationInsteadOfEndingTheProgram) {
    for (int i = 0; i < 40; ++i) {
        fs::create_directories(root / "SpaceGroup-225" / ("Type-" + std::to_string(i)));
        writeFile(root / "SpaceGroup-225" / ("Type-" + std::to_string(i)) / "fingerprint.txt", "x");
    }
    const std::vector<std::function<void()>> walks{
        [&] { Directory::listEntries(root / "SpaceGroup-225"); },
        [&] { Directory::enumerateFiles(root, "fingerprint\\.txt", SearchOption::allDirectories); },
        [&] {
            System::IO::LeftoverSweep leftovers;
            System::IO::TrustedTrees().verify(root, System::IO::TrustedTrees::Use::write, leftovers);
        },
    };
    for (std::size_t walk = 0; walk < walks.size(); ++walk) {
        bool completed = false;
        for (long allowed = 0; !completed && allowed < 100000; allowed += 1 + allowed / 16) {
            TavrinTest::failAllocationsAfter(allowed);
            try {
                walks[walk]();
                completed = true;
            } catch (const std::bad_alloc&) {
            }
            TavrinTest::failAllocationsAfter(-1);
        }
        EXPECT_TRUE(completed) << walk;
    }
    // A removal that runs out of memory part-way goes on with a later call.
    for (long allowed = 0;; ++allowed) {
        TavrinTest::failAllocationsAfter(allowed);
        try {
            Directory::removeAll(root / "SpaceGroup-225");
            TavrinTest::failAllocationsAfter(-1);
            break;
        } catch (const std::bad_alloc&) {
            TavrinTest::failAllocationsAfter(-1);
        }
    }
    EXPECT_FALSE(fs::exists(root / "SpaceGroup-225"));
}

// A build that runs out of memory leaves its staging folder to be removed when no memory is left at all: the
// removal allocates nothing, so no staging folder, empty or with content, is left behind.
TEST_F(DirectoryTest, StagingOfABuildThatRanOutOfMemoryIsRemovedWithoutMemory) {
    const fs::path tree = root / "tree";
    fs::create_directories(tree / "a" / "b");
    for (int i = 0; i < 200; ++i) {
        writeFile(tree / "a" / ("file-with-a-long-name-" + std::to_string(i)), "x");
    }
    fs::create_directory_symlink(root, tree / "a" / "b" / "link");
    std::error_code error;
    TavrinTest::failAllocationsAfter(0);
    Directory::removeAll(tree, error);
    TavrinTest::failAllocationsAfter(-1);
    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));

    EXPECT_THROW(System::IO::StagedPublication::publishFolder(root / "Type-1",
                                                              [](const fs::path& staging) {
                                                                  fs::create_directory(staging / "material");
                                                                  writeFile(staging / "material" / "x.cif", "x");
                                                                  // Memory runs out, and stays out.
                                                                  TavrinTest::failAllocationsAfter(0);
                                                                  throw std::bad_alloc();
                                                              }),
                 std::bad_alloc);
    TavrinTest::failAllocationsAfter(-1);
    EXPECT_EQ(Directory::listEntries(root).size(), 0u);
}

TEST(DirectoryFileName, LastComponentAfterOneTrailingSlash) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a/b", "b"}, {"a/b/", "b"}, {"/x/Type-3/", "Type-3"}, {"name.cif", "name.cif"}, {"/", ""}, {"", ""},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(Directory::getFileName(path), name) << path;
    }
}

}  // namespace
