/*
 * Finds the CIF files of a folder tree and checks the setting that names its root. A tree walk
 * hands each folder to a visitor, which picks files by name and type, gathers leftovers beside
 * them and reports what it passes over without ending the walk. The paths are sorted at the end,
 * so workers that share a listing by index agree on it.
 */
#include "RavidurirazoDozeridOvireravu/ApplicationServices/CifFileListing.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "System/IO/Directory.hpp"
#include "System/IO/File.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

namespace fs = std::filesystem;

// The stem needs at least one character and takes only letters, digits, '-' and '_': "NaCl-1.cif"
// passes, while ".cif", "a.b.cif" and "a.CIF" do not.
bool isCifFileName(const std::string& name) {
    constexpr std::size_t extensionLength = 4;  // ".cif"
    if (name.size() <= extensionLength || name.compare(name.size() - extensionLength, extensionLength, ".cif") != 0) {
        return false;
    }
    // The cast matters because std::isalnum is undefined for negative values, which a plain char
    // can hold for non-ASCII bytes.
    return std::all_of(name.begin(), name.end() - extensionLength,
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_'; });
}

void readCifDatabaseFolderPath(const System::IO::StreamReader& settings, const std::type_info& thrower,
                               fs::path& destination) {
    destination.clear();
    const bool read = settings.tryReadPathValue("Cif.Database.Folder.Path", destination);
    std::error_code error;
    // When the key was not read, the default status has type none, which the directory test below
    // refuses.
    const fs::file_status status = read ? fs::status(destination, error) : fs::file_status();
    // A missing folder can set error as well; it is left to the check below, while other failures,
    // such as denied access, keep the system's reason.
    if (error && status.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("status", destination, error);
    }
    // Without a readable folder there is nothing to list: refused here, before any thread starts.
    if (!read || status.type() != fs::file_type::directory) {
        throw System::IO::InvalidFileException(thrower, "initialize",
                                               "Could not find the folder of Cif.Database.Folder.Path.");
    }
}

// Compares the file system objects and not the spelling, so a link to a folder equals the folder
// itself. A failed comparison counts as different.
bool isSameFolder(const fs::path& left, const fs::path& right) {
    std::error_code error;
    return !right.empty() && fs::equivalent(left, right, error) && !error;
}

namespace {

// Lists the CIF files of each folder that the walk of a CIF tree hands over.
class CifTreeVisitor final : public System::IO::TreeVisitor {
public:
    CifTreeVisitor(const fs::path& excludedFolder, const std::type_info& thrower, const std::string& methodName,
                   const FolderFailureReporter& reportFailure)
        : thrower(thrower), methodName(methodName), reportFailure(reportFailure) {
        struct stat status {};
        // stat follows links, so the target of a linked folder is excluded. If the folder does not
        // exist yet, nothing is excluded.
        hasExcludedFolder = !excludedFolder.empty() && ::stat(excludedFolder.c_str(), &status) == 0;
        excluded = {status.st_dev, status.st_ino};
    }

    bool entersFolder(const fs::path&, const struct stat& status) override {
        // Device and inode together identify a folder, whichever path the walk reached it by.
        return !hasExcludedFolder || std::pair{status.st_dev, status.st_ino} != excluded;
    }

    // Only what is named like a CIF file is read (or rewritten); any other entry is the user's own business.
    bool usesEntry(const System::IO::DirectoryEntry& entry) const override { return isCifFileName(entry.name); }

    void visitFolder(const fs::path& folder, std::vector<System::IO::DirectoryEntry>& entries) override {
        // The member is reused for each folder, so the names of the previous one must go first.
        names.clear();
        for (const System::IO::DirectoryEntry& entry : entries) {
            // The type and name tests come first because isCifFile may call stat and print a
            // report, which unrelated entries should not cause.
            if (entry.type != fs::file_type::directory && isCifFileName(entry.name) && isCifFile(folder, entry)) {
                names.push_back(entry.name);
                listing.files.push_back(folder / entry.name);
            }
        }
        // Leftovers are collected only beside CIF files found here; a folder without any is left
        // alone.
        if (!names.empty()) {
            listing.leftovers.collectBeside(folder, entries, names);
        }
    }

    void passUnreadableFolder(const fs::path& folder, const std::error_code& error) override {
        report(folder, "Could not read the directory of \"" + folder.generic_string() + "\": " + error.message() + ".");
    }

    void passForeignLink(const fs::path& link, const std::string& text) override {
        ++listing.passedLinkCount;
        report(link, text + ": it is not followed, since its owner could point it at a crystal that only this run's "
                            "user may read.");
    }

    CifTreeListing listing;

private:
    // Whether the entry is a regular file or a link to one; another object is reported.
    bool isCifFile(const fs::path& folder, const System::IO::DirectoryEntry& entry) {
        if (entry.type == fs::file_type::regular) {
            return true;
        }
        const fs::path path = folder / entry.name;
        struct stat status {};
        // stat looks through a link. If it fails, status is still zeroed and the next line returns
        // false without a report.
        if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
            return S_ISREG(status.st_mode);  // a link that leads nowhere or to a folder is no file
        }
        // What remains is neither file nor folder, such as a pipe, socket or device.
        report(path, "Could not find the file of \"" + path.generic_string() + "\" (" +
                         System::IO::File::toNotRegularFileReason(status.st_mode) + ").");
        return false;
    }

    void report(const fs::path& path, const std::string& message) const {
        // The exception is built only for its text and is not thrown, so the walk goes on.
        reportFailure(path, System::IO::IOException(thrower, methodName, message).toString());
    }

    // These three references are not copies: the caller's objects must outlive the visitor.
    const std::type_info& thrower;
    const std::string& methodName;
    const FolderFailureReporter& reportFailure;
    bool hasExcludedFolder = false;
    std::pair<dev_t, ino_t> excluded{};
    std::vector<std::string> names;  // the CIF files of the folder being visited
};

}  // namespace

// Does not call finish on trees; that is left to the caller, who may verify further folders with
// the same object.
CifTreeListing listCifTree(System::IO::TrustedTrees& trees, const fs::path& rootFolder, const fs::path& excludedFolder,
                           const std::type_info& thrower, const std::string& methodName,
                           const FolderFailureReporter& reportFailure, bool rewritten) {
    CifTreeVisitor visitor(excludedFolder, thrower, methodName, reportFailure);
    trees.verify(rootFolder, rewritten ? System::IO::TrustedTrees::Use::rewrite : System::IO::TrustedTrees::Use::read,
                 visitor);
    // Directory order is not fixed, and workers pick their files by position in this list.
    std::sort(visitor.listing.files.begin(), visitor.listing.files.end());
    // A member of a local is not moved implicitly on return, hence the explicit move.
    return std::move(visitor.listing);
}

CifFileList listCifFiles(const fs::path& rootFolder, const fs::path& excludedFolder, const std::type_info& thrower,
                         const std::string& methodName, const FolderFailureReporter& reportFailure) {
    System::IO::TrustedTrees trees;
    // Leaves out the last argument, then keeps only the files; the leftovers and the link count
    // are dropped.
    CifTreeListing listing = listCifTree(trees, rootFolder, excludedFolder, thrower, methodName, reportFailure);
    trees.finish();
    return std::move(listing.files);
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
