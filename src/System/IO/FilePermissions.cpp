#include "System/IO/FilePermissions.hpp"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

namespace System::IO {

namespace fs = std::filesystem;

namespace {

// The extended-attribute form of an ACL: a little-endian header {u32 version}, then entries {u16 tag, u16 perm,
// u32 id}.
constexpr std::uint32_t aclVersion = 2;
constexpr std::size_t aclHeaderSize = 4;
constexpr std::size_t aclEntrySize = 8;
enum AclTag : std::uint16_t {
    ownerTag = 0x01,
    userTag = 0x02,
    owningGroupTag = 0x04,
    groupTag = 0x08,
    maskTag = 0x10,
    otherTag = 0x20,
};

std::uint32_t readLittleEndian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

[[noreturn]] void throwError(const char* operation, const fs::path& path, int error) {
    throw fs::filesystem_error(operation, path, std::error_code(error, std::generic_category()));
}

bool isNoAcl(int error) { return error == ENODATA || error == ENOTSUP; }

// The access ACL of the file at path, a link followed; empty where it has none or its file system keeps none.
std::string readAccessAcl(const fs::path& path) {
    std::string acl;
    for (;;) {
        const ssize_t size = ::getxattr(path.c_str(), FilePermissions::accessAclName, nullptr, 0);
        if (size > 0) {
            acl.resize(static_cast<std::size_t>(size));
            const ssize_t read = ::getxattr(path.c_str(), FilePermissions::accessAclName, acl.data(), acl.size());
            if (read >= 0) {
                acl.resize(static_cast<std::size_t>(read));
                return acl;
            }
            if (errno == ERANGE) {
                continue;  // it grew in between
            }
        }
        if (size == 0 || isNoAcl(errno)) {
            return {};
        }
        throwError("getxattr", path, errno);
    }
}

void setMode(int descriptor, mode_t mode, const fs::path& path) {
    if (::fchmod(descriptor, mode) != 0) {
        throwError("chmod", path, errno);
    }
}

}  // namespace

void FilePermissions::keep(int descriptor, const struct stat& replaced, const fs::path& replacedPath) {
    // The owner first: a change of owner may clear setuid and setgid, and the bits set below are the final ones.
    if (::fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0) {
        (void)!::fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid);
    }
    const std::string acl = readAccessAcl(replacedPath);
    // An ACL inherited from the folder's default ACL is none of the replaced file's.
    if (::fremovexattr(descriptor, accessAclName) != 0 && !isNoAcl(errno)) {
        throwError("removexattr", replacedPath, errno);
    }
    // Setuid and setgid go: the file is no program. The sticky bit grants nothing on a regular file and stays as it was.
    const mode_t special = replaced.st_mode & S_ISVTX;
    setMode(descriptor, (replaced.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) | special, replacedPath);
    // Setting the ACL sets the owner, group and other bits from it (the group bits from its mask).
    if (acl.empty() || ::fsetxattr(descriptor, accessAclName, acl.data(), acl.size(), 0) == 0) {
        return;
    }
    const std::optional<mode_t> bits = toModeGrantingNoMore(acl);
    setMode(descriptor, (bits ? *bits : replaced.st_mode & S_IRWXU) | special, replacedPath);
}

std::optional<mode_t> FilePermissions::toModeGrantingNoMore(std::string_view acl) {
    if (acl.size() < aclHeaderSize || (acl.size() - aclHeaderSize) % aclEntrySize != 0 ||
        readLittleEndian(acl, 0, 4) != aclVersion) {
        return std::nullopt;
    }
    std::optional<mode_t> owner;
    std::optional<mode_t> owningGroup;
    std::optional<mode_t> mask;
    std::optional<mode_t> other;
    std::optional<mode_t> namedUsers;  // what every named user is granted, before the mask
    std::optional<mode_t> named;       // the same for every named user and group
    const auto setOnce = [](std::optional<mode_t>& entry, mode_t perm) {
        const bool first = !entry;
        entry = perm;
        return first;
    };
    const auto narrow = [](std::optional<mode_t>& entry, mode_t perm) { entry = entry.value_or(07) & perm; };
    for (std::size_t at = aclHeaderSize; at < acl.size(); at += aclEntrySize) {
        const std::uint32_t tag = readLittleEndian(acl, at, 2);
        const std::uint32_t perm = readLittleEndian(acl, at + 2, 2);
        if ((perm & ~07u) != 0) {
            return std::nullopt;
        }
        const auto bits = static_cast<mode_t>(perm);
        bool valid = true;
        switch (tag) {
            case ownerTag:
                valid = setOnce(owner, bits);
                break;
            case userTag:
                narrow(namedUsers, bits);
                narrow(named, bits);
                break;
            case owningGroupTag:
                valid = setOnce(owningGroup, bits);
                break;
            case groupTag:
                narrow(named, bits);
                break;
            case maskTag:
                valid = setOnce(mask, bits);
                break;
            case otherTag:
                valid = setOnce(other, bits);
                break;
            default:
                valid = false;
        }
        if (!valid) {
            return std::nullopt;
        }
    }
    if (!owner || !owningGroup || !other) {
        return std::nullopt;
    }
    const mode_t limit = mask.value_or(07);
    // Without the ACL a named user may fall to the owning group's bits, and any named user or group member to the
    // others' bits.
    const mode_t group = *owningGroup & limit & (namedUsers ? *namedUsers & limit : 07);
    const mode_t others = *other & (named ? *named & limit : 07);
    return (*owner << 6) | (group << 3) | others;
}

}  // namespace System::IO
