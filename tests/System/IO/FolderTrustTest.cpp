// The folders a run trusts: none that every user may write unless it is sticky, wherever on the way it stands.
#include "System/IO/FolderTrust.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "System/ExceptionServices/IException.hpp"
#include "System/IO/ScratchDirectory.hpp"

namespace {

namespace fs = std::filesystem;
using System::IO::FolderTrust;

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

TEST_F(FolderTrustTest, TreeRefusesAnOpenFolderBelowItAndWhereItsLinksLead) {
    const fs::path tree = folder(root / "tree", 0755);
    const fs::path deep = folder(tree / "a" / "b" / "c", 0777);
    folder(tree / "a", 0755);
    folder(tree / "a" / "b", 0755);
    EXPECT_EQ(verdict([&] { FolderTrust::verifyTree(tree); }), refusal(deep, "0777"));
    EXPECT_EQ(verdict([&] { FolderTrust::verifyPath(tree); }), "trusted");

    ASSERT_EQ(::chmod(deep.c_str(), 01777), 0);
    EXPECT_EQ(verdict([&] { FolderTrust::verifyTree(tree); }), "trusted");

    // A crystal linked from a folder that every user may write: what reads it reads from there.
    const fs::path elsewhere = folder(root / "elsewhere" / "store", 0755);
    ASSERT_EQ(::chmod((root / "elsewhere").c_str(), 0757), 0);
    TavrinTest::writeFile(elsewhere / "secret.cif", "data_x\n");
    fs::create_symlink(elsewhere / "secret.cif", tree / "a" / "linked.cif");
    EXPECT_EQ(verdict([&] { FolderTrust::verifyTree(tree); }), refusal(root / "elsewhere", "0757"));

    // A missing tree is checked up to where it would be made.
    EXPECT_EQ(verdict([&] { FolderTrust::verifyTree(folder(root / "shared", 0777) / "Factory"); }),
              refusal(root / "shared", "0777"));
}

TEST_F(FolderTrustTest, TheFixNamesAPathWithBlanksAsOneShellWord) {
    const fs::path open = folder(root / "my crystals", 0777);
    const std::string message = verdict([&] { FolderTrust::verifyPath(open); });
    EXPECT_NE(message.find("\"chmod o-w '" + open.generic_string() + "'\""), std::string::npos) << message;
}

}  // namespace
