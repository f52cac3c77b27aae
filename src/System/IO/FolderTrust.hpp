// The folders a run may trust, and the entries in them that it may use.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "System/IO/Directory.hpp"

namespace System::IO {

// In a folder that every user may write, any user can rename, remove or replace what another user put there, so
// no check of a name can keep a run's reads and writes its own. In a sticky folder only an entry's owner (and the
// folder's owner, and root) may do that, so the run uses there only the entries of its own user, of root and of
// the folder's owner, as the kernel's protected_symlinks and protected_regular rules do. A folder writable by its
// group trusts that group, and a folder's owner is trusted like any writer. Refusals are IOExceptions that name
// the folder or entry and the fix.
class FolderTrust final {
public:
    FolderTrust() = delete;

    // Whether a folder of this mode may be trusted: it is not writable by every user, or it is sticky.
    static bool isTrusted(mode_t mode);
    // Whether an entry that owner has in the folder of status folder may be used: always, unless the folder is
    // sticky and writable by every user; then only an entry of the run's user, of root or of the folder's owner.
    static bool isTrustedOwner(uid_t owner, const struct stat& folder);

    // Refuses the folders that lead to path (and path itself) that may not be trusted, and an entry among them
    // that another user has in a sticky folder that every user may write: both as the path is written, each of its
    // folders followed where it is a link, and once every link is resolved. The part of the path that does not
    // exist yet is not looked at. A relative path starts in the working directory. The run calls it wherever it
    // makes or enters a name, at that moment: once an entry has passed, no user whom the run does not trust can
    // rename or replace it (a sticky folder lets only its owner, root and the folder's owner do that), so the
    // check holds until the run is done with the name.
    static void verifyPath(const std::filesystem::path& path);

    // Refuses an entry of a folder that the run has listed (of status folder, its path checked already) where the
    // run may not use it: another user's entry in a sticky folder that every user may write, or a link whose way,
    // resolved, may not be trusted (verifyPath). type is the entry's type as listed.
    static void verifyEntry(const std::filesystem::path& path, std::filesystem::file_type type,
                            const struct stat& folder);

    // The report of another user's entry, of status named, in such a shared folder: what and whose it is, where.
    static std::string toForeignEntryText(const std::filesystem::path& entry, const struct stat& named,
                                          const std::filesystem::path& folder, const struct stat& status);
};

// What a walk of a tree hands to the service that walks it.
class TreeVisitor {
public:
    virtual ~TreeVisitor() = default;
    // Whether to walk the folder listed, of status (a folder left out of what the service reads: false).
    virtual bool entersFolder(const std::filesystem::path&, const struct stat&) { return true; }
    // In a tree that the run reads or rewrites: whether the run uses the entry (not a folder). Another entry is
    // neither judged by its owner nor followed where it is a link.
    virtual bool usesEntry(const DirectoryEntry&) const { return true; }
    // The entries of a folder of the tree, checked: the folders left among them are entered, the links left are
    // checked where they lead.
    virtual void visitFolder(const std::filesystem::path& folder, std::vector<DirectoryEntry>& entries) = 0;
    // In a tree that the run only reads: a folder that could not be listed, passed over.
    virtual void passUnreadableFolder(const std::filesystem::path&, const std::error_code&) {}
    // In a tree that the run only reads: another user's link in a shared sticky folder, not followed; text is
    // FolderTrust::toForeignEntryText.
    virtual void passForeignLink(const std::filesystem::path&, const std::string&) {}
};

// Checks whole trees: every folder must be trusted (FolderTrust), and so must every entry in a shared sticky folder
// and the way to every link's target. A link is never walked through. In a tree that the run writes, the tree a link
// leads to is checked whole once the trees given are done (finish), each such tree once however many links lead to
// it, and not at all where it lies inside a tree walked whole already. A tree that the run writes refuses a folder
// that cannot be listed, since it can be neither checked nor swept, and any entry of another user in a shared
// sticky folder. A tree that it reads or rewrites judges only the folders and the entries that its visitor uses
// (TreeVisitor::usesEntry), and follows only links to files among them, checking the way to each: it hands a
// folder that cannot be listed to its visitor and refuses another user's folder; another user's link it hands to
// its visitor (read) or refuses (rewrite), and another user's file it reads as it stands (read) or refuses
// (rewrite).
class TrustedTrees final {
public:
    enum class Use { read, rewrite, write };

    // Checks the way to folder and the tree below it, each folder's entries handed to visitor; a missing folder
    // is checked up to where it would be made.
    void verify(const std::filesystem::path& folder, Use use, TreeVisitor& visitor);
    void verify(const std::filesystem::path& folder, Use use);
    // Checks the trees that links met so far lead to, and those that links in them lead to.
    void finish();

private:
    using FolderKey = std::pair<dev_t, ino_t>;
    struct FolderKeyHash {
        std::size_t operator()(const FolderKey& key) const {
            return std::hash<dev_t>()(key.first) * 31u ^ std::hash<ino_t>()(key.second);
        }
    };

    void walk(const std::filesystem::path& top, Use use, TreeVisitor* visitor);
    // Checks the entries of folder of status against the owner rule; drops those that a read tree passes over.
    void verifyEntries(const std::filesystem::path& folder, const struct stat& status,
                       std::vector<DirectoryEntry>& entries, Use use, TreeVisitor* visitor) const;
    // Notes where the link leads: a folder to walk later, or the way to a file, checked now once per folder.
    void followLink(const std::filesystem::path& link, Use use);

    // Notes the resolved path of a tree given, walked whole.
    void noteWalkedTree(const std::filesystem::path& folder, Use use);
    // Whether a tree walked whole with use at least that of use holds the folder at the resolved path target.
    bool isInsideWalkedTree(const std::filesystem::path& target, Use use) const;

    std::unordered_map<FolderKey, Use, FolderKeyHash> walked;
    std::vector<std::pair<std::filesystem::path, Use>> walkedTrees;  // resolved tops of the trees given
    std::vector<std::pair<std::filesystem::path, Use>> linkedFolders;
    std::set<std::filesystem::path> checkedWays;
};

}  // namespace System::IO
