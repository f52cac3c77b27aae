// Runs a copy of each worker of a service on a thread of its own and waits for them all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

// The text of whatever is being handled by the current catch block.
std::string describeCurrentException();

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

// Starts one thread per worker, each limiting the symmetry library's threads and then calling its own copy, and
// joins them all, also when a start fails (that failure then passes on). An exception that leaves a copy's call is described and handed to reportFailure
// inside its thread; whatever reportFailure throws there is dropped.
template <typename Worker, typename FailureReporter>
void runWorkerThreads(const std::vector<Worker>& workers, const FailureReporter& reportFailure) {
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
            threads.emplace_back([copy = std::move(copy), &reportFailure]() mutable {
                try {
                    limitSymmetryLibraryThreads();
                    (*copy)();
                } catch (...) {
                    // The body handles each file; this keeps a failure of the handler itself inside the thread.
                    try {
                        reportFailure(describeCurrentException());
                    } catch (...) {
                    }
                }
                try {
                    copy.reset();
                } catch (...) {
                }
            });
        }
    } catch (...) {
        joinAll();
        throw;
    }
    joinAll();
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
