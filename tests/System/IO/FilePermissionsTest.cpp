// What a replacing file takes over from the file it replaces: owner, permission bits, access ACL.
#include "System/IO/FilePermissions.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "System/ExceptionServices/IException.hpp"
#include "System/IO/AccessAclSupport.hpp"
#include "System/IO/FileDescriptor.hpp"
#include "System/IO/ScratchDirectory.hpp"

namespace {

namespace fs = std::filesystem;
using System::IO::FileDescriptor;
using System::IO::FilePermissions;
using TavrinTest::AclEntry;
using TavrinTest::aclGroup;
using TavrinTest::aclMask;
using TavrinTest::aclOther;
using TavrinTest::aclOwner;
using TavrinTest::aclOwningGroup;
using TavrinTest::aclUser;
using TavrinTest::toAcl;

constexpr uid_t namedUser = 4323;
constexpr gid_t namedGroup = 4324;

// user::rw-, user:<named>:rw-, group::---, mask::rw-, other::--- (its mode shows 0660).
const std::string sharedWithOneUser =
    toAcl({{aclOwner, 6}, {aclUser, 6, namedUser}, {aclOwningGroup, 0}, {aclMask, 6}, {aclOther, 0}});

class FilePermissionsTest : public TavrinTest::ScratchDirectory {
protected:
    // A file to be replaced: owner and group (where this process may give them), then mode, then the ACL.
    fs::path makeReplaced(const std::string& name, mode_t mode, const std::string& acl) const {
        const fs::path path = root / name;
        writeFile(path, "old\n");
        if (::geteuid() == 0) {
            EXPECT_EQ(::chown(path.c_str(), 4321, 4322), 0);
        }
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        if (!acl.empty()) {
            EXPECT_EQ(TavrinTest::setAttribute(path, TavrinTest::accessAcl, acl), 0) << name;
        }
        return path;
    }
    // Whether this file system keeps ACLs.
    bool keepsAcls() const {
        const fs::path probe = root / "probe";
        writeFile(probe, "");
        const int error = TavrinTest::setAttribute(probe, TavrinTest::accessAcl, sharedWithOneUser);
        fs::remove(probe);
        return error == 0;
    }
};

// The replaced file as a publication reads what it keeps: open for reading.
FileDescriptor openToRead(const fs::path& path) { return FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); }

// A staging file made as a publication makes it: created by this process, private.
FileDescriptor createNew(const fs::path& path) {
    return FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
}

TEST_F(FilePermissionsTest, KeepsOwnerBitsAndAccessAclButNeverSetuidOrSetgid) {
    if (!keepsAcls()) {
        GTEST_SKIP() << "the file system of " << root << " keeps no ACLs";
    }
    // A folder whose default ACL new files inherit: what the new file inherited is not the replaced file's.
    const fs::path inheriting = root / "inheriting";
    fs::create_directory(inheriting);
    ASSERT_EQ(TavrinTest::setAttribute(
                  inheriting, TavrinTest::defaultAcl,
                  toAcl({{aclOwner, 7}, {aclUser, 7, namedUser}, {aclOwningGroup, 7}, {aclMask, 7}, {aclOther, 7}})),
              0);
    const std::string withSetuid =
        toAcl({{aclOwner, 7}, {aclOwningGroup, 4}, {aclGroup, 5, namedGroup}, {aclMask, 5}, {aclOther, 0}});
    struct Case {
        const char* name;
        mode_t mode;
        std::string acl;
        bool inherits;
        mode_t kept;
    };
    const Case cases[] = {
        {"plain", 0640, "", false, 0640},
        {"setuid", 04755, "", false, 0755},
        {"setgid", 02755, "", false, 0755},
        {"setuidAndSetgid", 06755, "", false, 0755},
        {"sticky", 01644, "", false, 01644},
        {"acl", 0600, sharedWithOneUser, false, 0660},
        {"aclAndSetuid", 04700, withSetuid, false, 0750},
        {"plainBesideDefaultAcl", 0640, "", true, 0640},
        {"aclBesideDefaultAcl", 0600, sharedWithOneUser, true, 0660},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path replaced = makeReplaced(c.name, c.mode, c.acl);
        struct stat status {};
        ASSERT_EQ(::stat(replaced.c_str(), &status), 0);
        const FileDescriptor created = createNew((c.inherits ? inheriting : root) / (std::string(c.name) + ".new"));
        ASSERT_TRUE(created.isOpen());
        FilePermissions::keep(created.get(), openToRead(replaced).get(), status, replaced);

        struct stat kept {};
        ASSERT_EQ(::fstat(created.get(), &kept), 0);
        EXPECT_EQ(kept.st_mode & 07777, c.kept) << std::oct << (kept.st_mode & 07777);
        EXPECT_EQ(TavrinTest::readAttribute(created.get(), TavrinTest::accessAcl), c.acl);
        EXPECT_EQ(kept.st_uid, status.st_uid);
        EXPECT_EQ(kept.st_gid, status.st_gid);
    }
}

// On a file system that keeps no ACLs (a memory file system of a child process of its own), the ACL of a file
// elsewhere cannot be carried over: the bits grant nobody more than the ACL did.
TEST_F(FilePermissionsTest, WhereTheAclCannotBeSetTheBitsGrantNobodyMore) {
    if (!keepsAcls()) {
        GTEST_SKIP() << "the file system of " << root << " keeps no ACLs";
    }
    struct Case {
        const char* name;
        mode_t mode;
        std::string acl;
        mode_t kept;
    };
    const Case cases[] = {
        // The owning group had nothing, though the mode showed the mask.
        {"shared", 0600, sharedWithOneUser, 0600},
        // A named user with less than the owning group and the others; the sticky bit stays, setuid goes.
        {"restricted", 05600,
         toAcl({{aclOwner, 6},
                {aclUser, 4, namedUser},
                {aclOwningGroup, 6},
                {aclGroup, 6, namedGroup},
                {aclMask, 6},
                {aclOther, 6}}),
         01644},
    };
    std::vector<fs::path> replaced;
    for (const Case& c : cases) {
        replaced.push_back(makeReplaced(c.name, c.mode, c.acl));
    }
    const fs::path plain = root / "plain";
    fs::create_directory(plain);

    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tavrin-test", plain.c_str(), "ramfs", 0, nullptr) != 0) {
            ::_exit(77);
        }
        int failures = 0;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            struct stat status {};
            const FileDescriptor created = createNew(plain / cases[i].name);
            if (::stat(replaced[i].c_str(), &status) != 0 || !created.isOpen()) {
                ::_exit(100);
            }
            if (::fsetxattr(created.get(), TavrinTest::accessAcl, cases[i].acl.data(), cases[i].acl.size(), 0) == 0) {
                ::_exit(78);  // this memory file system keeps ACLs after all
            }
            struct stat kept {};
            try {
                FilePermissions::keep(created.get(), openToRead(replaced[i]).get(), status, replaced[i]);
                failures |= (::fstat(created.get(), &kept) == 0 && (kept.st_mode & 07777) == cases[i].kept ? 0 : 1)
                            << i;
            } catch (...) {
                failures |= 1 << i;
            }
        }
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 78) {
        GTEST_SKIP() << "no memory file system without ACLs can be mounted here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bit i: case i has other bits";
}

TEST(FilePermissionsModeTest, ModeGrantingNoMoreLowersTheBitsToEveryEntry) {
    struct Case {
        const char* name;
        std::string acl;
        std::optional<mode_t> mode;
    };
    const Case cases[] = {
        {"base entries only", "u::rw-,g::r--,o::r--", 0644},
        {"owning group within the mask", "u::rw-,u:4323:rw-,g::---,m::rw-,o::---", 0600},
        {"mask below the owning group", "u::rwx,g::rwx,g:4324:rwx,m::r-x,o::--x", 0751},
        {"mask leaves the others", "u::rw-,g::r--,m::---,o::r--", 0604},
        // Without the ACL a named user falls to the owning group's bits or to the others'.
        {"named user below the owning group", "u::rw-,u:4323:r--,g::rw-,m::rw-,o::r--", 0644},
        {"named user with nothing", "u::rw-,u:4323:---,g::r--,m::r--,o::r--", 0600},
        {"named user masked to nothing", "u::rw-,u:4323:rw-,g::r--,m::---,o::r--", 0600},
        // A member of a named group falls to the others' bits, never to the owning group's.
        {"named group below the others", "u::rw-,g::r--,g:4324:---,m::r--,o::r--", 0640},
        {"two named users", "u::rwx,u:4323:rwx,u:4324:r-x,g::rwx,m::rwx,o::rwx", 0755},
        {"empty", "", std::nullopt},
        {"no other entry", "u::rw-,g::r--", std::nullopt},
        {"no owning group entry", "u::rw-,o::r--", std::nullopt},
        {"two owner entries", "u::rw-,u::rwx,g::r--,o::r--", std::nullopt},
        {"two masks", "u::rw-,g::r--,m::r--,m::rwx,o::r--", std::nullopt},
        {"named user without a mask", "u::rw-,u:4323:rw-,g::r--,o::r--", std::nullopt},
        {"unknown tag", "u::rw-,g::r--,x::---,o::r--", std::nullopt},
        {"perm beyond rwx", "u::rw-,g::r--,o::rwxs", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilePermissions::toModeGrantingNoMore(c.acl), c.mode) << c.name;
    }
}

// The extended attributes that catalogue and backup tools set stay with a rewritten file; the file capabilities
// do not, since the new file is no program.
TEST_F(FilePermissionsTest, KeepsExtendedAttributesButNotTheFileCapabilities) {
    const fs::path replaced = makeReplaced("tagged", 0644, "");
    const std::string checksum = "sha256:9f86d081884c7d659a2feaa0c55ad015";
    if (::setxattr(replaced.c_str(), "user.checksum", checksum.data(), checksum.size(), 0) != 0) {
        GTEST_SKIP() << "the file system of " << root << " keeps no extended attributes of users";
    }
    ASSERT_EQ(::setxattr(replaced.c_str(), "user.origin", "ICSD", 4, 0), 0);
    // A version 2 capability set (permitted: cap_net_bind_service), as setcap writes it.
    const unsigned char capability[20] = {0x01, 0, 0, 0x02, 0, 0x04, 0, 0};
    const bool capable = ::geteuid() == 0 &&
                         ::setxattr(replaced.c_str(), "security.capability", capability, sizeof(capability), 0) == 0;
    struct stat status {};
    ASSERT_EQ(::stat(replaced.c_str(), &status), 0);
    const FileDescriptor created = createNew(root / "tagged.new");
    FilePermissions::keep(created.get(), openToRead(replaced).get(), status, replaced);

    EXPECT_EQ(TavrinTest::readAttribute(created.get(), "user.checksum"), checksum);
    EXPECT_EQ(TavrinTest::readAttribute(created.get(), "user.origin"), "ICSD");
    if (capable) {
        EXPECT_FALSE(TavrinTest::readAttribute(replaced, "security.capability").empty());
        EXPECT_EQ(TavrinTest::readAttribute(created.get(), "security.capability"), "");
    }
}

// An attribute that this process may read but not set (a security attribute, for a user without privileges)
// makes the rewrite fail, naming the attribute and the file; nothing is dropped in silence.
TEST_F(FilePermissionsTest, AnAttributeThatCannotBeSetFailsNamingIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can set a security attribute and then drop its privileges";
    }
    const fs::path replaced = makeReplaced("labelled", 0644, "");
    if (::setxattr(replaced.c_str(), "security.tavrin-test", "x", 1, 0) != 0) {
        GTEST_SKIP() << "the file system of " << root << " keeps no security attributes";
    }
    const uid_t unprivileged = 65534;
    ASSERT_EQ(::chown(root.c_str(), unprivileged, unprivileged), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(unprivileged) != 0 || ::setuid(unprivileged) != 0) {
            ::_exit(77);
        }
        struct stat status {};
        const FileDescriptor created = createNew(root / "labelled.new");
        if (::stat(replaced.c_str(), &status) != 0 || !created.isOpen()) {
            ::_exit(100);
        }
        try {
            FilePermissions::keep(created.get(), openToRead(replaced).get(), status, replaced);
        } catch (const System::ExceptionServices::IException& error) {
            const std::string message = error.getMessage();
            ::_exit(message.find("security.tavrin-test") != std::string::npos &&
                            message.find("\"" + replaced.generic_string() + "\"") != std::string::npos
                        ? 0
                        : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_NE(WEXITSTATUS(status), 77) << "could not become another user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no failure; 2: a report that names not the attribute and the file";
}

}  // namespace
