/*
 * Gathers what a run needs to know about its folders: a single TrustedTrees object takes the
 * optional CIF tree first, then the result trees, and is finished once after both.
 */
#include "RavidurirazoDozeridOvireravu/ApplicationServices/RunFolders.hpp"

#include <system_error>

#include "System/IO/FolderTrust.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

namespace fs = std::filesystem;
using System::IO::TrustedTrees;

RunFolders verifyRunFolders(const System::IO::StreamReader& settings, const CifTreeUse* cifTree,
                            const std::string& folderKey, const std::vector<std::string>& resultTrees) {
    RunFolders found;
    TrustedTrees trees;
    fs::path folder;
    std::error_code error;
    // The error_code overload makes a missing or unreadable folder count as false instead of
    // throwing, so found.cifTree then keeps its default.
    if (cifTree != nullptr && settings.tryReadPathValue("Cif.Database.Folder.Path", folder) &&
        fs::is_directory(folder, error)) {
        found.cifTree = listCifTree(trees, folder, cifTree->excludedFolder, cifTree->thrower, cifTree->methodName,
                                    cifTree->reportFailure, cifTree->rewritten);
    }
    if (settings.tryReadPathValue(folderKey, folder)) {
        // Each tree's check covers the way to it, the folder itself included.
        for (const std::string& tree : resultTrees) {
            // An absolute entry would replace folder here, since operator/ drops the left side.
            trees.verify(folder / tree, TrustedTrees::Use::write, found.leftovers);
        }
    }
    // Reached even when neither setting was present, but not when a step above throws.
    trees.finish();
    return found;
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
