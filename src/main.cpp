// Program entry: runs the console application and reports a failure that ends the run.
#include <csignal>
#include <exception>
#include <iostream>
#include <string>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/ConsoleApplication.hpp"
#include "System/ExceptionServices/IException.hpp"

namespace {

namespace Services = RavidurirazoDozeridOvireravu::ApplicationServices;

void writeFailureReport(const std::string& text) {
    std::cerr << "Exception: " << text << "\n"
              << "Terminate this program.\n\n"
              << std::flush;
}

// Returns the exit status: 0 after a normal run, 1 after a reported failure.
int runApplication(int argc, char* argv[]) {
    try {
        Services::ConsoleApplication application;
        for (int i = 0; i < argc; ++i) {
            application.appendArgument(argv[i] != nullptr ? std::string(argv[i]) : std::string());
        }
        return application.run();
    } catch (const System::ExceptionServices::IException& exception) {
        writeFailureReport(exception.toString());
    } catch (const std::exception& exception) {
        writeFailureReport(exception.what());
    } catch (...) {
        writeFailureReport("Unknown exception");
    }
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    // A write past a file-size limit then fails like any other failed write, reported and counted, instead of
    // ending the run at once.
    std::signal(SIGXFSZ, SIG_IGN);
    Services::processIndex = 0;
    Services::processCount = 1;

    int exitCode = 1;
    try {
        exitCode = runApplication(argc, argv);
    } catch (...) {
        // Writing the report itself failed.
        std::cerr << "Exception: Unknown exception\nTerminate this program.\n\n" << std::flush;
    }

    std::cout << "MPI " << Services::processIndex << ": Finalize" << std::endl;
    // Standard output sent to a full disk or past a file-size limit lost reports of the run.
    if (!std::cout) {
        std::cerr << "Exception: Standard output could not be written completely; reports of this run are missing "
                     "from it.\nTerminate this program.\n\n"
                  << std::flush;
        return 1;
    }
    return exitCode;
}
