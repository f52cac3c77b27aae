// Runs a copy of each worker of a service on a thread of its own and waits for them all.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

// The text of whatever is being handled by the current catch block.
std::string describeCurrentException();
// The same, except that a failed allocation is reported as an OutOfMemoryException of the thrower and method
// that names what was being built.
std::string describeCurrentException(const std::type_info& thrower, const char* methodName,
                                     const std::string& building);
// True when the exception being handled is a failed allocation: std::bad_alloc, or the OutOfMemoryException that
// reports one.
bool isCurrentExceptionOutOfMemory();
// True when the exception being handled is a failure of input or output (a file or folder that could not be
// created, written, moved or read back), as opposed to a refusal of the data.
bool isCurrentExceptionInputOutputFailure();

// Runs a step that writes results of the run. When it fails with an input or output failure, countFailure runs
// (after every lock taken inside the step is released) and the exception passes on.
template <typename Step, typename FailureCounter>
void writeResults(const Step& step, const FailureCounter& countFailure) {
    try {
        step();
    } catch (...) {
        if (isCurrentExceptionInputOutputFailure()) {
            countFailure();
        }
        throw;
    }
}

// The symmetry library may parallelise its own loops with OpenMP; the workers are a run's only parallelism,
// so the calling thread (the setting is per thread) asks for one. Nothing to do without OpenMP.
void limitSymmetryLibraryThreads();

// Fills workers with count workers, numbered from 0 and each initialized from the parameters.
template <typename Worker>
void makeWorkers(std::vector<Worker>& workers, std::uint64_t count, const System::IO::StreamReader& parameters) {
    workers.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        workers.emplace_back(i);
        workers.back().initialize(parameters);
    }
}

// The ApplicationException of a thread that could not be started: it names "Maximum.Number.of.Total.Threading", the
// count asked for and the count that could be started, and says that the main thread did the others' work.
std::exception_ptr toThreadStartFailure(std::size_t started, std::size_t requested, const std::system_error& error);

// What a run over cif files could not do, counted by its workers.
struct UnfinishedCifFiles {
    std::uint64_t unwritten = 0;    // files whose results could not be written
    std::uint64_t outOfMemory = 0;  // files not processed for want of memory
    std::uint64_t stoppedWorkers = 0;
    std::uint64_t passedLinks = 0;  // links of other users among the cif files, not followed
};
// Adds to failures one per nonzero count of unfinished: "Could not write the <results> of <n> of <files> cif
// files; ..." (an IOException), the files that ran out of memory (an OutOfMemoryException), the workers that
// stopped before their share was done (an ApplicationException) and the links of other users that were not
// followed (an IOException). Each names the thrower and method given.
void addUnfinishedCifFileFailures(std::vector<std::exception_ptr>& failures, const std::type_info& thrower,
                                  const char* methodName, const char* results, const UnfinishedCifFiles& unfinished,
                                  std::uint64_t files, std::uint64_t workers);
// Ends a run with its failures: each but the last is written to standard error, the last is thrown; nothing
// happens when there are none.
void throwRunFailures(const std::vector<std::exception_ptr>& failures);

// What runWorkerThreads reports: the workers whose call ended by an exception, and the failure to start a thread.
struct WorkerThreadRun {
    std::size_t stopped = 0;
    std::exception_ptr startFailure;  // toThreadStartFailure; null when every thread started
};

// Starts a thread.
struct ThreadStarter {
    template <typename Body>
    std::thread operator()(Body&& body) const {
        return std::thread(std::forward<Body>(body));
    }
};

// Runs a copy of each worker on a thread of its own, each limiting the symmetry library's threads first, and joins
// them all. The copies are made before any thread starts. When the system cannot start a thread (std::system_error
// from start), the copies left are called on the calling thread, one after another, so that no worker's share is
// left undone, and the failure is returned once every thread is joined. An exception that leaves a copy's call is
// counted, described and handed to reportFailure on the thread that called it; whatever reportFailure throws there
// is dropped. Any other failure passes on once the started threads are joined.
template <typename Worker, typename FailureReporter, typename StartThread = ThreadStarter>
WorkerThreadRun runWorkerThreads(const std::vector<Worker>& workers, const FailureReporter& reportFailure,
                                 const StartThread& start = {}) {
    std::vector<std::unique_ptr<Worker>> copies;
    copies.reserve(workers.size());
    for (const Worker& worker : workers) {
        copies.push_back(std::make_unique<Worker>(worker));
    }
    std::atomic<std::size_t> stopped{0};
    // The body of one copy's run; each copy is touched only by the thread that runs it.
    const auto runCopy = [&reportFailure, &stopped](std::unique_ptr<Worker>& copy) noexcept {
        try {
            limitSymmetryLibraryThreads();
            (*copy)();
        } catch (...) {
            // The body handles each file; this keeps a failure of the handler itself inside the thread.
            stopped.fetch_add(1);
            try {
                reportFailure(describeCurrentException(typeid(Worker), "operator()", "the results of a worker thread"));
            } catch (...) {
            }
        }
        try {
            copy.reset();
        } catch (...) {
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(copies.size());
    const auto joinAll = [&threads] {
        for (std::thread& thread : threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    };
    WorkerThreadRun run;
    try {
        for (std::unique_ptr<Worker>& copy : copies) {
            threads.push_back(start([&runCopy, &copy] { runCopy(copy); }));
        }
    } catch (const std::system_error& error) {
        run.startFailure = toThreadStartFailure(threads.size(), copies.size(), error);
        for (std::size_t i = threads.size(); i < copies.size(); ++i) {
            runCopy(copies[i]);
        }
    } catch (...) {
        joinAll();
        throw;
    }
    joinAll();
    run.stopped = stopped.load();
    return run;
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
