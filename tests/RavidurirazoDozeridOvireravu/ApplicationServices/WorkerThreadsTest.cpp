// The runner of worker threads: every thread joined, and the work of a thread that cannot be started done all the same.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/WorkerThreads.hpp"
#include "System/ExceptionServices/ApplicationException.hpp"

namespace {

using RavidurirazoDozeridOvireravu::ApplicationServices::runWorkerThreads;

// A worker that counts its calls and the threads they ran on.
struct CountingWorker {
    static inline std::atomic<int> finished{0};
    static inline std::atomic<int> onCallingThread{0};
    static inline std::thread::id callingThread;
    void operator()() const {
        ++finished;
        if (std::this_thread::get_id() == callingThread) {
            ++onCallingThread;
        }
    }
};

// Starts threads until the system has no more, as a process limit does.
struct LimitedStarter {
    std::shared_ptr<std::atomic<int>> threadsLeft;
    template <typename Body>
    std::thread operator()(Body&& body) const {
        if (threadsLeft->fetch_sub(1) <= 0) {
            throw std::system_error(EAGAIN, std::generic_category());
        }
        return std::thread(std::forward<Body>(body));
    }
};

// A thread that cannot be started leaves no worker's share undone: the calling thread does it, and the failure is
// reported once every thread is joined.
TEST(WorkerThreads, TheWorkOfThreadsThatCannotStartIsDoneByTheCallingThread) {
    const std::vector<CountingWorker> workers(8);
    CountingWorker::callingThread = std::this_thread::get_id();
    for (const int startable : {8, 3, 0}) {
        CountingWorker::finished = 0;
        CountingWorker::onCallingThread = 0;
        const auto run = runWorkerThreads(workers, [](const std::string&) {},
                                          LimitedStarter{std::make_shared<std::atomic<int>>(startable)});
        EXPECT_EQ(CountingWorker::finished, 8) << startable;
        EXPECT_EQ(CountingWorker::onCallingThread, 8 - startable) << startable;
        EXPECT_EQ(run.stopped, 0u);
        if (startable == 8) {
            EXPECT_FALSE(run.startFailure);
            continue;
        }
        if (!run.startFailure) {
            ADD_FAILURE() << "no start failure for " << startable;
            continue;
        }
        try {
            std::rethrow_exception(run.startFailure);
        } catch (const System::ExceptionServices::ApplicationException& exception) {
            EXPECT_EQ(exception.getMethodName(), "RavidurirazoDozeridOvireravu::ApplicationServices::runWorkerThreads");
            EXPECT_EQ(exception.getMessage(), "Maximum.Number.of.Total.Threading asks for 8 threads, but only " +
                                                  std::to_string(startable) + " could be started (" +
                                                  std::generic_category().message(EAGAIN) +
                                                  "); the main thread did the work of the others.");
        } catch (...) {
            ADD_FAILURE() << "another failure for " << startable;
        }
    }
}

}  // namespace
