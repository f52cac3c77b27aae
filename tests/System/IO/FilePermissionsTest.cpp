// What a replacing file takes over from the file it replaces: owner, permission bits, access ACL.
#include "System/IO/FilePermissions.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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
        FilePermissions::keep(created.get(), status, replaced);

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
                FilePermissions::keep(created.get(), status, replaced[i]);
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
        {"base entries only", toAcl({{aclOwner, 6}, {aclOwningGroup, 4}, {aclOther, 4}}), 0644},
        {"owning group within the mask", sharedWithOneUser, 0600},
        {"mask below the owning group",
         toAcl({{aclOwner, 7}, {aclOwningGroup, 7}, {aclGroup, 7, namedGroup}, {aclMask, 5}, {aclOther, 1}}), 0751},
        {"mask leaves the others", toAcl({{aclOwner, 6}, {aclOwningGroup, 4}, {aclMask, 0}, {aclOther, 4}}), 0604},
        // Without the ACL a named user falls to the owning group's bits or to the others'.
        {"named user below the owning group",
         toAcl({{aclOwner, 6}, {aclUser, 4, namedUser}, {aclOwningGroup, 6}, {aclMask, 6}, {aclOther, 4}}), 0644},
        {"named user with nothing",
         toAcl({{aclOwner, 6}, {aclUser, 0, namedUser}, {aclOwningGroup, 4}, {aclMask, 4}, {aclOther, 4}}), 0600},
        {"named user masked to nothing",
         toAcl({{aclOwner, 6}, {aclUser, 6, namedUser}, {aclOwningGroup, 4}, {aclMask, 0}, {aclOther, 4}}), 0600},
        // A member of a named group falls to the others' bits, never to the owning group's.
        {"named group below the others",
         toAcl({{aclOwner, 6}, {aclOwningGroup, 4}, {aclGroup, 0, namedGroup}, {aclMask, 4}, {aclOther, 4}}), 0640},
        {"two named users",
         toAcl({{aclOwner, 7},
                {aclUser, 7, namedUser},
                {aclUser, 5, namedUser + 1},
                {aclOwningGroup, 7},
                {aclMask, 7},
                {aclOther, 7}}),
         0755},
        {"empty", "", std::nullopt},
        {"header only", toAcl({}), std::nullopt},
        {"version 1", toAcl({{aclOwner, 6}, {aclOwningGroup, 4}, {aclOther, 4}}, 1), std::nullopt},
        {"cut entry", toAcl({{aclOwner, 6}, {aclOwningGroup, 4}, {aclOther, 4}}).substr(0, 27), std::nullopt},
        {"no other entry", toAcl({{aclOwner, 6}, {aclOwningGroup, 4}}), std::nullopt},
        {"no owning group entry", toAcl({{aclOwner, 6}, {aclOther, 4}}), std::nullopt},
        {"two owner entries", toAcl({{aclOwner, 6}, {aclOwner, 7}, {aclOwningGroup, 4}, {aclOther, 4}}), std::nullopt},
        {"two masks", toAcl({{aclOwner, 6}, {aclOwningGroup, 4}, {aclMask, 4}, {aclMask, 7}, {aclOther, 4}}),
         std::nullopt},
        {"unknown tag", toAcl({{aclOwner, 6}, {aclOwningGroup, 4}, {0x40, 0}, {aclOther, 4}}), std::nullopt},
        {"perm beyond rwx", toAcl({{aclOwner, 6}, {aclOwningGroup, 4}, {aclOther, 010}}), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilePermissions::toModeGrantingNoMore(c.acl), c.mode) << c.name;
    }
}

}  // namespace
