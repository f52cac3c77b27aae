// The check of the folders that a service reads and writes, made before it reads a CIF file or writes anything.
#pragma once

#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/CifFileListing.hpp"
#include "System/IO/StagedPublication.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

// How a service reads the tree of "Cif.Database.Folder.Path": what it leaves out, and who reports what cannot be
// listed.
struct CifTreeUse {
    std::filesystem::path excludedFolder;
    const std::type_info& thrower;
    std::string methodName;
    FolderFailureReporter reportFailure;
    bool rewritten = false;  // the run writes over the CIF files
};

// What the check of a run's folders found: the CIF files to work through (and the leftovers beside them, for a
// run that rewrites them) and the leftovers of killed runs in the result trees.
struct RunFolders {
    CifTreeListing cifTree;
    System::IO::LeftoverSweep leftovers;
};

// Refuses, through System::IO::FolderTrust and TrustedTrees, a folder of the run that may not be trusted, or an
// entry of another user in a shared sticky folder on the way: with cifTree the tree of "Cif.Database.Folder.Path"
// (where it names a folder), listed in the same walk; then the folder that folderKey names and, below it, the
// trees named resultTrees, whose leftovers are collected; last, the trees that links in all of these lead to. Each
// folder is read once, and nothing is removed: the caller sweeps the leftovers once every check has passed. A key
// whose value does not read is passed over: reading the settings reports it.
RunFolders verifyRunFolders(const System::IO::StreamReader& settings, const CifTreeUse* cifTree,
                            const std::string& folderKey, const std::vector<std::string>& resultTrees);

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
