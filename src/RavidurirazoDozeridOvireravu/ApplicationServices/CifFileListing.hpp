// Listing of the CIF files of a folder tree, shared by the services that work through one.
#pragma once

#include <deque>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "System/IO/FolderTrust.hpp"
#include "System/IO/StagedPublication.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

using CifFileList = std::deque<std::filesystem::path>;

// Name pattern of a listed CIF file: letters, digits, "-" and "_", then ".cif".
bool isCifFileName(const std::string& name);

// Receives a folder that could not be read and the report of the failure.
using FolderFailureReporter = std::function<void(const std::filesystem::path& folder, const std::string& report)>;

// Reads "Cif.Database.Folder.Path" of a settings block into destination (cleared first). An absent key or a
// path that is not an existing folder throws InvalidFileException from thrower's "initialize"; a folder whose
// status cannot be read throws filesystem_error.
void readCifDatabaseFolderPath(const System::IO::StreamReader& settings, const std::type_info& thrower,
                               std::filesystem::path& destination);

// True when both paths name the same existing folder (false for an empty path).
bool isSameFolder(const std::filesystem::path& left, const std::filesystem::path& right);

// The CIF files of a tree, found by the walk that checks it.
struct CifTreeListing {
    CifFileList files;
    std::uint64_t passedLinkCount = 0;  // links of other users in shared sticky folders, each reported, not followed
    System::IO::LeftoverSweep leftovers;  // the abandoned staging files beside the files, for a run that rewrites them
};

// Lists the CIF files of the tree below rootFolder in the walk with which trees checks it, as a tree the run reads,
// or rewrites where rewritten is set (System::IO::TrustedTrees): the regular files and the links to regular files
// named like CIF files, sorted by path, and the leftovers beside them. Linked folders are not followed, and entries
// not named like CIF files are not looked at; the folder excludedFolder names (none when empty) is left out with
// all below it. A folder that cannot be read, another object named like a CIF file (a named pipe, a socket, a
// device, or a link to one) and, in a tree that is only read, another user's link that is not followed are each
// handed to reportFailure with the text of an IOException from thrower's methodName, and the listing goes on. A
// folder that may not be trusted is refused, and so is, in a tree that is rewritten, another user's CIF file or
// link in a sticky folder that every user may write.
CifTreeListing listCifTree(System::IO::TrustedTrees& trees, const std::filesystem::path& rootFolder,
                           const std::filesystem::path& excludedFolder, const std::type_info& thrower,
                           const std::string& methodName, const FolderFailureReporter& reportFailure,
                           bool rewritten = false);

// The files of listCifTree, for a worker that lists the tree on its own; the trees that links lead to are
// checked too.
CifFileList listCifFiles(const std::filesystem::path& rootFolder, const std::filesystem::path& excludedFolder,
                         const std::type_info& thrower, const std::string& methodName,
                         const FolderFailureReporter& reportFailure);

// Hands every worker the single listing of CIF files, made before any thread starts; each worker then takes its
// share of the count. Returns that listing.
template <typename Worker>
std::shared_ptr<const CifFileList> shareCifFileListing(std::vector<Worker>& workers, std::uint64_t count,
                                                       CifFileList files) {
    const auto listing = std::make_shared<const CifFileList>(std::move(files));
    for (Worker& worker : workers) {
        worker.setCifFilePaths(listing, count);
    }
    return listing;
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
