#include "RavidurirazoDozeridOvireravu/ApplicationServices/RunFolders.hpp"

#include <filesystem>

#include "System/IO/FolderTrust.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

namespace fs = std::filesystem;
using System::IO::FolderTrust;

void verifyRunFolders(const System::IO::StreamReader& settings, bool readsCifFolder, const std::string& folderKey,
                      const std::vector<std::string>& resultTrees) {
    fs::path folder;
    if (readsCifFolder && settings.tryReadPathValue("Cif.Database.Folder.Path", folder)) {
        FolderTrust::verifyTree(folder);
    }
    if (!settings.tryReadPathValue(folderKey, folder)) {
        return;
    }
    // Each tree's check covers the way to it, the folder itself included.
    if (resultTrees.empty()) {
        FolderTrust::verifyPath(folder);
    }
    for (const std::string& tree : resultTrees) {
        FolderTrust::verifyTree(folder / tree);
    }
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
