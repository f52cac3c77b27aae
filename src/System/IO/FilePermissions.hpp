// Owner, permission bits and access ACL that a file replacing another takes over from it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace System::IO {

class FilePermissions final {
public:
    FilePermissions() = delete;

    // The extended attribute that holds a file's access ACL.
    static constexpr const char* accessAclName = "system.posix_acl_access";

    // Gives the new file open at descriptor what the file replaced (its status, taken through replacedPath)
    // grants: its owner and group where this process may set them (else the group alone where it may), its
    // permission bits without setuid and setgid (the sticky bit stays), and its access ACL, which replaces any
    // the new file inherited. Where the ACL cannot be set on the new file, it gets the bits of
    // toModeGrantingNoMore. A failure to read the replaced file's ACL or to set the bits throws the file-system
    // error of "getxattr", "removexattr" or "chmod" naming replacedPath.
    static void keep(int descriptor, const struct stat& replaced, const std::filesystem::path& replacedPath);

    // The owner, group and other bits under which no user has more access than under the access ACL acl (in its
    // extended-attribute form): the owner those of its owner entry, the owning group those of its group entry
    // within the mask, and others those of its other entry; a user or group named in the ACL, who without it
    // falls to the owning group's or the others' bits, lowers those to what the ACL gives it. None for a text
    // that is no valid ACL.
    static std::optional<mode_t> toModeGrantingNoMore(std::string_view acl);
};

}  // namespace System::IO
