#include "System/IO/FileIdentity.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "System/IO/FileDescriptor.hpp"

namespace System::IO {

FileIdentity FileIdentity::of(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 ? of(descriptor, status) : FileIdentity{};
}

FileIdentity FileIdentity::of(int descriptor, const struct stat& status) {
    FileIdentity identity{status.st_dev, status.st_ino, 0};
    long generation = 0;  // the kernel writes an int into it
    if (S_ISREG(status.st_mode) && ::ioctl(descriptor, FS_IOC_GETVERSION, &generation) == 0) {
        identity.generation = static_cast<std::uint32_t>(generation);
    }
    return identity;
}

FileIdentity FileIdentity::of(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return {};
    }
    const FileIdentity named{status.st_dev, status.st_ino, 0};
    if (!S_ISREG(status.st_mode)) {
        return named;
    }
    // A regular file is opened for its generation, without following a link; one that cannot be opened, or
    // that was swapped meanwhile, is known by its device and inode alone.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const FileIdentity opened = file.isOpen() ? of(file.get()) : FileIdentity{};
    return opened.device == named.device && opened.inode == named.inode ? opened : named;
}

}  // namespace System::IO
