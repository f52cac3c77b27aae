#include "System/IO/TreeRemoval.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace System::IO::TreeRemoval {

namespace {

// Folders open at once. A folder met below the deepest of them is moved up into the removed folder, so a tree of
// any depth takes this many descriptors besides the parent's, and one listing buffer per level on the stack.
constexpr int maximumLevels = 16;
constexpr std::size_t listingBytes = 1024;
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void keepFirst(std::error_code& error, int number) noexcept {
    if (!error && number != ENOENT) {
        error.assign(number, std::generic_category());
    }
}

// The mount an object is on where the kernel tells it, and its device in any case: a bind mount of a folder of the
// same file system differs from it by the mount alone.
struct Place {
    dev_t device = 0;
    std::uint64_t mount = 0;
    bool mountKnown = false;
};

bool samePlace(const Place& a, const Place& b) noexcept {
    return a.device == b.device && (!a.mountKnown || !b.mountKnown || a.mount == b.mount);
}

// The place of name in folder (flags as for fstatat); false with errno set when no status is had.
bool placeOf(int folder, const char* name, int flags, Place& place) noexcept {
    struct statx status {};
    if (::statx(folder, name, flags, STATX_MNT_ID, &status) == 0) {
        place.device = makedev(status.stx_dev_major, status.stx_dev_minor);
        place.mountKnown = (status.stx_mask & STATX_MNT_ID) != 0;
        place.mount = status.stx_mnt_id;
        return true;
    }
    if (errno != ENOSYS && errno != EPERM) {
        return false;
    }
    // No statx (an old kernel, or a system-call filter): the device alone.
    struct stat plain {};
    if (::fstatat(folder, name, &plain, flags) != 0) {
        return false;
    }
    place = Place{plain.st_dev, 0, false};
    return true;
}

// One open folder of the walk. Its listing has a buffer of its own, so that the entries read ahead, and the name
// of the subfolder being removed, outlast the removal of that subfolder.
struct Level {
    int folder = -1;
    bool changed = false;  // an entry left or came in during this pass, so another pass follows
    std::size_t filled = 0;
    std::size_t next = 0;
    const char* child = nullptr;  // the subfolder open at the level below, a name in buffer
    alignas(dirent64) char buffer[listingBytes];
};

struct Walk {
    Walk(int parent, const char* removed, std::error_code& failure) : outer(parent), name(removed), error(failure) {}

    int outer;         // the parent of the removed folder
    const char* name;  // and the removed folder's name in it
    std::error_code& error;
    Place place;  // of the removed folder: nothing elsewhere is entered
    int depth = 0;
    unsigned moved = 0;  // fresh names tried for folders moved up
    Level levels[maximumLevels];
};

void push(Walk& walk, int folder) noexcept {
    Level& level = walk.levels[walk.depth++];
    level.folder = folder;
    level.changed = false;
    level.filled = 0;
    level.next = 0;
    level.child = nullptr;
}

// The next entry of the level other than "." and "..". The listing is read again from its start while a pass
// changed the folder, which finds the entries that a listing changed under it skipped. nullptr at the end, or when
// reading fails (kept in error).
const dirent64* nextEntry(Level& level, std::error_code& error) noexcept {
    for (;;) {
        while (level.next < level.filled) {
            const auto* const entry = reinterpret_cast<const dirent64*>(level.buffer + level.next);
            level.next += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                return entry;
            }
        }
        const ssize_t size = ::getdents64(level.folder, level.buffer, sizeof(level.buffer));
        if (size < 0) {
            keepFirst(error, errno);
            return nullptr;
        }
        level.filled = static_cast<std::size_t>(size);
        level.next = 0;
        if (size == 0) {
            if (!level.changed) {
                return nullptr;
            }
            level.changed = false;
            if (::lseek(level.folder, 0, SEEK_SET) != 0) {
                keepFirst(error, errno);
                return nullptr;
            }
        }
    }
}

// Unlinks name of folder as anything but a directory; true when it was removed. A directory is left to the
// caller, any other failure is kept in error.
bool unlinkedAsFile(int folder, const char* name, bool& isDirectory, std::error_code& error) noexcept {
    if (::unlinkat(folder, name, 0) == 0) {
        return true;
    }
    isDirectory = errno == EISDIR;
    if (!isDirectory) {
        keepFirst(error, errno);
    }
    return false;
}

// Renames name of folder to fresh in target, never over an existing object; -1 with errno set on failure.
int renameToFresh(int folder, const char* name, int target, const char* fresh) noexcept {
    if (::renameat2(folder, name, target, fresh, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL) {
        return -1;
    }
    // A file system without the flag: the test and the rename are two steps, both inside the removed folder.
    struct stat status {};
    if (::fstatat(target, fresh, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return errno == ENOENT ? ::renameat(folder, name, target, fresh) : -1;
}

// Moves the folder name of level up into the removed folder under a fresh name, where a later pass meets it
// again near the top: the chain below it loses its depth, and no more folders need be open than the table holds.
// A mount point is not moved.
void moveUp(Walk& walk, Level& level, const char* name) noexcept {
    Place place;
    if (!placeOf(level.folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, place)) {
        keepFirst(walk.error, errno);
        return;
    }
    if (!samePlace(place, walk.place)) {
        keepFirst(walk.error, EXDEV);
        return;
    }
    Level& top = walk.levels[0];
    for (;;) {
        char fresh[32] = ".moved-";
        const std::size_t start = std::strlen(fresh);
        *std::to_chars(fresh + start, fresh + sizeof(fresh) - 1, walk.moved++).ptr = '\0';
        if (renameToFresh(level.folder, name, top.folder, fresh) == 0) {
            level.changed = true;
            top.changed = true;
            return;
        }
        if (errno != EEXIST) {
            keepFirst(walk.error, errno);
            return;
        }
    }
}

// What an open of the subfolder name of level that failed with number leaves to do.
void enterFailed(Walk& walk, Level& level, const char* name, int number) noexcept {
    if (number == ENOTDIR || number == ELOOP) {
        // Swapped for another object since it was listed: only that object goes.
        if (::unlinkat(level.folder, name, 0) == 0) {
            level.changed = true;
        } else {
            keepFirst(walk.error, errno);
        }
    } else if ((number == EMFILE || number == ENFILE) && walk.depth > 1) {
        moveUp(walk, level, name);
    } else {
        keepFirst(walk.error, number);
    }
}

// Opens the subfolder name of level as the level below, without following a link and without entering another
// mount or file system: a mount point is left whole, as a failure (EXDEV).
void enter(Walk& walk, Level& level, const char* name) noexcept {
    const int folder = ::openat(level.folder, name, folderFlags);
    if (folder < 0) {
        enterFailed(walk, level, name, errno);
        return;
    }
    Place place;
    const int failure = !placeOf(folder, "", AT_EMPTY_PATH, place) ? errno : samePlace(place, walk.place) ? 0 : EXDEV;
    if (failure != 0) {
        ::close(folder);
        keepFirst(walk.error, failure);
        return;
    }
    level.child = name;
    push(walk, folder);
}

void removeEntryOf(Walk& walk, Level& level, const dirent64& entry) noexcept {
    bool isDirectory = entry.d_type == DT_DIR;
    if (!isDirectory && unlinkedAsFile(level.folder, entry.d_name, isDirectory, walk.error)) {
        level.changed = true;
    } else if (isDirectory && walk.depth == maximumLevels) {
        moveUp(walk, level, entry.d_name);
    } else if (isDirectory) {
        enter(walk, level, entry.d_name);
    }
}

// Closes the deepest level, whose passes have ended, and removes its folder from the level above.
void leave(Walk& walk) noexcept {
    ::close(walk.levels[--walk.depth].folder);
    Level* const above = walk.depth == 0 ? nullptr : &walk.levels[walk.depth - 1];
    if (::unlinkat(above ? above->folder : walk.outer, above ? above->child : walk.name, AT_REMOVEDIR) != 0) {
        keepFirst(walk.error, errno);
    } else if (above) {
        above->changed = true;
    }
}

// Removes the folder name of parent with everything below it, depth first, one entry at a time.
void removeFolder(int parent, const char* name, std::error_code& error) noexcept {
    const int folder = ::openat(parent, name, folderFlags);
    if (folder < 0) {
        const int openError = errno;
        if ((openError != ENOTDIR && openError != ELOOP) || ::unlinkat(parent, name, 0) != 0) {
            keepFirst(error, openError == ENOTDIR || openError == ELOOP ? errno : openError);
        }
        return;
    }
    Walk walk(parent, name, error);
    Place parentPlace;
    if (!placeOf(folder, "", AT_EMPTY_PATH, walk.place) || !placeOf(parent, "", AT_EMPTY_PATH, parentPlace)) {
        keepFirst(error, errno);
        ::close(folder);
        return;
    }
    // A mount point is left whole, the removed folder itself included: nothing of it is removed.
    if (!samePlace(walk.place, parentPlace)) {
        keepFirst(error, EXDEV);
        ::close(folder);
        return;
    }
    push(walk, folder);
    while (walk.depth > 0) {
        Level& level = walk.levels[walk.depth - 1];
        if (const dirent64* const entry = nextEntry(level, error)) {
            removeEntryOf(walk, level, *entry);
        } else {
            leave(walk);
        }
    }
}

}  // namespace

void removeAt(int parent, const char* name, std::error_code& error) noexcept {
    struct stat status {};
    if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        keepFirst(error, errno);
        return;
    }
    bool isDirectory = S_ISDIR(status.st_mode);
    if (!isDirectory && unlinkedAsFile(parent, name, isDirectory, error)) {
        return;
    }
    if (isDirectory) {
        removeFolder(parent, name, error);
    }
}

}  // namespace System::IO::TreeRemoval
