#include "RavidurirazoDozeridOvireravu/ApplicationServices/CifFileListing.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "System/IO/Directory.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

namespace fs = std::filesystem;

bool isCifFileName(const std::string& name) {
    constexpr std::size_t extensionLength = 4;  // ".cif"
    if (name.size() <= extensionLength || name.compare(name.size() - extensionLength, extensionLength, ".cif") != 0) {
        return false;
    }
    return std::all_of(name.begin(), name.end() - extensionLength,
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_'; });
}

void readCifDatabaseFolderPath(const System::IO::StreamReader& settings, const std::type_info& thrower,
                               fs::path& destination) {
    destination.clear();
    const bool read = settings.tryReadPathValue("Cif.Database.Folder.Path", destination);
    std::error_code error;
    const fs::file_status status = read ? fs::status(destination, error) : fs::file_status();
    if (error && status.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("status", destination, error);
    }
    // Without a readable folder there is nothing to list: refused here, before any thread starts.
    if (!read || status.type() != fs::file_type::directory) {
        throw System::IO::InvalidFileException(thrower, "initialize",
                                               "Could not find the folder of Cif.Database.Folder.Path.");
    }
}

bool isSameFolder(const fs::path& left, const fs::path& right) {
    std::error_code error;
    return !right.empty() && fs::equivalent(left, right, error) && !error;
}

CifFileList listCifFiles(const fs::path& rootFolder, const fs::path& excludedFolder, const std::type_info& thrower,
                         const std::string& methodName, const FolderFailureReporter& reportFailure) {
    std::vector<fs::path> files;
    std::vector<fs::path> pending{rootFolder};
    while (!pending.empty()) {
        const fs::path folder = std::move(pending.back());
        pending.pop_back();
        std::error_code error;
        for (const System::IO::DirectoryEntry& entry : System::IO::Directory::listEntries(folder, error)) {
            fs::path path = folder / entry.name;
            // Linked folders are not followed, so a link cannot lead the walk round in a circle.
            if (entry.type == fs::file_type::directory) {
                if (!isSameFolder(path, excludedFolder)) {
                    pending.push_back(std::move(path));
                }
            } else if (std::error_code entryError; isCifFileName(entry.name) && fs::is_regular_file(path, entryError)) {
                files.push_back(std::move(path));
            }
        }
        if (error) {
            const System::IO::IOException failure(
                thrower, methodName,
                "Could not read the directory of \"" + folder.generic_string() + "\": " + error.message() + ".");
            reportFailure(folder, failure.toString());
        }
    }
    std::sort(files.begin(), files.end());
    return CifFileList(std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
