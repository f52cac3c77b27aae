// The folders a run may trust: none that every user may write, unless it has the sticky bit.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace System::IO {

// In a folder that every user may write, any user can rename, remove or replace what another user put there, so
// no check of a name can keep a run's reads and writes its own. In a sticky folder only an entry's owner may do
// that, and a folder writable by its group trusts that group. A run checks its folders once, before it reads or
// writes anything, and refuses those it may not trust with an IOException that names the folder, its mode and the
// fix.
class FolderTrust final {
public:
    FolderTrust() = delete;

    // Whether a folder of this mode may be trusted: it is not writable by every user, or it is sticky.
    static bool isTrusted(mode_t mode);

    // Refuses a folder that may not be trusted among the folders that lead to path (and path itself, when it is a
    // folder): both as the path is written, each of its folders followed where it is a link, and once every link
    // is resolved. The part of the path that does not exist yet is not looked at. A relative path starts in the
    // working directory.
    static void verifyPath(const std::filesystem::path& path);

    // verifyPath of folder, then every folder below it; no link is followed into, but what each link below it
    // leads to is checked as by verifyPath. A folder that cannot be read is passed over.
    static void verifyTree(const std::filesystem::path& folder);
};

}  // namespace System::IO
