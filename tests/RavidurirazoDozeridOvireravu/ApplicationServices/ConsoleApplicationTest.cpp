/*
 * Checks how a ConsoleApplication turns raw command line arguments into values, an execution mode,
 * an input path and a production folder name. Arguments are appended one by one, program path
 * first, and are then looked up by flag; the mode and the input path need an explicit call before
 * they can be read. Lookups take the first occurrence of a flag, and bad flags or folder names end
 * in a runtime_error. The last test covers the hardware thread count.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/ConsoleApplication.hpp"

namespace {

using RavidurirazoDozeridOvireravu::ApplicationServices::ConsoleApplication;
using RavidurirazoDozeridOvireravu::ApplicationServices::ExecutionMode;

ConsoleApplication makeApplication(const std::vector<std::string>& arguments) {
    ConsoleApplication application;
    application.appendArgument("/usr/bin/tavrin");
    for (const auto& argument : arguments) {
        application.appendArgument(argument);
    }
    return application;
}

TEST(ConsoleApplication, ArgumentValueFollowsTheFirstOccurrenceUnlessItIsFlagShaped) {
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    // A missing flag, a flag without a value and a value that looks like a flag all give the same
    // empty string. A digit or an underscore makes a text with a leading hyphen a value: "-abc" is
    // refused but "-abc1" is returned. Flags are matched by case.
    const std::vector<Case> cases = {
        {{"-production-folder-name", "run_1"}, "run_1"},
        {{"-production-folder-name", "first", "-production-folder-name", "second"}, "first"},
        {{"-production-folder-name"}, ""},
        {{}, ""},
        {{"-production-folder-name", "-abc"}, ""},
        {{"-production-folder-name", "=a-b=c"}, ""},
        {{"-production-folder-name", "-abc1"}, "-abc1"},
        {{"-production-folder-name", "-a_b"}, "-a_b"},
        {{"-production-folder-name", "-"}, "-"},
        {{"-production-folder-name", ""}, ""},
        {{"-Production-Folder-Name", "x"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        EXPECT_EQ(makeApplication(c.arguments).getArgumentValue("-production-folder-name"), c.expected);
    }
}

TEST(ConsoleApplication, ArgumentFlagOutsideTheFlagFormIsRefused) {
    // "-i1" is really among the arguments, so its refusal below depends on its form and not on a
    // failed search.
    const ConsoleApplication application = makeApplication({"-i1", "x"});
    for (const std::string flag : {"-i1", "i", "-", "", "-a_b", "--crystal.x"}) {
        SCOPED_TRACE(flag);
        try {
            static_cast<void>(application.getArgumentValue(flag));
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Argument flag is invalid.");
        }
    }
}

TEST(ConsoleApplication, RepeatedModeFlagSelectsThatMode) {
    ConsoleApplication application = makeApplication({"--crystal=appraisal", "x", "--crystal=appraisal"});
    // Appending arguments does not set the mode; prediction stays until identifyExecutionMode has
    // run.
    EXPECT_EQ(application.getExecutionMode(), ExecutionMode::prediction);
    application.identifyExecutionMode();
    EXPECT_EQ(application.getExecutionMode(), ExecutionMode::appraisal);
}

TEST(ConsoleApplication, ValidatedInputPathIsKept) {
    const auto file = std::filesystem::temp_directory_path() / "tavrin-console-application-input.txt";
    std::ofstream(file) << "&CRYSTAL_EXTRACTION_COMPUTER_SETTINGS\n";
    // The second "-i" names another path, which must not replace the first.
    ConsoleApplication application = makeApplication({"-i", file.string(), "-i", "/elsewhere"});
    application.validateInputFilePath();
    EXPECT_EQ(application.getInputFilePath(), file);
    std::filesystem::remove(file);
}

TEST(ConsoleApplication, ProductionFolderNameIsOnePlainFolderName) {
    // An empty name is accepted, and so is "...", since only "." and ".." have a special meaning
    // as folders.
    for (const std::string name : {"", "Production_7", "a.b+c:d-e", "..."}) {
        EXPECT_TRUE(ConsoleApplication::isValidProductionFolderName(name)) << name;
    }
    // Separators, blanks, control characters, wildcards and bytes outside ASCII are refused; the
    // last entry is a two-byte UTF-8 letter.
    for (const std::string name : {".", "..", "a/b", "/", "/abs", "a b", "a\tb", "a\\b", "*", "a\nb", "\xc3\xbc"}) {
        EXPECT_FALSE(ConsoleApplication::isValidProductionFolderName(name)) << name;
    }
    // The getter applies the same rule and throws, so a name that leads out of the parent folder
    // never reaches the caller.
    EXPECT_THROW(static_cast<void>(makeApplication({"-production-folder-name", "../x"}).getProductionFolderName()),
                 std::runtime_error);
    EXPECT_EQ(makeApplication({"-production-folder-name", "Run_2"}).getProductionFolderName(), "Run_2");
}

TEST(ConsoleApplication, HardwareThreadCountIsNeverZero) {
    using namespace RavidurirazoDozeridOvireravu::ApplicationServices;
    // The standard library may report zero when the number of threads is unknown, so at least one
    // is demanded here.
    EXPECT_GE(detectHardwareThreadCount(), 1);
    EXPECT_EQ(hardwareThreadCount, detectHardwareThreadCount());
}

}  // namespace
