// Access ACLs in their extended-attribute form, for tests that set them on files and read them back.
#pragma once

#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace TavrinTest {

constexpr std::uint16_t aclOwner = 0x01;
constexpr std::uint16_t aclUser = 0x02;
constexpr std::uint16_t aclOwningGroup = 0x04;
constexpr std::uint16_t aclGroup = 0x08;
constexpr std::uint16_t aclMask = 0x10;
constexpr std::uint16_t aclOther = 0x20;
constexpr const char* accessAcl = "system.posix_acl_access";
constexpr const char* defaultAcl = "system.posix_acl_default";

struct AclEntry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id = 0xFFFFFFFF;  // no id: the entries of owner, owning group, mask and other
};

// The header {u32 version} and the entries {u16 tag, u16 perm, u32 id}, all little-endian.
inline std::string toAcl(const std::vector<AclEntry>& entries, std::uint32_t version = 2) {
    std::string bytes;
    const auto append = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    append(version, 4);
    for (const AclEntry& entry : entries) {
        append(entry.tag, 2);
        append(entry.perm, 2);
        append(entry.id, 4);
    }
    return bytes;
}

// The attribute name of the file open at descriptor; "" when it has none or its file system keeps none.
inline std::string readAttribute(int descriptor, const char* name) {
    char bytes[4096];
    const ssize_t size = ::fgetxattr(descriptor, name, bytes, sizeof(bytes));
    return size > 0 ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}
inline std::string readAttribute(const std::filesystem::path& path, const char* name) {
    char bytes[4096];
    const ssize_t size = ::getxattr(path.c_str(), name, bytes, sizeof(bytes));
    return size > 0 ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

// Sets the attribute name of the file at path to acl: 0, or the error (ENOTSUP where the file system keeps none).
inline int setAttribute(const std::filesystem::path& path, const char* name, const std::string& acl) {
    return ::setxattr(path.c_str(), name, acl.data(), acl.size(), 0) == 0 ? 0 : errno;
}

}  // namespace TavrinTest
