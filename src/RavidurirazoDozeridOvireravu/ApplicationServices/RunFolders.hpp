// The check of the folders that a service reads and writes, made before it reads a CIF file or writes anything.
#pragma once

#include <string>
#include <vector>

#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

// Refuses, through System::IO::FolderTrust, a folder of the run that every user may write: with readsCifFolder the
// tree of "Cif.Database.Folder.Path", then the folder that folderKey names and, below it, the trees named
// resultTrees (where they exist). A key whose value does not read is passed over: reading the settings reports it.
void verifyRunFolders(const System::IO::StreamReader& settings, bool readsCifFolder, const std::string& folderKey,
                      const std::vector<std::string>& resultTrees);

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
