// Owner, permission bits, access ACL and extended attributes that a file replacing another takes over from it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace System::IO {

class FilePermissions final {
public:
    FilePermissions() = delete;

    // Gives the new file open at descriptor what the replaced file, open for reading at source (its status
    // replaced, its path replacedPath), grants and carries:
    // - its owner and group where this process may set them (else the group alone where it may);
    // - its extended attributes, as "cp --preserve=xattr" copies them: not those that /etc/xattr.conf tells to
    //   skip, nor the SELinux label, which the new file takes from its folder, nor security.capability, which
    //   would make it a program;
    // - its permission bits without setuid and setgid (the sticky bit stays);
    // - its access ACL, which replaces any the new file inherited. Where the ACL cannot be set on the new file, it
    //   gets the bits of toModeGrantingNoMore.
    // An attribute that cannot be read or set throws an IOException that names it and replacedPath; a failure to
    // read the ACL or to set the bits throws the file-system error of "acl_get_fd", "removexattr" or "chmod".
    static void keep(int descriptor, int source, const struct stat& replaced,
                     const std::filesystem::path& replacedPath);

    // The owner, group and other bits under which no user has more access than under the access ACL written
    // aclText (as getfacl prints it, or in short form "u::rw-,g::r--,o::---"): the owner those of its owner entry,
    // the owning group those of its group entry within the mask, and others those of its other entry; a user or
    // group named in the ACL, who without it falls to the owning group's or the others' bits, lowers those to what
    // the ACL gives it. None for a text that is no valid ACL.
    static std::optional<mode_t> toModeGrantingNoMore(const std::string& aclText);
};

}  // namespace System::IO
