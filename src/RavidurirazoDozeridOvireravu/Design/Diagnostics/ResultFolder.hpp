// Result folders that never take the place of an existing object: "<name>", else "<name>-2", "<name>-3", ...
#pragma once

#include <cstdint>
#include <filesystem>

#include "System/IO/StagedPublication.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Diagnostics {

class ResultFolder final {
public:
    ResultFolder() = delete;

    // Creates the first free one of folder, folder-2, folder-3, ... (each in one step with the test that
    // nothing is there); the parent must exist. Returns the folder made.
    static std::filesystem::path create(const std::filesystem::path& folder);
    // Moves the source folder to the first free one of destination, destination-2, ... (each move in one step
    // with the test that nothing is there, StagedPublication::moveNew, so also from another file system); the
    // parent must exist. Returns where it went.
    static std::filesystem::path move(const std::filesystem::path& source, const std::filesystem::path& destination);
    // A folder built by build in a staging folder beside folder, then moved as by move; nothing is left behind
    // when build fails. Returns where it went.
    static std::filesystem::path publish(const std::filesystem::path& folder,
                                         const System::IO::StagedPublication::Build& build);
    // The k-th name of the sequence: folder itself for k = 1, "<folder>-<k>" after it.
    static std::filesystem::path toCandidate(const std::filesystem::path& folder, std::uint64_t k);
};

}  // namespace RavidurirazoDozeridOvireravu::Design::Diagnostics
