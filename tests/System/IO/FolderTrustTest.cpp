// The folders a run trusts: none that every user may write unless it is sticky, wherever on the way it stands, and
// in a sticky one only the entries of the run's user, root and the folder's owner.
#include "System/IO/FolderTrust.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "System/ExceptionServices/IException.hpp"
#include "System/IO/CreateOption.hpp"
#include "System/IO/Directory.hpp"
#include "System/IO/File.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/SearchOption.hpp"
#include "System/IO/StagedPublication.hpp"
#include "System/IO/ScratchDirectory.hpp"

namespace {

namespace fs = std::filesystem;
using System::IO::FolderTrust;
using System::IO::TrustedTrees;

constexpr uid_t otherUser = 65534;

// What a walk hands over: the entries of each folder, and what it passes over.
struct RecordingVisitor : System::IO::TreeVisitor {
    void visitFolder(const fs::path& folder, std::vector<System::IO::DirectoryEntry>& entries) override {
        for (const auto& entry : entries) {
            seen.push_back((folder / entry.name).generic_string());
        }
    }
    void passUnreadableFolder(const fs::path& folder, const std::error_code&) override {
        unreadable.push_back(folder.generic_string());
    }
    void passForeignLink(const fs::path& link, const std::string&) override { foreignLinks.push_back(link.generic_string()); }

    std::vector<std::string> seen;
    std::vector<std::string> unreadable;
    std::vector<std::string> foreignLinks;
};

class FolderTrustTest : public TavrinTest::ScratchDirectory {
protected:
    // A folder of exactly this mode, whatever the umask.
    fs::path folder(const fs::path& path, mode_t mode) const {
        fs::create_directories(path);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    }
    // The refusal's message, or "trusted".
    static std::string verdict(const std::function<void()>& verify) {
        try {
            verify();
        } catch (const System::ExceptionServices::IException& error) {
            return error.getMessage();
        }
        return "trusted";
    }
    static std::string refusal(const fs::path& folder, const std::string& mode) {
        const std::string name = folder.generic_string();
        return "The folder \"" + name + "\" may be written by every user (mode " + mode +
               ") and has no sticky bit, so another user could change what this run reads or writes there: run "
               "\"chmod o-w " + name + "\", or \"chmod +t " + name + "\" where the folder must stay shared.";
    }
    // The user as the system's user database names it.
    static std::string userText(uid_t user) {
        const passwd* entry = ::getpwuid(user);
        return (entry != nullptr ? std::string(entry->pw_name) + ", " : std::string()) + "uid " + std::to_string(user);
    }
    static std::string foreignRefusal(const fs::path& entry, const std::string& kind, const fs::path& folder) {
        return "The entry \"" + entry.generic_string() + "\" (" + kind + ") belongs to another user (" +
               userText(otherUser) + ") in \"" + folder.generic_string() +
               "\", a sticky folder that every user may write (mode 1777), so that user could change what this run "
               "reads or writes there: have its owner or root move it aside, or use a folder of this run's user "
               "instead.";
    }
    static void own(const fs::path& path, uid_t user) { ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path; }
};

TEST_F(FolderTrustTest, RefusesAFolderThatEveryUserMayWriteOnTheWayAsWrittenAndAsResolved) {
    const fs::path open = folder(root / "open", 0777);
    folder(open / "inner", 0755);
    fs::create_symlink(open / "inner", root / "link");
    struct Case {
        const char* name;
        fs::path path;
        std::string verdict;
    };
    const std::vector<Case> cases{
        {"private", folder(root / "private", 0755) / "file.cif", "trusted"},
        {"writable by its group", folder(root / "group", 0775), "trusted"},
        {"sticky and shared", folder(root / "sticky", 01777) / "work", "trusted"},
        {"writable by every user", open, refusal(open, "0777")},
        {"writable by others alone", folder(root / "others", 0703), refusal(root / "others", "0703")},
        {"setgid is no sticky bit", folder(root / "setgid", 02777), refusal(root / "setgid", "2777")},
        {"an open folder above", open / "inner" / "parameters.txt", refusal(open, "0777")},
        {"an open folder behind a link", root / "link" / "parameters.txt", refusal(open, "0777")},
        {"a part that does not exist yet", root / "private" / "missing" / "deeper", "trusted"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verdict([&] { FolderTrust::verifyPath(c.path); }), c.verdict) << c.name;
    }
}

// The rule of the kernel's protected_symlinks and protected_regular, whatever those settings are: in a sticky folder
// that every user may write, an entry of another user is not used on the way to a run's folders.
TEST_F(FolderTrustTest, InASharedStickyFolderOnlyEntriesOfTheRunsUserRootOrTheFolderOwnerLeadOn) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give entries to another user";
    }
    const fs::path shared = folder(root / "shared", 01777);
    const fs::path privateFolder = folder(root / "private", 0700);
    folder(shared / "mine", 0755);
    own(folder(shared / "theirs", 0755), otherUser);
    fs::create_directory_symlink(privateFolder, shared / "planted");
    own(shared / "planted", otherUser);
    // In a shared folder of theirs, their entries are as trusted as the folder.
    const fs::path theirShared = folder(root / "their-shared", 01777);
    own(theirShared, otherUser);
    own(folder(theirShared / "work", 0755), otherUser);
    // Another user's entry counts only where every user may write.
    own(folder(folder(root / "group", 0775) / "theirs", 0755), otherUser);
    own(folder(folder(root / "sticky-private", 01755) / "theirs", 0755), otherUser);
    struct Case {
        const char* name;
        fs::path path;
        std::string verdict;
    };
    const std::vector<Case> cases{
        {"the run's own folder", shared / "mine" / "work", "trusted"},
        {"another user's folder", shared / "theirs" / "work",
         foreignRefusal(shared / "theirs", "a folder", shared)},
        {"another user's link, which leads to a private folder", shared / "planted" / "Factory",
         foreignRefusal(shared / "planted", "a symbolic link", shared)},
        {"the folder owner's folder", theirShared / "work" / "ExtractedCrystals", "trusted"},
        {"a folder that only its group may write", root / "group" / "theirs", "trusted"},
        {"a sticky folder that others may not write", root / "sticky-private" / "theirs", "trusted"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verdict([&] { FolderTrust::verifyPath(c.path); }), c.verdict) << c.name;
    }
}

TEST_F(FolderTrustTest, TreeRefusesAnOpenFolderBelowItAndWhereItsLinksLead) {
    const fs::path tree = folder(root / "tree", 0755);
    const fs::path deep = folder(tree / "a" / "b" / "c", 0777);
    folder(tree / "a", 0755);
    folder(tree / "a" / "b", 0755);
    EXPECT_EQ(verdict([&] { TrustedTrees().verify(tree, TrustedTrees::Use::write); }), refusal(deep, "0777"));
    EXPECT_EQ(verdict([&] { FolderTrust::verifyPath(tree); }), "trusted");

    ASSERT_EQ(::chmod(deep.c_str(), 01777), 0);
    EXPECT_EQ(verdict([&] { TrustedTrees().verify(tree, TrustedTrees::Use::write); }), "trusted");

    // A crystal linked from a folder that every user may write: what reads it reads from there.
    const fs::path elsewhere = folder(root / "elsewhere" / "store", 0755);
    ASSERT_EQ(::chmod((root / "elsewhere").c_str(), 0757), 0);
    TavrinTest::writeFile(elsewhere / "secret.cif", "data_x\n");
    fs::create_symlink(elsewhere / "secret.cif", tree / "a" / "linked.cif");
    EXPECT_EQ(verdict([&] {
                  TrustedTrees trees;
                  trees.verify(tree, TrustedTrees::Use::read);
                  trees.finish();
              }),
              refusal(root / "elsewhere", "0757"));
    fs::remove(tree / "a" / "linked.cif");

    // A folder that a link leads to is checked whole, not only on the way to it: a result folder moved to another
    // disk, whose subfolder every user may write.
    const fs::path bigDisk = folder(root / "big" / "optima", 0755);
    const fs::path open = folder(bigDisk / "SpaceGroup-225" / "Type-1", 0777);
    fs::create_directory_symlink(bigDisk, tree / "Optima");
    TrustedTrees trees;
    trees.verify(tree, TrustedTrees::Use::write);
    EXPECT_EQ(verdict([&] { trees.finish(); }), refusal(open, "0777"));

    // A missing tree is checked up to where it would be made.
    EXPECT_EQ(verdict([&] { TrustedTrees().verify(folder(root / "shared", 0777) / "Factory", TrustedTrees::Use::write); }),
              refusal(root / "shared", "0777"));
}

// A tree that the run writes must hold only folders and entries that it may trust and list; one that it only reads
// passes over what it cannot read and the links of other users, and reads other users' files as they stand.
TEST_F(FolderTrustTest, AWrittenTreeRefusesWhatAReadTreePassesOver) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give entries to another user";
    }
    const fs::path tree = folder(root / "tree", 0755);
    const fs::path shared = folder(tree / "shared", 01777);
    TavrinTest::writeFile(shared / "theirs.cif", "data_x\n");
    own(shared / "theirs.cif", otherUser);
    fs::create_symlink(root / "secret.cif", shared / "planted.cif");
    own(shared / "planted.cif", otherUser);
    TavrinTest::writeFile(root / "secret.cif", "data_x\n");

    RecordingVisitor read;
    EXPECT_EQ(verdict([&] { TrustedTrees().verify(tree, TrustedTrees::Use::read, read); }), "trusted");
    EXPECT_EQ(read.foreignLinks, std::vector<std::string>{(shared / "planted.cif").generic_string()});
    EXPECT_EQ(std::count(read.seen.begin(), read.seen.end(), (shared / "theirs.cif").generic_string()), 1);
    EXPECT_EQ(std::count(read.seen.begin(), read.seen.end(), (shared / "planted.cif").generic_string()), 0);

    // Written, another user's entry of any kind is refused: their file, or their link.
    RecordingVisitor written;
    const std::string refused = verdict([&] { TrustedTrees().verify(tree, TrustedTrees::Use::write, written); });
    EXPECT_TRUE(refused == foreignRefusal(shared / "planted.cif", "a symbolic link", shared) ||
                refused == foreignRefusal(shared / "theirs.cif", "a regular file", shared))
        << refused;

    // Another user's folder is refused in either: what is below it is theirs to change.
    fs::remove(shared / "planted.cif");
    own(folder(shared / "sub", 0755), otherUser);
    EXPECT_EQ(verdict([&] { TrustedTrees().verify(tree, TrustedTrees::Use::read, read); }),
              foreignRefusal(shared / "sub", "a folder", shared));
    fs::remove(shared / "sub");

    // A folder that the run may enter but not list hides what is below it.
    own(tree, otherUser);
    folder(folder(tree / "hidden", 0711) / "open", 0777);
    const auto walk = [&](TrustedTrees::Use use, const std::string& expected, std::size_t unreadable) {
        return TavrinTest::runAsUser(otherUser, [&] {
            RecordingVisitor visitor;
            const std::string got = verdict([&] { TrustedTrees().verify(tree, use, visitor); });
            return got == expected && visitor.unreadable.size() == unreadable ? 0 : 1;
        });
    };
    EXPECT_EQ(walk(TrustedTrees::Use::write,
                   "The folder \"" + (tree / "hidden").generic_string() +
                       "\" cannot be listed (Permission denied), so this run can neither check nor sweep what is in "
                       "it: let this run's user read it, or run as a user who may.",
                   0),
              0);
    EXPECT_EQ(walk(TrustedTrees::Use::read, "trusted", 1), 0);
}

// Every name that the run makes and finds taken, and every entry that it enters later, is judged when it is used, as
// the kernel judges a link at each lookup: another user's entry that appeared in a shared sticky folder after the
// start's check is refused like one found then, and nothing is written into or removed from where it leads.
TEST_F(FolderTrustTest, EachNameMadeOrEnteredDuringTheRunIsJudgedWhenItIsUsed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give entries to another user";
    }
    using System::IO::CreateOption;
    using System::IO::Directory;
    using System::IO::StagedPublication;
    const fs::path secret = folder(root / "private", 0700);
    TavrinTest::writeFile(secret / "resultReport.txt", "root's own\n");
    TavrinTest::writeFile(root / "source.cif", "data_x\n");
    const fs::path work = folder(root / "work", 01777);
    // Another user's link to the private folder, or their own folder, at name.
    const auto plant = [&](const std::string& name, bool link) {
        const fs::path entry = work / name;
        if (link) {
            fs::create_directory_symlink(secret, entry);
        } else {
            fs::create_directory(entry);
        }
        own(entry, otherUser);
        return entry;
    };
    const auto publish = [](const fs::path& path, StagedPublication::Replacement replacement) {
        StagedPublication::publishFile(
            path, [](const System::IO::FileStream& file) { file.write("run's\n"); }, replacement);
    };
    struct Case {
        const char* name;
        bool link;  // the planted entry is a link to the private folder, else a folder of theirs
        std::function<void(const fs::path&)> use;
    };
    const std::vector<Case> cases{
        {"a folder kept", true, [](const fs::path& e) { Directory::createDirectory(e, CreateOption::keepExisting); }},
        {"a folder replaced", true,
         [](const fs::path& e) { Directory::createDirectory(e, CreateOption::replaceExisting); }},
        {"a folder replaced, theirs", false,
         [](const fs::path& e) { Directory::createDirectory(e, CreateOption::replaceExisting); }},
        {"folders made below it", true,
         [](const fs::path& e) { Directory::createDirectories(e / "SpaceGroup-225", CreateOption::keepExisting); }},
        {"a new folder in it", false, [](const fs::path& e) { Directory::createNewDirectory(e / "Mpi_0"); }},
        {"a file made in it", true,
         [](const fs::path& e) { System::IO::File::createFile(e / "log.txt", CreateOption::keepExisting); }},
        {"a file replaced in it", true,
         [&](const fs::path& e) { publish(e / "resultReport.txt", StagedPublication::Replacement::ownFile); }},
        {"a new file in it", false,
         [&](const fs::path& e) { publish(e / "fingerprint.txt", StagedPublication::Replacement::none); }},
        {"a folder published in it", true,
         [](const fs::path& e) { StagedPublication::publishFolder(e / "Type-1", [](const fs::path&) {}); }},
        {"a copy into it", true,
         [&](const fs::path& e) {
             System::IO::File::copy(root / "source.cif", e / "source.cif", CreateOption::replaceExisting);
         }},
        {"a move into it", false,
         [&](const fs::path& e) {
             const fs::path moved = folder(root / "trajectory", 0755);
             StagedPublication::moveNew(moved, e / "trajectory");
         }},
        {"its folders listed", true,
         [](const fs::path& e) {
             Directory::enumerateDirectories(e.parent_path(), "Factory.*", System::IO::SearchOption::topDirectoryOnly);
         }},
        {"its files listed", false,
         [](const fs::path& e) {
             Directory::enumerateFiles(e, "fingerprint\\.txt", System::IO::SearchOption::topDirectoryOnly);
         }},
    };
    for (const Case& c : cases) {
        const fs::path entry = plant("Factory", c.link);
        EXPECT_EQ(verdict([&] { c.use(entry); }),
                  foreignRefusal(entry, c.link ? "a symbolic link" : "a folder", work))
            << c.name;
        EXPECT_TRUE(fs::exists(fs::symlink_status(entry))) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(secret), fs::directory_iterator()), 1) << c.name;
        EXPECT_EQ(TavrinTest::readFile(secret / "resultReport.txt"), "root's own\n") << c.name;
        if (!c.link) {
            EXPECT_TRUE(fs::is_empty(entry)) << c.name;
        }
        fs::remove(entry);
    }
    // The run's own entries there are used as before.
    Directory::createDirectories(work / "Factory" / "SpaceGroup-225", CreateOption::keepExisting);
    publish(work / "Factory" / "resultReport.txt", StagedPublication::Replacement::ownFile);
    EXPECT_EQ(TavrinTest::readFile(work / "Factory" / "resultReport.txt"), "run's\n");
}

// A link inside a result tree back into it (a "latest" link to a folder of the tree) leads to folders checked already:
// each folder is read once. Counted by the kernel's notices of the folder being opened.
TEST_F(FolderTrustTest, AFolderReachedAgainThroughALinkIsReadOnce) {
    const fs::path tree = folder(root / "DesignedCrystals", 0755);
    const fs::path deep = folder(tree / "Optima" / "F_Mg" / "SpaceGroup-136", 0755);
    fs::create_directory_symlink(tree / "Optima", tree / "latest");
    const int notices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(notices, 0);
    // Closes are watched too: the kernel merges a notice with the one before it when they are alike.
    ASSERT_GE(::inotify_add_watch(notices, deep.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    TrustedTrees trees;
    System::IO::LeftoverSweep leftovers;  // the visitor of a run's check
    trees.verify(tree, TrustedTrees::Use::write, leftovers);
    trees.finish();
    int opened = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t size; (size = ::read(notices, buffer, sizeof(buffer))) > 0;) {
        for (ssize_t offset = 0; offset < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            opened += (event->mask & IN_OPEN) != 0 && (event->mask & IN_ISDIR) != 0 && event->len == 0 ? 1 : 0;
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(notices);
    EXPECT_EQ(opened, 1);
}

TEST_F(FolderTrustTest, ATreeNameHoldingAnotherObjectIsNamed) {
    ASSERT_EQ(::mkfifo((root / "ExtractedCrystals").c_str(), 0644), 0);
    EXPECT_EQ(verdict([&] { TrustedTrees().verify(root / "ExtractedCrystals", TrustedTrees::Use::write); }),
              "Could not use \"" + (root / "ExtractedCrystals").generic_string() +
                  "\" as a folder (it is a named pipe, not a folder).");
}

TEST_F(FolderTrustTest, TheFixNamesAPathWithBlanksAsOneShellWord) {
    const fs::path open = folder(root / "my crystals", 0777);
    const std::string message = verdict([&] { FolderTrust::verifyPath(open); });
    EXPECT_NE(message.find("\"chmod o-w '" + open.generic_string() + "'\""), std::string::npos) << message;
}

}  // namespace
