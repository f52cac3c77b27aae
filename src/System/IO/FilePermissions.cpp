#include "System/IO/FilePermissions.hpp"

#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <sys/acl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>

#include "System/IO/IOException.hpp"

namespace System::IO {

namespace fs = std::filesystem;

namespace {

constexpr const char* accessAclName = "system.posix_acl_access";

[[noreturn]] void throwError(const char* operation, const fs::path& path, int error) {
    throw fs::filesystem_error(operation, path, std::error_code(error, std::generic_category()));
}

bool isNoAcl(int error) { return error == ENODATA || error == ENOTSUP; }

void setMode(int descriptor, mode_t mode, const fs::path& path) {
    if (::fchmod(descriptor, mode) != 0) {
        throwError("chmod", path, errno);
    }
}

struct AclFree {
    void operator()(std::remove_pointer_t<acl_t>* acl) const { ::acl_free(acl); }
};
using Acl = std::unique_ptr<std::remove_pointer_t<acl_t>, AclFree>;

// The first failure that the attribute copy reports, with its error number.
struct AttributeFailure {
    std::string text;
    int error = 0;
};

// The context handed to the copy: the library calls back with its address.
struct AttributeCopyContext {
    error_context context;
    AttributeFailure* failure;
};

void recordFailure(error_context* context, const char* format, ...) {
    const int error = errno;
    AttributeFailure& failure = *reinterpret_cast<AttributeCopyContext*>(context)->failure;
    if (!failure.text.empty()) {
        return;
    }
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    failure.text = text;
    failure.error = error;
}

// The attributes that are copied: those that "cp --preserve=xattr" copies, less the file capabilities.
int isCopiedAttribute(const char* name, error_context* context) {
    return std::strcmp(name, "security.capability") != 0 && std::strcmp(name, "security.selinux") != 0 &&
           ::attr_copy_check_permissions(name, context) != 0;
}

void copyAttributes(int source, int descriptor, const fs::path& path) {
    AttributeFailure failure;
    AttributeCopyContext copy{{recordFailure, nullptr, nullptr}, &failure};
    errno = 0;
    if (::attr_copy_fd(path.c_str(), source, path.c_str(), descriptor, isCopiedAttribute, &copy.context) == 0) {
        return;
    }
    const int error = failure.error != 0 ? failure.error : errno;
    throw IOException("System::IO::FilePermissions::keep",
                      "Could not keep the extended attributes of \"" + path.generic_string() + "\" (" +
                          (failure.text.empty() ? std::string() : failure.text + ": ") +
                          std::error_code(error, std::generic_category()).message() + ").");
}

// The rwx bits of an ACL entry's permission set.
mode_t toBits(acl_permset_t permissions) {
    return (::acl_get_perm(permissions, ACL_READ) == 1 ? 4 : 0) | (::acl_get_perm(permissions, ACL_WRITE) == 1 ? 2 : 0) |
           (::acl_get_perm(permissions, ACL_EXECUTE) == 1 ? 1 : 0);
}

std::optional<mode_t> modeGrantingNoMore(acl_t acl) {
    if (acl == nullptr || ::acl_valid(acl) != 0) {
        return std::nullopt;
    }
    std::optional<mode_t> owner;
    std::optional<mode_t> owningGroup;
    std::optional<mode_t> mask;
    std::optional<mode_t> other;
    std::optional<mode_t> namedUsers;  // what every named user is granted, before the mask
    std::optional<mode_t> named;       // the same for every named user and group
    const auto narrow = [](std::optional<mode_t>& entry, mode_t bits) { entry = entry.value_or(07) & bits; };
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        acl_permset_t permissions = nullptr;
        if (::acl_get_tag_type(entry, &tag) != 0 || ::acl_get_permset(entry, &permissions) != 0) {
            return std::nullopt;
        }
        const mode_t bits = toBits(permissions);
        switch (tag) {
            case ACL_USER_OBJ:
                owner = bits;
                break;
            case ACL_USER:
                narrow(namedUsers, bits);
                narrow(named, bits);
                break;
            case ACL_GROUP_OBJ:
                owningGroup = bits;
                break;
            case ACL_GROUP:
                narrow(named, bits);
                break;
            case ACL_MASK:
                mask = bits;
                break;
            case ACL_OTHER:
                other = bits;
                break;
            default:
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

}  // namespace

void FilePermissions::keep(int descriptor, int source, const struct stat& replaced, const fs::path& replacedPath) {
    // The owner first: a change of owner may clear setuid and setgid, and the bits set below are the final ones.
    if (::fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0) {
        (void)!::fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid);
    }
    copyAttributes(source, descriptor, replacedPath);
    const Acl acl(::acl_get_fd(source));
    if (!acl && !isNoAcl(errno)) {
        throwError("acl_get_fd", replacedPath, errno);
    }
    // An ACL inherited from the folder's default ACL is none of the replaced file's.
    if (::fremovexattr(descriptor, accessAclName) != 0 && !isNoAcl(errno)) {
        throwError("removexattr", replacedPath, errno);
    }
    // Setuid and setgid go: the file is no program. The sticky bit grants nothing on a regular file and stays as it was.
    const mode_t special = replaced.st_mode & S_ISVTX;
    setMode(descriptor, (replaced.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) | special, replacedPath);
    // An ACL of the three base entries alone is the bits themselves. Setting one sets the owner, group and other
    // bits from it (the group bits from its mask).
    if (!acl || ::acl_equiv_mode(acl.get(), nullptr) == 0 || ::acl_set_fd(descriptor, acl.get()) == 0) {
        return;
    }
    const std::optional<mode_t> bits = modeGrantingNoMore(acl.get());
    setMode(descriptor, (bits ? *bits : replaced.st_mode & S_IRWXU) | special, replacedPath);
}

std::optional<mode_t> FilePermissions::toModeGrantingNoMore(const std::string& aclText) {
    const Acl acl(::acl_from_text(aclText.c_str()));
    return modeGrantingNoMore(acl.get());
}

}  // namespace System::IO
