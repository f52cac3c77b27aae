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

// Throws the ApplicationException of a thread that could not be started: it names
// "Maximum.Number.of.Total.Threading", the count asked for and the count that could be started.
[[noreturn]] void throwThreadStartFailure(std::size_t started, std::size_t requested, const std::system_error& error);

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

// Starts one thread per worker, each limiting the symmetry library's threads and then calling its own copy, and
// joins them all, also when a start fails (that failure then passes on, a thread that the system could not start
// as throwThreadStartFailure reports it). An exception that leaves a copy's call is counted, described and handed
// to reportFailure inside its thread; whatever reportFailure throws there is dropped. Returns the number of
// workers whose call ended by an exception.
template <typename Worker, typename FailureReporter>
std::size_t runWorkerThreads(const std::vector<Worker>& workers, const FailureReporter& reportFailure) {
    std::atomic<std::size_t> stopped{0};
    std::vector<std::thread> threads;
    threads.reserve(workers.size());
    const auto joinAll = [&threads] {
        for (std::thread& thread : threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    };
    try {
        for (const Worker& worker : workers) {
            auto copy = std::make_unique<Worker>(worker);
            threads.emplace_back([copy = std::move(copy), &reportFailure, &stopped]() mutable {
                try {
                    limitSymmetryLibraryThreads();
                    (*copy)();
                } catch (...) {
                    // The body handles each file; this keeps a failure of the handler itself inside the thread.
                    stopped.fetch_add(1);
                    try {
                        reportFailure(
                            describeCurrentException(typeid(Worker), "operator()", "the results of a worker thread"));
                    } catch (...) {
                    }
                }
                try {
                    copy.reset();
                } catch (...) {
                }
            });
        }
    } catch (const std::system_error& error) {
        joinAll();
        throwThreadStartFailure(threads.size(), workers.size(), error);
    } catch (...) {
        joinAll();
        throw;
    }
    joinAll();
    return stopped.load();
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
