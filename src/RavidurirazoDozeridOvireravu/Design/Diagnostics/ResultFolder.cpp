/*
 * Puts a result folder under the first unoccupied name of a numbered sequence. publish lets the
 * caller fill a staging folder and hands it to move, which, like create, tries the names of
 * toCandidate from k = 1 upward until one attempt succeeds. A name that is taken just advances k.
 */
#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/ResultFolder.hpp"

#include <string>
#include <system_error>

#include "System/IO/Directory.hpp"
#include "System/IO/StagedPublication.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Diagnostics {

namespace fs = std::filesystem;
using System::IO::Directory;
using System::IO::StagedPublication;

fs::path ResultFolder::toCandidate(const fs::path& folder, std::uint64_t k) {
    if (k <= 1) {
        return folder;
    }
    fs::path candidate = folder;
    candidate += "-";
    candidate += std::to_string(k);
    return candidate;
}

fs::path ResultFolder::create(const fs::path& folder) {
    for (std::uint64_t k = 1;; ++k) {
        fs::path candidate = toCandidate(folder, k);
        if (Directory::createNewDirectory(candidate)) {
            return candidate;
        }
    }
}

fs::path ResultFolder::move(const fs::path& source, const fs::path& destination) {
    Directory::validateCreatingDirectoryPath(destination);
    for (std::uint64_t k = 1;; ++k) {
        fs::path candidate = toCandidate(destination, k);
        std::error_code error;
        // symlink_status looks at a link itself, so a dangling link also counts as taken. moveNew
        // still decides, since the name may be taken after this test.
        if (!fs::exists(fs::symlink_status(candidate, error)) && StagedPublication::moveNew(source, candidate)) {
            return candidate;
        }
    }
}

fs::path ResultFolder::publish(const fs::path& folder, const StagedPublication::Build& build) {
    const fs::path staging = StagedPublication::createStagingFolder(folder);
    try {
        build(staging);
        return move(staging, folder);
    } catch (...) {
        // Reached when move throws as well as when build does.
        std::error_code ignored;
        Directory::removeAll(staging, ignored);
        throw;
    }
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Diagnostics
