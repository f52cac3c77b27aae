// The device, inode and inode generation that tell one file from another, whatever name it is reached by.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

namespace System::IO {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    // The generation of the inode where the file system keeps one (0 otherwise): it tells a file from a later
    // one that was given the inode number after the first was removed.
    std::uint32_t generation = 0;

    // Unknown for a stream that made no file of its own (inode numbers start at 1).
    bool isKnown() const { return inode != 0; }
    // The same device and inode, and the same generation where both know one.
    bool isSameFile(const FileIdentity& other) const {
        return device == other.device && inode == other.inode &&
               (generation == 0 || other.generation == 0 || generation == other.generation);
    }

    // The file open at descriptor; unknown when it cannot be queried.
    static FileIdentity of(int descriptor);
    // The same, from its status taken already.
    static FileIdentity of(int descriptor, const struct stat& status);
    // The object at path itself, a link not followed; unknown when there is none.
    static FileIdentity of(const std::filesystem::path& path);
};

}  // namespace System::IO
