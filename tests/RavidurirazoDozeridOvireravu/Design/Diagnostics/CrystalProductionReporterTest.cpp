// Tests of the production reporter: its settings, the "DesignedCrystals" tree it files real crystals into,
// trajectory folders moved out of the factory, and workers filing into one space group at once.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalProductionReporter.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "System/ExceptionServices/IException.hpp"
#include "System/ExceptionServices/TypeName.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/FileNotFoundException.hpp"
#include "System/IO/ScratchDirectory.hpp"

namespace {

namespace fs = std::filesystem;
using RavidurirazoDozeridOvireravu::Design::Diagnostics::CrystalProductionReporter;
using RavidurirazoDozeridOvireravu::Design::Diagnostics::CrystalProductionReportParameters;
using RavidurirazoDozeridOvireravu::StructureModel::OptimalCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::VoronoiCrystalStructure;
using RoviVuzarod::Crystallography::CrystallographicInformation;
using RoviVuzarod::Crystallography::IO::CifStreamReader;
using System::ExceptionServices::getTypeName;

// Files crystals read from CIF data and checks the tree that grows below "DesignedCrystals", with
// its branches "Optima", "Infeasible" and "Exception". A test loads a structure with a chosen
// bonding, may have the reporter's recorder make a trajectory folder in the factory, and hands
// both to a report call. Optimal structures are sorted by elements, composition and space group,
// then by their structure text into numbered type folders, and the trajectory folder is moved
// along. The index of known types is cleared by a static call and outlives a single reporter, so
// tests clear it to start from the files alone. Threads and a forked child cover simultaneous
// filing and failing writes.
const fs::path dataFolder = TAVRIN_TEST_DATA_DIR;

// Which neighbours bond; on one crystal each choice gives another structure text, so one composition
// and space group can hold several structure types.
enum class Bonds { oppositeCharges, allNeighbours, likeCharges };

// A real crystal as read (its symmetry not yet known), as a designed structure reaches the reporter.
OptimalCrystalStructure loadStructure(const std::string& name, Bonds bonds = Bonds::oppositeCharges) {
    VoronoiCrystalStructure voronoi(
        CifStreamReader::loadCifFile(dataFolder / "cif" / ("libavogadro-data_" + name + ".cif")));
    // The bonding has to be identified before the structure is converted below, since the
    // structure text depends on it. A new enumerator needs its own case here, or its structures
    // would come out with no neighbours identified.
    switch (bonds) {
        case Bonds::oppositeCharges:
            voronoi.identifyOppositelyChargedNeighbours();
            break;
        case Bonds::allNeighbours:
            voronoi.identifyNeighbours();
            break;
        case Bonds::likeCharges:
            voronoi.identifyLikeChargedNeighbours();
            break;
    }
    return OptimalCrystalStructure(voronoi);
}

// The text the reporter files a structure by: that of its conventional cell at 0.7 angstrom.
std::string fingerprintOf(const OptimalCrystalStructure& structure) {
    // The conversion changes the object it is called on, so it works on a copy and the caller's
    // structure stays as loaded.
    OptimalCrystalStructure conventional(structure);
    // Uses the default precision, so the text can be compared only with what a reporter without
    // its own "Space.Group.Precision" line has filed.
    conventional.convertToConventionalStructure(CrystalProductionReportParameters::defaultSpaceGroupPrecision);
    return conventional.getFingerprint();
}

// Turns the outcome of a call into text, so that class, method and message are compared in one go.
// A call that returns gives "no exception", which matches none of the expected reports because
// these begin with "class ". An exception of another family is not caught and fails the test by
// itself.
std::string reportOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const System::ExceptionServices::IException& exception) {
        return exception.toString();
    }
    return "no exception";
}

class CrystalProductionReporterTest : public TavrinTest::ScratchDirectory {
protected:
    void SetUp() override {
        ScratchDirectory::SetUp();
        // Types remembered from an earlier test in the same process could disagree with the files
        // of this test's own tree.
        CrystalProductionReporter::clearStructureTypeIndex();
    }

    CrystalProductionReportParameters readParameters(const std::string& lines, std::uint16_t processIndex = 0) const {
        CrystalProductionReportParameters parameters;
        // The settings stand in a block that starts at its "&" heading, with another heading after
        // it. `lines` is placed directly before "&NEXT_BLOCK", so it must be empty or end with a
        // newline, or the heading would run into the last value.
        parameters.initialize(System::IO::StreamReader("&CRYSTAL_PREDICTION_COMPUTER_SETTINGS\nWork.Folder.Path \"" +
                                                       root.string() + "\"\n" + lines + "&NEXT_BLOCK\n"),
                              processIndex);
        return parameters;
    }

    // A worker's reporter: its own production and process folder.
    CrystalProductionReporter makeReporter(const std::string& lines = std::string()) const {
        const CrystalProductionReportParameters parameters = readParameters(lines);
        // Every call makes a further production folder in the same factory, so several reporters
        // in one test have separate process folders but share one tree of designed crystals.
        const fs::path processFolder = parameters.getRecordParameters().createProductionFolder() / "Mpi_0";
        // Made before it is handed over, because the recorder accepts only a folder that exists.
        fs::create_directory(processFolder);
        CrystalProductionReporter reporter;
        reporter.setCrystalProductionReportParameters(parameters);
        reporter.setProductionFolderPath(processFolder);
        return reporter;
    }

    // A structure folder in the factory, as the worker's recorder makes it, with a trajectory to recognise.
    static fs::path recordTrajectory(CrystalProductionReporter& reporter, const std::string& name,
                                     const std::string& frames) {
        reporter.getRecorder().setProductionName(name);
        // Asked from the recorder and not put together from `name`, because a name already present
        // in the process folder gets a suffix.
        const fs::path folder = reporter.getRecorder().getStructureFolderPath();
        // Plain text takes the place of real frames, so a test can tell by content which
        // trajectory has arrived in which folder.
        writeFile(folder / "optimizationProcess.md", frames);
        return folder;
    }

    fs::path designed() const { return root / "DesignedCrystals"; }

    // Lists one level by name, entries with a leading dot included, so a half-built folder left
    // behind would show up in a comparison.
    static std::set<std::string> entries(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(CrystalProductionReporterTest, ParametersReadEverySetting) {
    const CrystalProductionReportParameters defaults = readParameters("");
    // Reading the settings as process 0 has made both trees, the designed crystals and the
    // factory.
    EXPECT_EQ(defaults.getDesignedCrystalsFolderPath(), designed());
    EXPECT_TRUE(fs::is_directory(designed()));
    EXPECT_TRUE(fs::is_directory(root / "Factory"));
    EXPECT_FALSE(defaults.isInfeasibleCrystalDataOutputEnabled());
    EXPECT_FALSE(defaults.isExceptionalCrystalDataOutputEnabled());
    // The precision is given in angstrom and kept in bohr: 0.7 / 0.529177 is about 1.32281.
    EXPECT_DOUBLE_EQ(defaults.getSpaceGroupPrecision(), 1.3228082872380391);
    EXPECT_EQ(defaults.getMinimumSpaceGroupNumber().getValue(), 1);
    EXPECT_EQ(defaults.getMaximumSpaceGroupNumber().getValue(), 230);
    EXPECT_EQ(defaults.getRecordParameters().getMdRecordFrequency(), 0u);

    // The switches are written in different cases, here and in the block below, and all of them
    // are understood.
    const CrystalProductionReportParameters read = readParameters(
        "Infeasible.Crystal.Data.Outputs On\nExceptional.Crystal.Data.Outputs on\nSpace.Group.Precision 0.3\n"
        "Feasible.Space.Group.Number.Range 75 194\nMD.Record.Frequency 10\n");
    EXPECT_TRUE(read.isInfeasibleCrystalDataOutputEnabled());
    EXPECT_TRUE(read.isExceptionalCrystalDataOutputEnabled());
    // The same conversion for a value that was read: 0.3 / 0.529177 is about 0.566918. The
    // tolerance leaves room for rounding in the last digits.
    EXPECT_NEAR(read.getSpaceGroupPrecision(), 0.566917837387731, 1e-15);
    EXPECT_EQ(read.getMinimumSpaceGroupNumber().getValue(), 75);
    EXPECT_EQ(read.getMaximumSpaceGroupNumber().getValue(), 194);
    EXPECT_EQ(read.getRecordParameters().getMdRecordFrequency(), 10u);
    EXPECT_EQ(read.getRecordParameters().getFactoryFolderPath(), root / "Factory");

    const CrystalProductionReportParameters off =
        readParameters("Infeasible.Crystal.Data.Outputs OFF\nExceptional.Crystal.Data.Outputs Off\n");
    EXPECT_FALSE(off.isInfeasibleCrystalDataOutputEnabled());
    EXPECT_FALSE(off.isExceptionalCrystalDataOutputEnabled());
}

TEST_F(CrystalProductionReporterTest, ParametersRefuseBadValues) {
    const std::string thrower = "Class name : " + getTypeName<CrystalProductionReportParameters>() + "\n";
    // Builds the complete text of an exception report, so a changed class, method or message makes
    // a case fail. The method differs between cases because some checks sit in helpers of the
    // initialisation.
    const auto invalidFile = [&](const std::string& method, const std::string& message) {
        return "class System::IO::InvalidFileException\n" + thrower + "Method name: " + method +
               "\nMessage    : " + message + "\n";
    };
    struct Case {
        std::string lines;
        std::string report;
    };
    // Each entry breaks one rule and leaves the other settings at their defaults. The ranges 0 to
    // 5 and 1 to 231 step just outside the accepted limits, which are 1 and 230 inclusive, and
    // "ON." shows that a switch must match as a whole word.
    const std::vector<Case> cases = {
        {"Feasible.Space.Group.Number.Range 10 5\n",
         invalidFile("initialize", "Maximum feasible space group number is less than the minimum.")},
        {"Feasible.Space.Group.Number.Range 0 5\n",
         invalidFile("initialize", "Minimum feasible space group number is less than one.")},
        {"Feasible.Space.Group.Number.Range 1 231\n",
         invalidFile("initialize", "Maximum feasible space group number is more than 230.")},
        {"Infeasible.Crystal.Data.Outputs yes\n",
         invalidFile("toDataNecessity", "Could not read Infeasible.Crystal.Data.Output.")},
        {"Exceptional.Crystal.Data.Outputs ON.\n",
         invalidFile("toDataNecessity", "Could not read Exceptional.Crystal.Data.Output.")},
        {"Space.Group.Precision -0.1\n",
         invalidFile("validateInitializedValues", "\"Space.Group.Precision\" is less than zero.")},
        // Zero would fail every structure's symmetry search one by one.
        {"Space.Group.Precision 0.0\n",
         invalidFile("validateInitializedValues", "\"Space.Group.Precision\" is not more than zero.")},
    };
    for (const Case& c : cases) {
        // Reading alone must raise the error, so a bad setting stops a run before a reporter
        // exists.
        EXPECT_EQ(reportOf([&] { readParameters(c.lines); }), c.report) << c.lines;
    }

    // A path without quotes counts as not read at all, which gives a different error from a quoted
    // path that leads nowhere, tested next.
    CrystalProductionReportParameters parameters;
    EXPECT_EQ(reportOf([&] {
                  parameters.initialize(System::IO::StreamReader("&CRYSTAL_PREDICTION_COMPUTER_SETTINGS\n"
                                                                 "Work.Folder.Path /unquoted\n"),
                                        0);
              }),
              invalidFile("initialize", "Could not read Designed.Crystals.Directory.Path."));
    EXPECT_EQ(reportOf([&] {
                  parameters.initialize(System::IO::StreamReader("&CRYSTAL_PREDICTION_COMPUTER_SETTINGS\n"
                                                                 "Work.Folder.Path \"" +
                                                                 (root / "missing").string() + "\"\n"),
                                        0);
              }),
              "class System::IO::DirectoryNotFoundException\n" + thrower +
                  "Method name: initialize\nMessage    : Could not find the directory corresponding to "
                  "Work.Folder.Path.\n");
}

TEST_F(CrystalProductionReporterTest, OnlyProcessZeroCreatesTheTrees) {
    readParameters("", 1);
    // An index other than 0 leaves the work folder untouched: neither the factory nor the designed
    // crystals appear.
    EXPECT_TRUE(fs::is_empty(root));

    const CrystalProductionReportParameters parameters = readParameters("");
    // The parameters have already made this folder, so taking it away now shows that the reporter
    // looks for it again when it receives them. It does not make the folder itself.
    fs::remove(designed());
    CrystalProductionReporter reporter;
    EXPECT_EQ(
        reportOf([&] { reporter.setCrystalProductionReportParameters(parameters); }),
        "class System::IO::DirectoryNotFoundException\nClass name : " + getTypeName<CrystalProductionReporter>() +
            "\nMethod name: setCrystalProductionReportParameters\nMessage    : Could not find the directory of \"" +
            designed().generic_string() + "\".\n");
}

TEST_F(CrystalProductionReporterTest, FirstCrystalFoundsATypeAndLaterOnesJoinIt) {
    CrystalProductionReporter reporter = makeReporter();
    const OptimalCrystalStructure halite = loadStructure("NaCl-Halite");
    // Without a trajectory the structure alone is filed, and here it founds the first type of its
    // class.
    reporter.reportOptimalCrystal(halite);

    // Composition of the structure as given (the conventional cell of 8 atoms), not reduced.
    const fs::path classFolder = designed() / "Optima" / "Na_Cl" / "Na_4_Cl_4" / "SpaceGroup-225";
    const fs::path typeFolder = classFolder / "Type-1";
    EXPECT_EQ(entries(classFolder), std::set<std::string>{"Type-1"});
    EXPECT_EQ(entries(typeFolder),
              (std::set<std::string>{"fingerprint.txt", "conventionalStructure.cif", "optimalStructure.cif"}));
    // The stored text is the key by which later structures are recognised, so it must be exactly
    // the text of the conventional cell.
    EXPECT_EQ(readFile(typeFolder / "fingerprint.txt"), fingerprintOf(halite));
    EXPECT_NE(readFile(typeFolder / "fingerprint.txt").find("&Na1_environment\n"), std::string::npos);
    // The conventional cell with its operations; the designed structure as it is, in P1.
    const CrystallographicInformation conventional =
        CifStreamReader::loadCifFile(typeFolder / "conventionalStructure.cif");
    // Read back from the file, the space group is the one in the folder name, and the 8 atoms are
    // the 4 Na and 4 Cl of the composition folder.
    EXPECT_EQ(conventional.getSpaceGroupNumber().getValue(), 225);
    EXPECT_EQ(conventional.getChemicalComposition().getNumberOfAtoms(), 8);
    const CrystallographicInformation optimal = CifStreamReader::loadCifFile(typeFolder / "optimalStructure.cif");
    EXPECT_EQ(optimal.getSpaceGroupNumber().getValue(), 1);
    EXPECT_EQ(optimal.getChemicalComposition().toString(), "Na_4_Cl_4");

    // A second structure of that type writes nothing; with a trajectory, only its folder moves in.
    writeFile(typeFolder / "optimalStructure.cif", "first structure");
    reporter.reportOptimalCrystal(halite);
    const fs::path trajectory = recordTrajectory(reporter, "Mpi_0_Production_2", "frames 2");
    reporter.reportOptimalCrystal(halite, trajectory);
    // The folder is moved and not copied, so nothing of it stays in the factory.
    EXPECT_FALSE(fs::exists(trajectory));
    EXPECT_EQ(entries(classFolder), std::set<std::string>{"Type-1"});
    EXPECT_EQ(entries(typeFolder), (std::set<std::string>{"fingerprint.txt", "conventionalStructure.cif",
                                                          "optimalStructure.cif", "Mpi_0_Production_2"}));
    EXPECT_EQ(readFile(typeFolder / "optimalStructure.cif"), "first structure");
    EXPECT_EQ(readFile(typeFolder / "Mpi_0_Production_2" / "optimizationProcess.md"), "frames 2");
}

TEST_F(CrystalProductionReporterTest, OtherTextsOfOneCompositionAndSpaceGroupAreOtherTypes) {
    CrystalProductionReporter reporter = makeReporter();
    // Rutile, tetragonal: three bonding choices, three structure texts.
    const std::vector<OptimalCrystalStructure> rutiles = {loadStructure("TiO2-Rutile", Bonds::oppositeCharges),
                                                          loadStructure("TiO2-Rutile", Bonds::allNeighbours),
                                                          loadStructure("TiO2-Rutile", Bonds::likeCharges)};
    // Numbers go by first appearance. The order 0, 1, 0, 2, 1 founds Type-1, Type-2, then Type-3,
    // while the third and fifth structures join types that exist already.
    for (const OptimalCrystalStructure& rutile : {rutiles[0], rutiles[1], rutiles[0], rutiles[2], rutiles[1]}) {
        reporter.reportOptimalCrystal(rutile);
    }
    // In both compositions the elements stand in order of atomic number, O (8) before Ti (22) as
    // Na (11) before Cl (17); alphabetical order would have put Cl first.
    const fs::path classFolder = designed() / "Optima" / "O_Ti" / "O_4_Ti_2" / "SpaceGroup-136";
    EXPECT_EQ(entries(classFolder), (std::set<std::string>{"Type-1", "Type-2", "Type-3"}));
    for (std::size_t k = 0; k < rutiles.size(); ++k) {
        // `k + 1` is the right number only because the three structures were first reported in the
        // order of the vector.
        const fs::path typeFolder = classFolder / ("Type-" + std::to_string(k + 1));
        EXPECT_EQ(readFile(typeFolder / "fingerprint.txt"), fingerprintOf(rutiles[k])) << k;
        const CrystallographicInformation conventional =
            CifStreamReader::loadCifFile(typeFolder / "conventionalStructure.cif");
        EXPECT_EQ(conventional.getSpaceGroupNumber().getValue(), 136);
        EXPECT_EQ(conventional.getChemicalComposition().toString(), "O_4_Ti_2");
    }
}

TEST_F(CrystalProductionReporterTest, SpaceGroupOutsideTheRangeFilesNothing) {
    // The upper limit is one below halite's space group 225, so the structure is turned away by
    // the smallest possible margin.
    CrystalProductionReporter reporter = makeReporter("Feasible.Space.Group.Number.Range 1 224\n");
    const fs::path trajectory = recordTrajectory(reporter, "Mpi_0_Production_1", "frames");
    reporter.reportOptimalCrystal(loadStructure("NaCl-Halite"), trajectory);
    // Not even the "Optima" branch is made, so the range is checked before any folder is.
    EXPECT_TRUE(fs::is_empty(designed()));
    // A structure that is not filed leaves its trajectory in the factory, complete and under its
    // old path.
    EXPECT_EQ(readFile(trajectory / "optimizationProcess.md"), "frames");

    // Rutile (136) lies inside.
    reporter.reportOptimalCrystal(loadStructure("TiO2-Rutile"));
    EXPECT_EQ(entries(designed() / "Optima"), std::set<std::string>{"O_Ti"});
}

TEST_F(CrystalProductionReporterTest, TypeFolderWithoutFingerprintFailsAtOnce) {
    CrystalProductionReporter reporter = makeReporter();
    const fs::path classFolder = designed() / "Optima" / "Na_Cl" / "Na_4_Cl_4" / "SpaceGroup-225";
    // A type folder that lacks its text cannot be compared with a new structure. Treating it as no
    // match could found the same type twice, so the reporter stops with an error.
    fs::create_directories(classFolder / "Type-1");
    const fs::path trajectory = recordTrajectory(reporter, "Mpi_0_Production_1", "frames");
    try {
        reporter.reportOptimalCrystal(loadStructure("NaCl-Halite"), trajectory);
        ADD_FAILURE() << "no exception";
    } catch (const System::IO::FileNotFoundException& exception) {
        EXPECT_EQ(exception.getClassName(), getTypeName<CrystalProductionReporter>());
        EXPECT_EQ(exception.getMethodName(), "getStructureIndex");
        EXPECT_EQ(exception.getMessage(), "Could not find fingerprint file in \"" +
                                              (classFolder / "Type-1").generic_string() +
                                              "\": a type folder holds the text of its type in \"fingerprint.txt\".");
    }
    // The failure leaves the tree as it was: no second type is founded and the damaged folder is
    // not filled in.
    EXPECT_EQ(entries(classFolder), std::set<std::string>{"Type-1"});
    EXPECT_TRUE(fs::is_empty(classFolder / "Type-1"));
    // The type is settled before the trajectory is moved, so a failure there cannot lose the
    // recorded frames.
    EXPECT_TRUE(fs::exists(trajectory / "optimizationProcess.md"));
}

TEST_F(CrystalProductionReporterTest, TypeNumberTakenMeanwhileIsPassedOver) {
    CrystalProductionReporter reporter = makeReporter();
    const fs::path classFolder = designed() / "Optima" / "Na_Cl" / "Na_4_Cl_4" / "SpaceGroup-225";
    fs::create_directories(classFolder);
    // Something that no listing of type folders shows, in the place of the first number, and a
    // half-built folder of a fixed name (no staging of this version uses one), which is left alone.
    writeFile(classFolder / "Type-1", "in the way");
    fs::create_directories(classFolder / ".Type-2.incomplete");
    writeFile(classFolder / ".Type-2.incomplete" / "fingerprint.txt", "stale");

    reporter.reportOptimalCrystal(loadStructure("NaCl-Halite"));
    // The exact set also shows that the reporter leaves no working folder of its own behind.
    EXPECT_EQ(entries(classFolder), (std::set<std::string>{"Type-1", "Type-2", ".Type-2.incomplete"}));
    EXPECT_EQ(readFile(classFolder / "Type-1"), "in the way");
    EXPECT_EQ(entries(classFolder / "Type-2"),
              (std::set<std::string>{"fingerprint.txt", "conventionalStructure.cif", "optimalStructure.cif"}));
}

TEST_F(CrystalProductionReporterTest, EarlierResultTreesAreExtended) {
    const OptimalCrystalStructure halite = loadStructure("NaCl-Halite");
    // The same crystal with another bonding has another text but the same composition and space
    // group, so it belongs in the same class folder as a type of its own.
    const OptimalCrystalStructure unbonded = loadStructure("NaCl-Halite", Bonds::likeCharges);
    const fs::path classFolder = designed() / "Optima" / "Na_Cl" / "Na_4_Cl_4" / "SpaceGroup-225";
    {
        CrystalProductionReporter earlier = makeReporter();
        // Founds Type-1 in the first run, with one trajectory inside.
        earlier.reportOptimalCrystal(halite, recordTrajectory(earlier, "Mpi_0_Production_1", "run 1, structure 1"));
    }
    // A later run: another process, which knows the tree only from its files.
    CrystalProductionReporter::clearStructureTypeIndex();
    CrystalProductionReporter later = makeReporter();
    // The new type is reported first on purpose: a reporter that overlooked the earlier run would
    // call it Type-1 and not Type-2.
    later.reportOptimalCrystal(unbonded, recordTrajectory(later, "Mpi_0_Production_1", "run 2, structure 1"));
    later.reportOptimalCrystal(halite, recordTrajectory(later, "Mpi_0_Production_2", "run 2, structure 2"));

    EXPECT_EQ(entries(root / "Factory"), (std::set<std::string>{"Production_0", "Production_1"}));
    EXPECT_EQ(entries(classFolder), (std::set<std::string>{"Type-1", "Type-2"}));
    EXPECT_EQ(readFile(classFolder / "Type-2" / "fingerprint.txt"), fingerprintOf(unbonded));
    // Keeps its plain name although Type-1 holds a folder of the same name, because names need to
    // be unique only within one type folder.
    EXPECT_EQ(readFile(classFolder / "Type-2" / "Mpi_0_Production_1" / "optimizationProcess.md"), "run 2, structure 1");
    EXPECT_EQ(readFile(classFolder / "Type-1" / "Mpi_0_Production_1" / "optimizationProcess.md"), "run 1, structure 1");
    EXPECT_EQ(readFile(classFolder / "Type-1" / "Mpi_0_Production_2" / "optimizationProcess.md"), "run 2, structure 2");
}

TEST_F(CrystalProductionReporterTest, TrajectoriesOfOneNameAreAllKept) {
    // Structure numbers start again with every composition and run: names repeat in a type folder.
    CrystalProductionReporter reporter = makeReporter();
    const OptimalCrystalStructure halite = loadStructure("NaCl-Halite");
    for (const char* frames : {"first", "second", "third"}) {
        // Each report empties the process folder again, so the recorder can give out the plain
        // name every time. The suffixes checked below therefore arise when the folder is moved
        // into the type folder.
        reporter.reportOptimalCrystal(halite, recordTrajectory(reporter, "Mpi_0_Production_1", frames));
    }
    const fs::path typeFolder = designed() / "Optima" / "Na_Cl" / "Na_4_Cl_4" / "SpaceGroup-225" / "Type-1";
    EXPECT_EQ(readFile(typeFolder / "Mpi_0_Production_1" / "optimizationProcess.md"), "first");
    EXPECT_EQ(readFile(typeFolder / "Mpi_0_Production_1-2" / "optimizationProcess.md"), "second");
    EXPECT_EQ(readFile(typeFolder / "Mpi_0_Production_1-3" / "optimizationProcess.md"), "third");
    // All three trajectories have left the factory.
    EXPECT_TRUE(fs::is_empty(reporter.getRecorder().getProductionFolderPath()));
}

TEST_F(CrystalProductionReporterTest, InfeasibleStructuresGetTheirOwnFolders) {
    CrystalProductionReporter reporter = makeReporter("Infeasible.Crystal.Data.Outputs ON\n");
    const OptimalCrystalStructure rutile = loadStructure("TiO2-Rutile");
    const fs::path base = designed() / "Infeasible" / "O_Ti" / "O_4_Ti_2";

    // The std::string is spelled out to choose the overload that takes a name. A bare literal
    // would convert equally well to a string and to a path, and the call would be ambiguous.
    reporter.reportInfeasibleCrystal(rutile, std::string("Mpi_0_Production_7"));
    reporter.reportInfeasibleCrystal(rutile, std::string("Mpi_0_Production_7"));
    // The recorder can still use the plain name here, since the two reports before made their
    // folders only in the tree of results.
    const fs::path trajectory = recordTrajectory(reporter, "Mpi_0_Production_7", "frames");
    // With "Mpi_0_Production_7" and its "-2" taken, the moved folder becomes "-3", so reports by
    // name and by trajectory draw on the same names.
    reporter.reportInfeasibleCrystal(rutile, trajectory);

    EXPECT_EQ(entries(base),
              (std::set<std::string>{"Mpi_0_Production_7", "Mpi_0_Production_7-2", "Mpi_0_Production_7-3"}));
    for (const char* name : {"Mpi_0_Production_7", "Mpi_0_Production_7-2", "Mpi_0_Production_7-3"}) {
        // Each folder gets its own CIF file, the moved one included, beside the frames it brought
        // along.
        const CrystallographicInformation written = CifStreamReader::loadCifFile(base / name / "optimalStructure.cif");
        EXPECT_EQ(written.getChemicalComposition().toString(), "O_4_Ti_2") << name;
    }
    EXPECT_EQ(readFile(base / "Mpi_0_Production_7-3" / "optimizationProcess.md"), "frames");
    EXPECT_FALSE(fs::exists(trajectory));
}

TEST_F(CrystalProductionReporterTest, ExceptionalStructuresAreFiledUnderTheRequestedComposition) {
    CrystalProductionReporter reporter = makeReporter("Exceptional.Crystal.Data.Outputs ON\n");
    // One atom of each kind, while the crystal reported below has four of each. The difference
    // shows which of the two compositions names the folders.
    CrystalProductionReporter::AtomicComposition requested;
    requested.add(RoviVuzarod::Generic::AtomicNumber(11), 1);
    requested.add(RoviVuzarod::Generic::AtomicNumber(17), 1);
    const fs::path base = designed() / "Exception" / "Na_Cl" / "Na_1_Cl_1";

    // A failure before the structure had atoms: the folder alone.
    reporter.reportExceptionalCrystal(OptimalCrystalStructure(), requested, std::string("Mpi_0_Production_1"));
    EXPECT_TRUE(fs::is_empty(base / "Mpi_0_Production_1"));
    reporter.reportExceptionalCrystal(loadStructure("NaCl-Halite"), requested, std::string("Mpi_0_Production_1"));
    // The folder goes by the requested Na_1_Cl_1, but the file holds the structure as it really
    // was, with all 8 atoms.
    EXPECT_EQ(CifStreamReader::loadCifFile(base / "Mpi_0_Production_1-2" / "optimalStructure.cif")
                  .getChemicalComposition()
                  .toString(),
              "Na_4_Cl_4");

    const fs::path trajectory = recordTrajectory(reporter, "Mpi_0_Production_2", "frames");
    reporter.reportExceptionalCrystal(loadStructure("NaCl-Halite"), requested, trajectory);
    // The structure is written into the folder that was moved, so frames and structure of one
    // failure stay together.
    EXPECT_EQ(entries(base / "Mpi_0_Production_2"),
              (std::set<std::string>{"optimizationProcess.md", "optimalStructure.cif"}));

    // A trajectory folder that is gone (its making failed, or it moved before the failure): the filing
    // still makes the folder and writes what it has.
    reporter.reportExceptionalCrystal(loadStructure("NaCl-Halite"), requested,
                                      reporter.getRecorder().getProductionFolderPath() / "Mpi_0_Production_3");
    // A missing source is not an error here: the name is taken from the last component of the path
    // and a folder with the structure alone is made.
    EXPECT_EQ(entries(base / "Mpi_0_Production_3"), std::set<std::string>{"optimalStructure.cif"});
}

TEST_F(CrystalProductionReporterTest, SwitchesOffLeaveNothing) {
    // No switch is set, and both outputs are off by default.
    CrystalProductionReporter reporter = makeReporter();
    const OptimalCrystalStructure halite = loadStructure("NaCl-Halite");
    const fs::path trajectory = recordTrajectory(reporter, "Mpi_0_Production_1", "frames");
    reporter.reportInfeasibleCrystal(halite, std::string("Mpi_0_Production_1"));
    reporter.reportInfeasibleCrystal(halite, trajectory);
    reporter.reportExceptionalCrystal(halite, halite.getChemicalComposition(), std::string("Mpi_0_Production_1"));
    reporter.reportExceptionalCrystal(halite, halite.getChemicalComposition(), trajectory);
    // Neither branch is made, whether the report comes with a name or with a trajectory folder.
    EXPECT_TRUE(fs::is_empty(designed()));
    // A trajectory passed to a report that is switched off must not be moved.
    EXPECT_EQ(readFile(trajectory / "optimizationProcess.md"), "frames");
}

TEST(CrystalProductionReporterFolderName, LastComponentAfterOneTrailingSeparator) {
    EXPECT_EQ(CrystalProductionReporter::getFolderName("/work/Factory/Mpi_0/Mpi_0_Production_12"),
              "Mpi_0_Production_12");
    // std::filesystem::path::filename would return an empty name for a path that ends in a
    // separator, so the trailing one has to be dropped first.
    EXPECT_EQ(CrystalProductionReporter::getFolderName("/work/Factory/Mpi_0/Mpi_0_Production_12/"),
              "Mpi_0_Production_12");
    // A backslash at the end counts as a separator too, on every platform.
    EXPECT_EQ(CrystalProductionReporter::getFolderName("Mpi_0_Production_3\\"), "Mpi_0_Production_3");
}

// Eight workers, each with its own reporter and process folder, file the first crystals of one
// composition and space group at once: three structure types, each founded once and complete, and
// every trajectory filed exactly once although the names repeat from worker to worker.
TEST_F(CrystalProductionReporterTest, EightWorkersFileTheFirstCrystalsOfOneSpaceGroupAtOnce) {
    constexpr int workerCount = 8;
    constexpr int structuresPerWorker = 6;
    const std::vector<OptimalCrystalStructure> rutiles = {loadStructure("TiO2-Rutile", Bonds::oppositeCharges),
                                                          loadStructure("TiO2-Rutile", Bonds::allNeighbours),
                                                          loadStructure("TiO2-Rutile", Bonds::likeCharges)};
    // Made one after another on the main thread, before a worker starts, so the making of
    // production folders is not part of the race and the vector does not grow while threads use
    // it.
    std::vector<CrystalProductionReporter> reporters;
    for (int w = 0; w < workerCount; ++w) {
        reporters.push_back(makeReporter());
    }
    // A starting gate: each worker takes one off and spins until the count is 0, so the first
    // filings fall together and compete for the same type numbers.
    std::atomic<int> waiting{workerCount};
    std::vector<std::string> failures(workerCount);
    std::vector<std::thread> workers;
    for (int w = 0; w < workerCount; ++w) {
        // `w` is copied because the loop goes on changing it; the rest is taken by reference and
        // lives until after the joins.
        workers.emplace_back([&, w] {
            try {
                waiting.fetch_sub(1);
                while (waiting.load() > 0) {
                    std::this_thread::yield();
                }
                for (int s = 0; s < structuresPerWorker; ++s) {
                    // The names repeat from worker to worker, so folders with equal names meet in
                    // the shared type folders and must be kept apart by suffixes.
                    const std::string name = "Mpi_0_Production_" + std::to_string(s + 1);
                    const fs::path trajectory = recordTrajectory(
                        reporters[w], name, "worker " + std::to_string(w) + ", structure " + std::to_string(s));
                    // With (w + s) % 3, worker 0 starts with structure 0, worker 1 with 1 and
                    // worker 2 with 2, so all three types are founded in competition. Over its six
                    // structures each worker goes through the three types twice.
                    reporters[w].reportOptimalCrystal(rutiles[static_cast<std::size_t>(w + s) % rutiles.size()],
                                                      trajectory);
                }
            } catch (const System::ExceptionServices::IException& exception) {
                // An exception that leaves a thread function ends the whole process, so it is kept
                // as text and checked after the join. Each worker writes only its own slot, which
                // needs no lock.
                failures[w] = exception.toString();
            } catch (const std::exception& exception) {
                failures[w] = exception.what();
            }
        });
    }
    for (std::thread& worker : workers) {
        // All checks wait for this point, since before it the folders and the failure texts may
        // still change.
        worker.join();
    }
    for (int w = 0; w < workerCount; ++w) {
        EXPECT_EQ(failures[w], "") << "worker " << w;
        // An empty process folder means that each trajectory of this worker was moved out.
        EXPECT_TRUE(fs::is_empty(reporters[w].getRecorder().getProductionFolderPath())) << "worker " << w;
    }

    const fs::path classFolder = designed() / "Optima" / "O_Ti" / "O_4_Ti_2" / "SpaceGroup-136";
    // Exactly three folders: a type founded twice would appear as Type-4, and an abandoned working
    // folder would be listed as well.
    EXPECT_EQ(entries(classFolder), (std::set<std::string>{"Type-1", "Type-2", "Type-3"}));
    std::set<std::string> texts;
    // A multiset, so that a trajectory filed twice is counted twice and not hidden.
    std::multiset<std::string> trajectories;
    for (const std::string& type : entries(classFolder)) {
        const fs::path typeFolder = classFolder / type;
        const std::string text = readFile(typeFolder / "fingerprint.txt");
        texts.insert(text);
        EXPECT_TRUE(fs::is_regular_file(typeFolder / "conventionalStructure.cif")) << type;
        EXPECT_TRUE(fs::is_regular_file(typeFolder / "optimalStructure.cif")) << type;
        for (const std::string& entry : entries(typeFolder)) {
            // The directories inside a type folder are the trajectories; its other entries are the
            // text and the two CIF files.
            if (fs::is_directory(typeFolder / entry)) {
                const std::string frames = readFile(typeFolder / entry / "optimizationProcess.md");
                trajectories.insert(frames);
                // Filed with the structures of its own type.
                const int w = std::stoi(frames.substr(7));
                const int s = std::stoi(frames.substr(frames.find("structure ") + 10));
                EXPECT_EQ(text, fingerprintOf(rutiles[static_cast<std::size_t>(w + s) % rutiles.size()])) << frames;
            }
        }
    }
    // Compared as sets, because which of the three types gets which number depends on the race.
    EXPECT_EQ(texts,
              (std::set<std::string>{fingerprintOf(rutiles[0]), fingerprintOf(rutiles[1]), fingerprintOf(rutiles[2])}));
    // 8 workers with 6 structures each give 48 trajectories. The count rules out losses and the
    // next check rules out repeats.
    EXPECT_EQ(trajectories.size(), static_cast<std::size_t>(workerCount * structuresPerWorker));
    EXPECT_EQ(std::set<std::string>(trajectories.begin(), trajectories.end()).size(), trajectories.size());
}

}  // namespace

namespace {

// Runs the filing in a forked child where no file may grow beyond 100 bytes (a full disk); the child's exit
// status: 0 when the filing failed with an exception, as it must, 2 when it returned.
int fileOnAFullDisk(const std::function<void()>& filing) {
    // The limit applies to a whole process and could not be raised again without privilege, so it
    // is set in a child. The child also works on its own copy of the memory, and what the filing
    // changes in the reporter or the type index does not come back to the test.
    const pid_t child = ::fork();
    if (child == 0) {
        // Soft and hard limit in bytes. Folders can still be made, so the filing gets as far as
        // writing its first longer file.
        const rlimit limit{100, 100};
        // Writing past the limit sends SIGXFSZ, which by default kills the process. When it is
        // ignored, the write fails with an error that the filing can turn into an exception.
        // Status 127 marks a child that could not be prepared and so is not mistaken for an
        // outcome of the filing.
        if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(127);
        }
        // Every way out of the child ends in _exit, which runs no destructors and no exit
        // handlers. Otherwise the child would carry on as a second copy of the test program, on
        // the same scratch folder.
        try {
            filing();
        } catch (...) {
            ::_exit(0);
        }
        ::_exit(2);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gives -1, so a crash does not pass for the expected exception.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(CrystalProductionReporterTest, FailedWritesLeaveNoFileUnderItsFinalName) {
    // Both switches are on, since a report that is switched off would return without writing and
    // give status 2.
    CrystalProductionReporter reporter =
        makeReporter("Infeasible.Crystal.Data.Outputs ON\nExceptional.Crystal.Data.Outputs ON\n");
    const OptimalCrystalStructure halite = loadStructure("NaCl-Halite");
    const auto composition = halite.getChemicalComposition();
    // Recorded in the parent, where no limit applies, so the frames are complete before the
    // filings begin to fail.
    const fs::path trajectory = recordTrajectory(reporter, "Mpi_0_Production_1", "frames");
    EXPECT_EQ(fileOnAFullDisk([&] { reporter.reportInfeasibleCrystal(halite, std::string("Mpi_0_Production_2")); }), 0);
    EXPECT_EQ(fileOnAFullDisk(
                  [&] { reporter.reportExceptionalCrystal(halite, composition, std::string("Mpi_0_Production_3")); }),
              0);
    // The same failure with a trajectory: if the folder were moved before the structure is
    // written, it would now be missing from the factory.
    EXPECT_EQ(fileOnAFullDisk([&] { reporter.reportInfeasibleCrystal(halite, trajectory); }), 0);
    EXPECT_EQ(fileOnAFullDisk([&] { reporter.reportOptimalCrystal(halite); }), 0);
    // No structure folder, CIF file or type folder appears, and the trajectory stays in the factory whole.
    for (const auto& entry : fs::recursive_directory_iterator(designed())) {
        EXPECT_TRUE(entry.is_directory()) << entry.path();
        // rfind with position 0 can match only at the very start, so it tests for the prefix; npos
        // means that the name does not begin with it.
        EXPECT_EQ(entry.path().filename().string().rfind("Mpi_", 0), std::string::npos) << entry.path();
        EXPECT_EQ(entry.path().filename().string().rfind("Type-", 0), std::string::npos) << entry.path();
        // A working folder with a leading dot must be cleared away when its writing fails, not
        // only when it succeeds.
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
    EXPECT_EQ(readFile(trajectory / "optimizationProcess.md"), "frames");
}
