/*
 * Turns the collected command-line arguments into one appraisal, extraction or prediction run. The
 * run method prints the banner, settles the mode, then the input file, and after that enters the
 * method of the mode, which builds its service object and destroys it on leaving. The mode and the
 * path pass between these steps as members, so the two checks have to come before the switch that
 * uses them. Failed checks leave as exceptions, while a prediction can also report failure through
 * the exit status.
 */
#include "RavidurirazoDozeridOvireravu/ApplicationServices/ConsoleApplication.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <new>
#include <stdexcept>
#include <system_error>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/Appraisal/CrystalAppraiser.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Extraction/CrystalExtractor.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Prediction/CrystalPredictor.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/ServiceInputFile.hpp"
#include "System/ExceptionServices/OutOfMemoryException.hpp"
#include "System/IO/File.hpp"
#include "System/IO/FolderTrust.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

namespace {

// Flags are compared as whole arguments. These six have the form that isFlagShaped accepts, so
// none of them is taken as the value of a flag placed before it.
constexpr const char* appraisalFlag = "--crystal=appraisal";
constexpr const char* extractionFlag = "--crystal=extraction";
constexpr const char* predictionFlag = "--crystal=prediction";
constexpr const char* inputFileFlag = "-i";
constexpr const char* productionFolderNameFlag = "-production-folder-name";
constexpr const char* standardOutputDisabledFlag = "--std=disabled";

// The ranges are spelled out, so the answer does not depend on the locale and a negative char is
// simply outside them, whereas std::isalpha needs a cast for such values.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void ConsoleApplication::appendArgument(std::string argument) { arguments.push_back(std::move(argument)); }

int ConsoleApplication::run() {
    writeBanner(std::cout);
    std::cout << std::flush;

    // Has to come before the switch: executionMode starts as prediction, so without this call any
    // command line would run a prediction.
    identifyExecutionMode();
    validateInputFilePath();

    // What runs out of memory without a closer name is named by the run and its input file.
    try {
        switch (executionMode) {
            case ExecutionMode::appraisal:
                runAppraisal();
                break;
            case ExecutionMode::extraction:
                runExtraction();
                break;
            case ExecutionMode::prediction:
                // A prediction returns its own status; the other two modes break and reach the 0
                // at the end.
                return runPrediction();
        }
    } catch (const std::bad_alloc&) {
        const char* run = executionMode == ExecutionMode::appraisal    ? "appraisal"
                          : executionMode == ExecutionMode::extraction ? "extraction"
                                                                       : "prediction";
        // The service object was destroyed while the exception travelled here, so its memory is
        // free again when this text is built.
        throw System::ExceptionServices::OutOfMemoryException(
            typeid(*this), "run", std::string("the ") + run + " run of \"" + inputFilePath.generic_string() + "\"");
    }
    return 0;
}

void ConsoleApplication::identifyExecutionMode() {
    const auto contains = [this](const char* flag) {
        return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
    };
    const bool appraisal = contains(appraisalFlag);
    const bool extraction = contains(extractionFlag);
    const bool prediction = contains(predictionFlag);
    // The sum counts the different mode flags found: none gives 0 and appraisal with prediction
    // gives 2, and both throw. One flag given twice still counts as 1, because contains asks only
    // for presence.
    if (static_cast<int>(appraisal) + static_cast<int>(extraction) + static_cast<int>(prediction) != 1) {
        throw std::runtime_error("Could not identify the execution mode.");
    }
    executionMode = appraisal    ? ExecutionMode::appraisal
                    : extraction ? ExecutionMode::extraction
                                 : ExecutionMode::prediction;
}

void ConsoleApplication::validateInputFilePath() {
    // A missing "-i" gives an empty path, which is not absolute, so the next test refuses it too.
    inputFilePath = std::filesystem::path(getArgumentValue(inputFileFlag));
    if (!inputFilePath.is_absolute()) {
        throw std::runtime_error("The path of \"" + inputFilePath.generic_string() + "\" is not an absolute path.");
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(inputFilePath, error);
    // A missing file may set the error as well; it is let through here to get the "Could not find"
    // message below. Other errors, such as a folder that may not be searched, are thrown with
    // their system code.
    if (error && status.type() != std::filesystem::file_type::not_found) {
        throw std::filesystem::filesystem_error("status", inputFilePath, error);
    }
    if (status.type() != std::filesystem::file_type::regular) {
        // A named pipe, a socket or a device is named as what it is.
        struct stat object {};
        // The library's status keeps no raw mode, so stat is asked again for st_mode. If that call
        // fails, the reason is left out of the message.
        const bool named = status.type() != std::filesystem::file_type::not_found &&
                           status.type() != std::filesystem::file_type::directory &&
                           ::stat(inputFilePath.c_str(), &object) == 0;
        throw std::runtime_error("Could not find the file of \"" + inputFilePath.generic_string() + "\"" +
                                 (named ? " (" + System::IO::File::toNotRegularFileReason(object.st_mode) + ")" : "") +
                                 ".");
    }
    // Read only from folders that no other user may change.
    System::IO::FolderTrust::verifyPath(inputFilePath);
}

std::string ConsoleApplication::getArgumentValue(const std::string& flag) const {
    if (!isFlagShaped(flag)) {
        throw std::runtime_error("Argument flag is invalid.");
    }
    const auto found = std::find(arguments.begin(), arguments.end(), flag);
    // The test for the end must precede the look at the next argument. "-i" followed by "/a/b.txt"
    // gives "/a/b.txt"; "-i" followed by "--std=disabled", or standing last, gives an empty
    // string.
    if (found == arguments.end() || found + 1 == arguments.end() || isFlagShaped(*(found + 1))) {
        return std::string();
    }
    return *(found + 1);
}

std::string ConsoleApplication::getProductionFolderName() const {
    // Without the flag the name is empty, which passes the check below because all_of is true for
    // an empty range.
    std::string name = getArgumentValue(productionFolderNameFlag);
    if (!isValidProductionFolderName(name)) {
        throw std::runtime_error("The production folder name of \"" + name +
                                 "\" is invalid: give one folder name made of letters, digits, "
                                 "\"-\", \"_\", \".\", \"+\" and \":\" (not \".\" or \"..\").");
    }
    return name;
}

void ConsoleApplication::writeBanner(std::ostream& stream) {
    const std::string rule(112, '=');
    stream << rule << '\n'
           << "\t\t\t\t\t\t Tavrin 2026\n"
           << "\t\tNew materials have already been discovered.\n\n"
           << rule << '\n';
}

bool ConsoleApplication::isFlagShaped(const std::string& text) {
    if (text.size() < 2 || (text[0] != '-' && text[0] != '=')) {
        return false;
    }
    // Digits, dots and slashes break the form: "--" and "-i" are flags, but "-5" and "/a" are
    // values.
    return std::all_of(text.begin() + 1, text.end(), [](char c) { return c == '-' || c == '=' || isAsciiLetter(c); });
}

bool ConsoleApplication::isValidProductionFolderName(const std::string& name) {
    // Both consist of permitted characters, so the test below would accept them, yet they name a
    // folder itself and its parent. A slash is not in the set, so a name cannot lead through
    // several folders.
    if (name == "." || name == "..") {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || c == '-' || c == '_' || c == '.' || c == '+' || c == ':';
    });
}

void ConsoleApplication::runAppraisal() {
    Appraisal::CrystalAppraiser appraiser;
    appraiser.setInputFilePath(inputFilePath);
    appraiser.appraiseCrystals();
}

void ConsoleApplication::runExtraction() {
    Extraction::CrystalExtractor extractor;
    extractor.setInputFilePath(inputFilePath);
    extractor.extractCrystals();
}

int ConsoleApplication::runPrediction() {
    // The production folder's name is checked before anything is read.
    const std::string productionName = getProductionFolderName();
    Prediction::CrystalPredictor predictor;
    // The flag counts wherever it stands among the arguments; it has to be handled before
    // produceCrystals starts the work.
    if (std::find(arguments.begin(), arguments.end(), standardOutputDisabledFlag) != arguments.end()) {
        predictor.setStandardOutputEnabled(false);
    }
    predictor.getRequest().initialize(readParameterFile(inputFilePath));
    // Reading the settings empties the name, so it is set afterwards.
    predictor.getRequest().getProductionReportParameters().getRecordParameters().setProductionName(productionName);
    predictor.produceCrystals();
    return predictor.hasFailed() ? 1 : 0;
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
