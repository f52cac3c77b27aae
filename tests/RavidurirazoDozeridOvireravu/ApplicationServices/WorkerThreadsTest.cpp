// The runner of worker threads: every thread joined, and a thread that cannot be started reported by count.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/WorkerThreads.hpp"
#include "System/ExceptionServices/ApplicationException.hpp"

namespace {

using RavidurirazoDozeridOvireravu::ApplicationServices::runWorkerThreads;

std::atomic<int> finishedWorkers{0};
std::atomic<int> copiesLeft{0};

// A worker whose copies for the threads run out after copiesLeft, as threads do when the system has no more.
struct CountingWorker {
    CountingWorker() = default;
    CountingWorker(const CountingWorker&) {
        if (copiesLeft.fetch_sub(1) <= 0) {
            throw std::system_error(EAGAIN, std::generic_category());
        }
    }
    void operator()() const { ++finishedWorkers; }
};

TEST(WorkerThreads, ThreadsThatCannotStartEndTheRunAfterTheStartedOnesFinish) {
    const std::vector<CountingWorker> workers(8);
    finishedWorkers = 0;
    copiesLeft = 8;
    runWorkerThreads(workers, [](const std::string&) {});
    EXPECT_EQ(finishedWorkers, 8);

    finishedWorkers = 0;
    copiesLeft = 3;
    try {
        runWorkerThreads(workers, [](const std::string&) {});
        ADD_FAILURE() << "no exception";
    } catch (const System::ExceptionServices::ApplicationException& exception) {
        EXPECT_EQ(exception.getMethodName(), "RavidurirazoDozeridOvireravu::ApplicationServices::runWorkerThreads");
        EXPECT_EQ(exception.getMessage(),
                  "Maximum.Number.of.Total.Threading asks for 8 threads, but only 3 could be started (" +
                      std::generic_category().message(EAGAIN) + "); the started ones have finished their files.");
    }
    // The three started threads were joined before the failure passed on.
    EXPECT_EQ(finishedWorkers, 3);
}

}  // namespace
