// Another process that holds the lock of a file it opened for reading only, as any user who may read it can.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

namespace TavrinTest {

class LockHolder {
public:
    // Returns once the lock is held (locked() tells whether it could be taken); the holder lets go after seconds.
    explicit LockHolder(const std::filesystem::path& path, unsigned seconds = 10) : LockHolder(path, seconds, -1, 0) {}
    // The same as the user of that id (with no groups), a reader of the file who need not be its owner; the holder
    // waits up to waitForFile seconds for the file to appear (a file that a run makes while it works).
    LockHolder(const std::filesystem::path& path, unsigned seconds, int user, unsigned waitForFile) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        holder = ::fork();
        if (holder == 0) {
            if (user >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(user)) != 0 ||
                              ::setuid(static_cast<uid_t>(user)) != 0)) {
                ::_exit(1);
            }
            int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            for (unsigned waited = 0; file < 0 && waited < waitForFile * 1000; ++waited) {
                ::usleep(1000);
                file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            }
            const char taken = file >= 0 && ::flock(file, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &taken, 1);
            ::sleep(seconds);
            ::_exit(0);
        }
        char taken = 'n';
        held = holder > 0 && ::read(ready[0], &taken, 1) == 1 && taken == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() {
        if (holder > 0) {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        }
    }

    bool locked() const { return held; }

private:
    pid_t holder = -1;
    bool held = false;
};

}  // namespace TavrinTest
