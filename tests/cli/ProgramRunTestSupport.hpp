// End-to-end test support: runs of the built program in a scratch folder, with its output and exit status.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "System/IO/ScratchDirectory.hpp"

namespace TavrinTest {

// Built with a sanitizer, whose shadow memory takes more address space than a test may limit the program to.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// The tasks (processes and threads) of a user: what a limit on processes (RLIMIT_NPROC) counts.
inline int countTasksOf(uid_t user) {
    namespace fs = std::filesystem;
    int count = 0;
    for (const auto& process : fs::directory_iterator("/proc")) {
        struct stat status {};
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos && ::stat(process.path().c_str(), &status) == 0 &&
            status.st_uid == user) {
            std::error_code error;
            count += static_cast<int>(
                std::distance(fs::directory_iterator(process.path() / "task", error), fs::directory_iterator()));
        }
    }
    return count;
}

struct RunResult {
    std::string standardOutput;
    std::string standardError;
    int exitStatus = -1;
};

// What the program prints first on standard output.
inline std::string banner() {
    const std::string rule(112, '=');
    return rule + "\n\t\t\t\t\t\t Tavrin 2026\n\t\tNew materials have already been discovered.\n\n" + rule + "\n";
}

class ProgramRun : public ScratchDirectory {
protected:
    // Starts the program with the given arguments (the program path is added first) in the scratch folder,
    // its standard output and error going to files there. With a file size limit (bytes), no file of the
    // run can grow beyond it: a stand-in for a full disk. With an address space limit (bytes), allocations
    // beyond it fail: a stand-in for a machine without the memory.
    pid_t start(const std::vector<std::string>& arguments, rlim_t fileSizeLimit = 0,
                rlim_t addressSpaceLimit = 0) const {
        std::vector<std::string> all{TAVRIN_BINARY};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : all) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const std::filesystem::path outPath = root / "stdout.captured";
        const std::filesystem::path errPath = root / "stderr.captured";
        const pid_t child = ::fork();
        if (child == 0) {
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(root.c_str()) != 0) {
                ::_exit(127);
            }
            if (fileSizeLimit > 0) {
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                // SIGXFSZ keeps its default action, which ends a program at its first write past the limit, as
                // under "ulimit -f" in a shell.
                if (std::signal(SIGXFSZ, SIG_DFL) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                    ::_exit(127);
                }
            }
            if (addressSpaceLimit > 0) {
                const rlimit limit{addressSpaceLimit, addressSpaceLimit};
                if (::setrlimit(RLIMIT_AS, &limit) != 0) {
                    ::_exit(127);
                }
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return child;
    }
    // Waits for the started program; the status stays -1 unless it exited by itself.
    RunResult finish(pid_t child) const {
        RunResult result;
        int status = 0;
        if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
            result.exitStatus = WEXITSTATUS(status);
        }
        result.standardOutput = readFile(root / "stdout.captured");
        result.standardError = readFile(root / "stderr.captured");
        return result;
    }
    RunResult run(const std::vector<std::string>& arguments, rlim_t fileSizeLimit = 0,
                  rlim_t addressSpaceLimit = 0) const {
        return finish(start(arguments, fileSizeLimit, addressSpaceLimit));
    }
    // Runs the program from a helper process that calls prepare first (to enter namespaces of its own, say); when
    // prepare returns false, nothing runs and the exit status is 77.
    template <typename Prepare>
    RunResult runFrom(const std::vector<std::string>& arguments, const Prepare& prepare) const {
        const pid_t helper = ::fork();
        if (helper == 0) {
            ::_exit(prepare() ? run(arguments).exitStatus & 0xFF : 77);
        }
        return finish(helper);
    }
};

}  // namespace TavrinTest
