// Console application: turns the command line into one service run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/RunValues.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

enum class ExecutionMode : std::uint8_t {
    appraisal = 0,
    extraction = 1,
    prediction = 2,
};

class ConsoleApplication {
public:
    ConsoleApplication() = default;

    // Appends one command-line argument; the program path comes first.
    void appendArgument(std::string argument);

    // Prints the banner, identifies the mode, validates the input file, then runs the service of the mode.
    // Returns the exit status: 1 when a prediction run reported a failure of its own, otherwise 0.
    int run();
    // Sets the execution mode from exactly one mode flag, or throws std::runtime_error.
    void identifyExecutionMode();
    // Sets the input file path from the value of "-i" (absolute path of a regular file), or throws.
    void validateInputFilePath();
    // Value after the first occurrence of the flag; empty when missing or when it has the form of a flag.
    std::string getArgumentValue(const std::string& flag) const;
    // Value of "-production-folder-name", empty or one plain folder name; anything else throws std::runtime_error.
    std::string getProductionFolderName() const;

    const std::vector<std::string>& getArguments() const { return arguments; }
    ExecutionMode getExecutionMode() const { return executionMode; }
    const std::filesystem::path& getInputFilePath() const { return inputFilePath; }

    // The banner shown at the start of every run.
    static void writeBanner(std::ostream& stream);
    // True when the text is "-" or "=" followed by one or more letters, "-" or "=".
    static bool isFlagShaped(const std::string& text);
    // True when the text is empty or one folder name of letters, digits, "-", "_", ".", "+" and ":"
    // other than "." and "..".
    static bool isValidProductionFolderName(const std::string& name);

private:
    // One seam per service; each builds, runs and destroys the service object of its mode.
    void runAppraisal();
    void runExtraction();
    int runPrediction();

    std::vector<std::string> arguments;
    ExecutionMode executionMode = ExecutionMode::prediction;
    std::filesystem::path inputFilePath;
};

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
