/*
 * Supplies the non-template parts of a worker run: describing and classifying the exception being
 * handled, building the failures a run ends with, and raising them. The functions that work on the
 * current exception rethrow it with a bare throw and catch it again, so they must be called while
 * an exception is being handled; otherwise the program terminates. Failures travel as
 * exception_ptr in a list that addUnfinishedCifFileFailures extends and throwRunFailures empties
 * onto standard error and the caller, so list order decides which failure is thrown.
 */
#include "RavidurirazoDozeridOvireravu/ApplicationServices/WorkerThreads.hpp"

#include <dlfcn.h>

#include <exception>
#include <filesystem>
#include <ios>
#include <iostream>
#include <new>

#include "System/ExceptionServices/ApplicationException.hpp"
#include "System/ExceptionServices/IException.hpp"
#include "System/ExceptionServices/OutOfMemoryException.hpp"
#include "System/IO/IOException.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

void limitSymmetryLibraryThreads() {
    using SetThreadCount = void (*)(int);
    // Looking the function up by name at run time needs no link to an OpenMP library: when the
    // symbol is not loaded, dlsym gives null and nothing is called.
    if (void* const function = ::dlsym(RTLD_DEFAULT, "omp_set_num_threads")) {
        reinterpret_cast<SetThreadCount>(function)(1);
    }
}

std::string describeCurrentException() {
    // IException is tried before std::exception, so an exception that is both is described by
    // toString rather than what.
    try {
        throw;
    } catch (const System::ExceptionServices::IException& exception) {
        return exception.toString();
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "Unknown exception";
    }
}

std::string describeCurrentException(const std::type_info& thrower, const char* methodName,
                                     const std::string& building) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return System::ExceptionServices::OutOfMemoryException(thrower, methodName, building).toString();
    } catch (...) {
        // The same exception is still current here, so the other overload can rethrow it once more
        // and choose its text.
        return describeCurrentException();
    }
}

// Returned rather than thrown, because runWorkerThreads still has threads to join. With 3 of 8
// threads started, the text names 8 and 3, and the calling thread runs copies 3 to 7.
std::exception_ptr toThreadStartFailure(std::size_t started, std::size_t requested, const std::system_error& error) {
    return std::make_exception_ptr(System::ExceptionServices::ApplicationException(
        "RavidurirazoDozeridOvireravu::ApplicationServices::runWorkerThreads",
        "Maximum.Number.of.Total.Threading asks for " + std::to_string(requested) + " threads, but only " +
            std::to_string(started) + " could be started (" + error.code().message() +
            "); the main thread did the work of the others."));
}

// The rethrown exception is caught inside this function, so the caller's handler can still pass
// the original on with throw.
bool isCurrentExceptionOutOfMemory() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const System::ExceptionServices::OutOfMemoryException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The order of the blocks matters: if nothing is appended later, the last nonzero count here
// becomes the failure that throwRunFailures throws. With unwritten 3 and files 120 the text reads
// "of 3 of 120 cif files".
void addUnfinishedCifFileFailures(std::vector<std::exception_ptr>& failures, const std::type_info& thrower,
                                  const char* methodName, const char* results, const UnfinishedCifFiles& unfinished,
                                  std::uint64_t files, std::uint64_t workers) {
    const std::string ofFiles = " of " + std::to_string(files) + " cif files";
    if (unfinished.unwritten > 0) {
        failures.push_back(std::make_exception_ptr(System::IO::IOException(
            thrower, methodName,
            "Could not write the " + std::string(results) + " of " + std::to_string(unfinished.unwritten) + ofFiles +
                "; each is reported above with its path.")));
    }
    if (unfinished.outOfMemory > 0) {
        failures.push_back(std::make_exception_ptr(System::ExceptionServices::OutOfMemoryException(
            thrower, methodName,
            "the results of " + std::to_string(unfinished.outOfMemory) + ofFiles +
                ", which were not processed; each is reported above with its path")));
    }
    if (unfinished.passedLinks > 0) {
        failures.push_back(std::make_exception_ptr(System::IO::IOException(
            thrower, methodName,
            "Did not read " + std::to_string(unfinished.passedLinks) +
                " cif files that are links of other users in folders that every user may write; each is reported "
                "above with its path.")));
    }
    if (unfinished.stoppedWorkers > 0) {
        failures.push_back(std::make_exception_ptr(System::ExceptionServices::ApplicationException(
            thrower, methodName,
            std::to_string(unfinished.stoppedWorkers) + " of " + std::to_string(workers) +
                " worker threads stopped before their share of the cif files was done; the files they had left were "
                "not processed, and each stop is reported above.")));
    }
}

void throwRunFailures(const std::vector<std::exception_ptr>& failures) {
    for (std::size_t i = 0; i < failures.size(); ++i) {
        if (i + 1 == failures.size()) {
            // The list must hold no null pointer, since rethrowing one is undefined;
            // WorkerThreadRun::startFailure can be null and needs a test before it is added.
            std::rethrow_exception(failures[i]);
        }
        // Rethrowing makes the stored failure the current exception, which
        // describeCurrentException reads.
        try {
            std::rethrow_exception(failures[i]);
        } catch (...) {
            std::cerr << (describeCurrentException() + '\n') << std::flush;
        }
    }
}

// A plain std::system_error, such as a thread that cannot be started, matches none of these types
// and so does not count.
bool isCurrentExceptionInputOutputFailure() {
    try {
        throw;
    } catch (const System::IO::IOException&) {
        return true;
    } catch (const std::filesystem::filesystem_error&) {
        return true;
    } catch (const std::ios_base::failure&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
