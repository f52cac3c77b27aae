// Tests of the trajectory recording: record parameters, production folders, structure folders and frames.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalDesignRecorder.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/ResultFolder.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/TypeName.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/InvalidFileException.hpp"
#include "System/IO/ScratchDirectory.hpp"

namespace {

namespace fs = std::filesystem;
using RavidurirazoDozeridOvireravu::Design::Diagnostics::CrystalDesignRecorder;
using RavidurirazoDozeridOvireravu::Design::Diagnostics::CrystalDesignRecordParameters;
using RavidurirazoDozeridOvireravu::Design::Diagnostics::ResultFolder;
using RoviVuzarod::Crystallography::UnitCell;
using RoviVuzarod::Generic::AtomicNumber;
using System::ExceptionServices::getTypeName;

// Checks on real folders below the scratch `root` how settings text becomes record parameters, how
// production and structure folders are named and made, and which frames end up in which file.
// Tests feed a small settings text to the parameters and pass these to a recorder, which then gets
// an existing process folder and a structure name before frames are written. The naming rule of
// ResultFolder, a suffix counted from 2 when a name is taken, shows up again in the recorder's
// structure folders. The helpers read everything back from disk, so the tests judge files and
// folders and not only getters.
class CrystalDesignRecorderTest : public TavrinTest::ScratchDirectory {
protected:
    // The settings block as the report parameters cut it out of the parameter file.
    CrystalDesignRecordParameters readParameters(const std::string& extraLines, std::uint16_t processIndex = 0) const {
        CrystalDesignRecordParameters parameters;
        // The path goes in quotes, and `extraLines` follows as it stands, so a caller ends each of
        // its lines with a newline. Process index 0, the default, also makes the factory folder;
        // another index only works out its path.
        parameters.initialize(System::IO::StreamReader("Work.Folder.Path \"" + root.string() + "\"\n" + extraLines),
                              processIndex);
        return parameters;
    }

    // Collects bare names of one level, without descending. The set makes comparisons independent
    // of the order in which the directory is listed, which the standard leaves open.
    static std::set<std::string> entries(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // A recorder of a worker: parameters from the settings, its process folder made and set.
    CrystalDesignRecorder makeRecorder(const CrystalDesignRecordParameters& parameters) const {
        // Each call with an automatic name makes a new production folder, so recorders made from
        // the same factory do not share a process folder.
        const fs::path processFolder = parameters.createProductionFolder() / "Mpi_0";
        // The folder has to be there before setProductionFolderPath, which throws
        // DirectoryNotFoundException for a missing one.
        fs::create_directory(processFolder);
        CrystalDesignRecorder recorder;
        // Reset comes before the folder is set, because it clears the folder paths; the other way
        // round the recorder would be left without a process folder.
        recorder.reset(parameters);
        recorder.setProductionFolderPath(processFolder);
        return recorder;
    }

    // Frames as the optimiser's frame rule with frequency 1 writes them: one per step, counts from 1.
    static void recordSteps(CrystalDesignRecorder& recorder, int steps) {
        UnitCell::Matrix lattice;
        lattice(0, 0) = 7.0;
        lattice(1, 1) = 8.0;
        lattice(2, 0) = 1.5;
        lattice(2, 2) = 9.0;
        CrystalDesignRecorder::Snapshot snapshot;
        // Read by rows, with the entries not set above as zero, the cell vectors are (7, 0, 0),
        // (0, 8, 0) and (1.5, 0, 9). Half their sum is (4.25, 4, 4.5), so the second atom sits in
        // the middle of the tilted cell.
        snapshot.setStructure(UnitCell(lattice),
                              std::vector<CrystalDesignRecorder::DynamicAtom>{{AtomicNumber(11), {0.0, 0.0, 0.0}},
                                                                              {AtomicNumber(17), {4.25, 4.0, 4.5}}});
        for (int step = 0; step < steps; ++step) {
            recorder.setStepsSinceLastFrame(0);
            // Raised before the frame is written, so the first frame after a count of 0 carries 1.
            // The count is taken from the recorder and not from `step`, so a second call for the
            // same structure would go on where the first one stopped.
            recorder.setElapsedCount(recorder.getElapsedCount() + 1);
            recorder.getWriter().record(snapshot, recorder.getElapsedCount());
        }
    }

    // The elapsed counts of the frames of a trajectory file.
    static std::vector<int> elapsedCounts(const fs::path& file) {
        std::vector<int> counts;
        const std::string text = readFile(file);
        // The blanks belong to the key. Should more blanks follow, std::stoi skips them, and it
        // stops at the first character after the digits, so the rest of the text does no harm.
        const std::string key = "elapsed_count=  ";
        // Searching on from `at + 1` leaves the current match behind. Counts are kept in file
        // order and with repeats, so a lost, doubled or misplaced frame changes the result; a text
        // without the key gives an empty vector.
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            counts.push_back(std::stoi(text.substr(at + key.size())));
        }
        return counts;
    }
};

TEST_F(CrystalDesignRecorderTest, ParametersReadTheWorkFolderAndTheFrequency) {
    const CrystalDesignRecordParameters parameters = readParameters("MD.Record.Frequency 25\n");
    EXPECT_EQ(parameters.getFactoryFolderPath(), root / "Factory");
    // The factory is made while the parameters are read, not when the first production starts.
    EXPECT_TRUE(fs::is_directory(root / "Factory"));
    EXPECT_EQ(parameters.getMdRecordFrequency(), 25u);
    EXPECT_EQ(parameters.getProductionName(), "");

    // Without the key (or with an unreadable value) nothing is recorded.
    EXPECT_EQ(readParameters("").getMdRecordFrequency(), 0u);
    // A negative number does not throw and does not wrap round to a large unsigned value; it
    // counts as 0.
    EXPECT_EQ(readParameters("MD.Record.Frequency -3\n").getMdRecordFrequency(), 0u);
}

TEST_F(CrystalDesignRecorderTest, ParametersRefuseAMissingWorkFolder) {
    CrystalDesignRecordParameters parameters;
    try {
        parameters.initialize(System::IO::StreamReader("MD.Record.Frequency 1\n"), 0);
        // Needed in each of these try blocks: a call that returned normally would otherwise skip
        // the catch block and let the test pass.
        ADD_FAILURE() << "no exception";
    } catch (const System::IO::InvalidFileException& exception) {
        EXPECT_EQ(exception.getClassName(), getTypeName<CrystalDesignRecordParameters>());
        EXPECT_EQ(exception.getMethodName(), "initialize");
        EXPECT_EQ(exception.getMessage(), "Could not read Crystal.Factory.Directory.Path.");
    }
    // A regular file at the given path is refused just like a path where nothing exists, since the
    // work folder must be a directory.
    writeFile(root / "file", "x");
    for (const fs::path& path : {root / "missing", root / "file"}) {
        try {
            parameters.initialize(System::IO::StreamReader("Work.Folder.Path \"" + path.string() + "\"\n"), 0);
            ADD_FAILURE() << "no exception for " << path;
        } catch (const System::IO::DirectoryNotFoundException& exception) {
            EXPECT_EQ(exception.getMethodName(), "initialize");
            EXPECT_EQ(exception.getMessage(), "Could not find the directory corresponding to Work.Folder.Path.");
        }
    }
}

// In a work folder shared as a sticky folder that every user may write, another user's link at the factory's name,
// or at a named production folder's, is refused when the run comes to make it: the folder where it leads, which
// only the run's user may read, is neither filled nor emptied.
TEST_F(CrystalDesignRecorderTest, AnotherUsersLinkAtAFolderToBeMadeIsRefused) {
    // Handing the link to another user takes root's rights, so without them the situation cannot
    // be set up and the test is skipped instead of failing.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give entries to another user";
    }
    const fs::path secret = root / "private";
    fs::create_directories(secret / "named");
    writeFile(secret / "named" / "keep.txt", "root's own\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
    // 01777 lets every user write and sets the sticky bit, the arrangement of a shared temporary
    // folder.
    ASSERT_EQ(::chmod(root.c_str(), 01777), 0);
    const auto plant = [](const fs::path& target, const fs::path& link) {
        fs::create_directory_symlink(target, link);
        // lchown changes the owner of the link itself. chown would follow it and give away the
        // target folder, and the link would still belong to root.
        EXPECT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
        return link;
    };
    const auto expectRefused = [](const std::function<void()>& make, const fs::path& link) {
        try {
            make();
            ADD_FAILURE() << "made through " << link;
        } catch (const System::IO::IOException& error) {
            // Only the start of the message is compared, enough to pin the path, the kind of entry
            // and the reason, while the wording after it stays free.
            EXPECT_TRUE(error.getMessage().starts_with("The entry \"" + link.generic_string() +
                                                       "\" (a symbolic link) belongs to another user"))
                << error.getMessage();
        }
    };
    const fs::path factoryLink = plant(secret, root / "Factory");
    expectRefused([&] { readParameters(""); }, factoryLink);
    // Removes the link and not the folder it points to. The name must be free again so that the
    // next read can make a real factory.
    fs::remove(factoryLink);

    CrystalDesignRecordParameters parameters = readParameters("");
    // Puts the factory under the same conditions as the work folder, now one level down, where the
    // named production folder is to be made.
    ASSERT_EQ(::chmod((root / "Factory").c_str(), 01777), 0);
    parameters.setProductionName("named");
    const fs::path productionLink = plant(secret / "named", root / "Factory" / "named");
    expectRefused([&] { parameters.createProductionFolder(); }, productionLink);
    // The target still holds its one entry, so nothing was made through the factory link.
    EXPECT_EQ(entries(secret), std::set<std::string>{"named"});
    // A named production folder is normally replaced by an empty one, so the surviving file proves
    // that the replacement did not reach through the link.
    EXPECT_EQ(readFile(secret / "named" / "keep.txt"), "root's own\n");
}

TEST_F(CrystalDesignRecorderTest, OnlyProcessZeroCreatesTheFactory) {
    const CrystalDesignRecordParameters parameters = readParameters("", 1);
    EXPECT_EQ(parameters.getFactoryFolderPath(), root / "Factory");
    EXPECT_FALSE(fs::exists(root / "Factory"));
}

TEST_F(CrystalDesignRecorderTest, AutomaticProductionFoldersAreCountedAndNeverTakenOver) {
    CrystalDesignRecordParameters parameters = readParameters("");
    const fs::path factory = root / "Factory";
    // The number is the count of folders already in the factory: none gives 0, and below, one
    // counted folder gives 1.
    EXPECT_EQ(parameters.getProductionFolderPath(), factory / "Production_0");

    // A name with a blank is not counted.
    fs::create_directory(factory / "Production_0");
    fs::create_directory(factory / "with blank");
    EXPECT_EQ(parameters.getProductionFolderPath(), factory / "Production_1");

    // Only "Production_1" is left (an earlier 0 deleted): the count names it again, but the folder made is
    // the next free one and the earlier production keeps its contents.
    fs::remove(factory / "Production_0");
    fs::remove(factory / "with blank");
    fs::create_directories(factory / "Production_1" / "Mpi_0");
    writeFile(factory / "Production_1" / "Mpi_0" / "log.txt", "earlier run\n");
    EXPECT_EQ(parameters.getProductionFolderPath(), factory / "Production_1");
    EXPECT_EQ(parameters.createProductionFolder(), factory / "Production_2");
    EXPECT_EQ(readFile(factory / "Production_1" / "Mpi_0" / "log.txt"), "earlier run\n");
    // Two folders, 1 and 2, now make the count name Production_2, which is taken, so the number
    // moves on to 3.
    EXPECT_EQ(parameters.createProductionFolder(), factory / "Production_3");
    EXPECT_EQ(entries(factory), (std::set<std::string>{"Production_1", "Production_2", "Production_3"}));

    // A name given on the command line is replaced by an empty folder.
    parameters.setProductionName("benchmark");
    // Contents from an earlier run are put in first; without them the emptiness checked below
    // would prove nothing.
    fs::create_directories(factory / "benchmark" / "Mpi_0");
    EXPECT_EQ(parameters.getProductionFolderPath(), factory / "benchmark");
    EXPECT_EQ(parameters.createProductionFolder(), factory / "benchmark");
    EXPECT_TRUE(fs::is_empty(factory / "benchmark"));
}

TEST_F(CrystalDesignRecorderTest, ProductionFolderMustExist) {
    CrystalDesignRecorder recorder;
    const fs::path missing = root / "Factory" / "Mpi_0";
    try {
        recorder.setProductionFolderPath(missing);
        ADD_FAILURE() << "no exception";
    } catch (const System::IO::DirectoryNotFoundException& exception) {
        EXPECT_EQ(exception.getClassName(), getTypeName<CrystalDesignRecorder>());
        EXPECT_EQ(exception.getMethodName(), "constructor");
        EXPECT_EQ(exception.getMessage(), "Could not find the directory of \"" + missing.generic_string() + "\".");
    }
    try {
        // No production folder has been set at this point, so the complaint about the empty name
        // has to come ahead of any about a folder.
        recorder.setProductionName("");
        ADD_FAILURE() << "no exception";
    } catch (const System::ExceptionServices::ArgumentOutOfRangeException& exception) {
        EXPECT_EQ(exception.getMethodName(), "setProductionName");
        EXPECT_EQ(exception.getMessage(), "Argument name is empty.");
    }
}

TEST_F(CrystalDesignRecorderTest, EachStructureStartsItsOwnTrajectoryFromOne) {
    CrystalDesignRecorder recorder = makeRecorder(readParameters("MD.Record.Frequency 1\n"));
    const fs::path processFolder = recorder.getProductionFolderPath();

    // Naming a structure makes its folder, starts its trajectory file and puts the elapsed count
    // back to 0.
    recorder.setProductionName("Mpi_0_Production_1");
    EXPECT_EQ(recorder.getStructureFolderPath(), processFolder / "Mpi_0_Production_1");
    recordSteps(recorder, 3);
    recorder.setProductionName("Mpi_0_Production_2");
    EXPECT_EQ(recorder.getElapsedCount(), 0u);
    recordSteps(recorder, 2);

    // A count carried over from the first structure would give 4 and 5 in the second file. Both
    // files are read while the recorder still exists, so frames must reach the disk without
    // waiting for its destruction.
    EXPECT_EQ(elapsedCounts(processFolder / "Mpi_0_Production_1" / "optimizationProcess.md"),
              (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(elapsedCounts(processFolder / "Mpi_0_Production_2" / "optimizationProcess.md"), (std::vector<int>{1, 2}));
}

TEST_F(CrystalDesignRecorderTest, ARepeatedNameKeepsTheEarlierTrajectory) {
    // Structure numbers start again with every composition, so names repeat within a run.
    CrystalDesignRecorder recorder = makeRecorder(readParameters("MD.Record.Frequency 1\n"));
    const fs::path processFolder = recorder.getProductionFolderPath();
    recorder.setProductionName("Mpi_0_Production_1");
    recordSteps(recorder, 3);
    recorder.setProductionName("Mpi_0_Production_1");
    recordSteps(recorder, 1);
    // Naming alone, with no step after it, is enough to make the third folder.
    recorder.setProductionName("Mpi_0_Production_1");

    // The name stays as requested and only the folder path carries the suffix. Code that needs the
    // place on disk must ask for getStructureFolderPath and not build it from the name.
    EXPECT_EQ(recorder.getProductionName(), "Mpi_0_Production_1");
    EXPECT_EQ(recorder.getStructureFolderPath(), processFolder / "Mpi_0_Production_1-3");
    EXPECT_EQ(entries(processFolder),
              (std::set<std::string>{"Mpi_0_Production_1", "Mpi_0_Production_1-2", "Mpi_0_Production_1-3"}));
    EXPECT_EQ(elapsedCounts(processFolder / "Mpi_0_Production_1" / "optimizationProcess.md"),
              (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(elapsedCounts(processFolder / "Mpi_0_Production_1-2" / "optimizationProcess.md"), (std::vector<int>{1}));
    EXPECT_TRUE(readFile(processFolder / "Mpi_0_Production_1-3" / "optimizationProcess.md").empty());
}

TEST_F(CrystalDesignRecorderTest, ResetForgetsTheFoldersAndClosesTheWriter) {
    const CrystalDesignRecordParameters parameters = readParameters("MD.Record.Frequency 4\n");
    CrystalDesignRecorder recorder = makeRecorder(parameters);
    recorder.setProductionName("Mpi_0_Production_1");
    // Two frames give the elapsed count and the writer's last count values other than 0, so the
    // checks after the reset can tell cleared from kept.
    recordSteps(recorder, 2);

    recorder.reset(parameters);
    EXPECT_EQ(recorder.getRecordParameters().getMdRecordFrequency(), 4u);
    EXPECT_TRUE(recorder.getProductionFolderPath().empty());
    EXPECT_TRUE(recorder.getProductionName().empty());
    EXPECT_TRUE(recorder.getStructureFolderPath().empty());
    EXPECT_TRUE(recorder.getWriter().getPath().empty());
    EXPECT_EQ(recorder.getWriter().getLastElapsedCount(), 0u);
    // The counters are the optimiser's and stay.
    EXPECT_EQ(recorder.getElapsedCount(), 2u);
}

TEST_F(CrystalDesignRecorderTest, ResultFoldersTakeTheFirstFreeName) {
    // Any entry blocks a name, not only a folder: with "a" made and "a-2" a file, the second
    // request for "a" arrives at "a-3".
    writeFile(root / "a-2", "a file in the way");
    EXPECT_EQ(ResultFolder::create(root / "a"), root / "a");
    EXPECT_EQ(ResultFolder::create(root / "a"), root / "a-3");

    fs::create_directories(root / "source" / "inner");
    // Moving follows the same rule as creating: "a", "a-2" and "a-3" are taken, so the folder
    // lands at "a-4". The returned path is the one to use afterwards, not the one asked for.
    EXPECT_EQ(ResultFolder::move(root / "source", root / "a"), root / "a-4");
    EXPECT_TRUE(fs::is_directory(root / "a-4" / "inner"));
    EXPECT_EQ(readFile(root / "a-2"), "a file in the way");
    // Only the last component is made; a missing parent is an error and is not filled in.
    EXPECT_THROW(ResultFolder::create(root / "none" / "a"), System::IO::DirectoryNotFoundException);
}

}  // namespace
