// Files and folders that appear complete under their final names: built beside them, then renamed.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "System/IO/Directory.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/FolderTrust.hpp"

namespace System::IO {

// The one write-then-rename of the program. What is published is built under a hidden sibling name
// ".<stem>.incomplete-<process id>-<number>@<host identity>" that no other process and no other call of this
// process uses, so two runs filing into one tree never write into the same staging object; the stem is the final
// name (shortened when long) and the host identity names the host and the pid namespace that the process id
// belongs to. A staging name is at most maximumStagingNameLength bytes long, whatever the final name and the host
// name, so every name a file system takes can be published. A staging object is made in one step with the test
// that its name is free; a name that is taken already (left by a killed process that had the same id, say) is
// passed over, never used or removed. A staging object is removed when its build fails, and the failure's report
// names the final object in its place; one left by a killed process is removed by a sweep (LeftoverSweep), never
// one of a live process or of another identity.
class StagedPublication final {
public:
    // Builds a folder, given the path of its staging folder.
    using Build = std::function<void(const std::filesystem::path&)>;
    // Writes a file through the stream of its staging file, which writes only while its name holds that file.
    using WriteFile = std::function<void(const FileStream&)>;

    StagedPublication() = delete;

    static constexpr std::size_t maximumStemLength = 100;
    static constexpr std::size_t maximumHostNameLength = 24;
    // "." stem ".incomplete-" process id "-" number "@" host name "-" namespace.
    static constexpr std::size_t maximumStagingNameLength =
        1 + maximumStemLength + 12 + 10 + 1 + 20 + 1 + maximumHostNameLength + 1 + 23;

    // The staging name beside destination for this process and call.
    static std::filesystem::path getStagingPath(const std::filesystem::path& destination);

    // A fresh, empty staging folder beside destination, whose parent must exist and is checked first
    // (FolderTrust::verifyPath); made by this call.
    static std::filesystem::path createStagingFolder(const std::filesystem::path& destination);

    // Builds a folder through build (given the empty staging folder) and renames it to destination unless an
    // object is there already: then false, and the staging folder is removed. The parent must exist, and is
    // checked first (FolderTrust::verifyPath). A failing build or rename leaves nothing behind and passes on.
    static bool publishFolder(const std::filesystem::path& destination, const Build& build);

    // What publishFile does with an object at its destination.
    enum class Replacement {
        none,           // it stays, and nothing is published
        ownFile,        // it is replaced by a file of the run's own, made as every file is (File::fileMode)
        keepingItsBits  // it is replaced by a file that keeps what FilePermissions::keep keeps of it (a link: of its
                        // target, which stays as it is): an input rewritten in place
    };

    // Writes a file through write (given the stream of the staging file, which this call has made empty) and
    // renames it to destination. A replaced object goes in one step, as replacement says; with none, an object at
    // destination makes it false and the staged file is removed. The folder, and a destination that is replaced,
    // are checked first (FolderTrust::verifyPath). A failing write or rename leaves nothing behind and passes on.
    // When the staging name no longer holds the file this call made (another user swapped it), nothing is
    // published: the failure is an IOException naming destination.
    static bool publishFile(const std::filesystem::path& destination, const WriteFile& write,
                            Replacement replacement);

    // Renames source to destination unless an object is there: false then, and source stays. In one step
    // with the test where the file system can; other failures throw the file-system error of "rename".
    static bool renameNew(const std::filesystem::path& source, const std::filesystem::path& destination);

    // Moves source (a file or a folder) to destination unless an object is there: false then, and source
    // stays. One renameNew where the file system allows; across file systems source is copied into a staging
    // object beside destination, published as by renameNew, and then removed. A failing copy leaves nothing
    // behind and source whole and throws the file-system error of "move" with source, destination and the real
    // reason (a full disk as "No space left on device"). Once published, source is renamed to a staging
    // name and removed, so that a removal that stops half-way leaves no part of it under its name; what cannot be
    // removed stays for the next sweep (LeftoverSweep), and the move still counts as done.
    static bool moveNew(const std::filesystem::path& source, const std::filesystem::path& destination);

    // The stem of a final name: the name itself up to maximumStemLength bytes; a longer one is cut to its first
    // bytes (never inside a UTF-8 character) followed by "~" and the 16 hexadecimal digits of the 64-bit
    // FNV-1a hash of the whole name, maximumStemLength bytes in all.
    static std::string toStagingStem(std::string_view finalName);

    struct StagingOwner {
        pid_t processId = 0;
        std::string_view hostIdentity;
    };
    // The process id (0 for any other name) and the host identity of a staging name. Names without
    // "@<host identity>", left by earlier versions, have an empty one and count as this host's and namespace's.
    static StagingOwner toStagingOwner(std::string_view name);

    // The host identity of this process's staging names: the host name as toHostName writes it, then "-" and
    // the inode number of the pid namespace. Where the namespace cannot be read (no /proc), "unknown" and 16
    // random hexadecimal digits take its place, so that no other process shares the identity. The same for the
    // whole process.
    static const std::string& getHostIdentity();
    // Whether the pid namespace of this process could be read, so that the sweeps can tell its own stagings.
    static bool isHostIdentityKnown();
    // The host name in a host identity: bytes other than letters, digits, ".", "_" and "-" written "%" and two
    // hexadecimal digits; when that is longer than maximumHostNameLength, its first 15 bytes (no "%" sequence
    // cut), "~" and 8 hexadecimal digits of the 64-bit FNV-1a hash of the host name.
    static std::string toHostName(std::string_view hostName);
};

// The leftovers of killed processes of this host and pid namespace found in the folders of a walk (as the visitor
// of the walk that checks a tree, TrustedTrees), removed together once the walk is done, so that nothing is removed
// before the check of every tree has passed. No link is followed and nothing else is touched. Nothing is found when
// this process's identity is unknown (StagedPublication::isHostIdentityKnown).
class LeftoverSweep final : public TreeVisitor {
public:
    // Takes every staging name but links out of the entries of folder, so that a walk neither enters nor checks
    // it, and keeps those whose process is gone: folders, files, named pipes, sockets and devices. For trees that
    // only the program writes.
    void visitFolder(const std::filesystem::path& folder, std::vector<DirectoryEntry>& entries) override;
    // For a folder of the user's files: keeps the staging files among its entries (regular files only, the only
    // objects a run makes there) whose stem is that of one of names (files in folder) and whose process is gone;
    // entries stay as they are.
    void collectBeside(const std::filesystem::path& folder, const std::vector<DirectoryEntry>& entries,
                       const std::vector<std::string>& names);
    // Removes what was kept, passing over what cannot be removed, and forgets it.
    void remove() noexcept;

    struct Leftover {
        std::filesystem::path path;
        bool folder = false;  // removed whole; anything else is unlinked, never a folder that took its place
    };
    const std::vector<Leftover>& getLeftovers() const { return leftovers; }

private:
    // Whether a staging's owner is a gone process of this host and pid namespace; each process looked up once.
    bool isAbandoned(const StagedPublication::StagingOwner& owner);

    std::unordered_map<pid_t, bool> alive;
    std::vector<Leftover> leftovers;
};

}  // namespace System::IO
