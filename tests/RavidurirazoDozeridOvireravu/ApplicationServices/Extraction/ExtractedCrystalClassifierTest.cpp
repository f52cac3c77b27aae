// Filing of accepted and rejected crystals into the extraction output tree.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Analysis/VoronoiCrystallographicAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Extraction/ExtractedCrystalClassifier.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/TypeName.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/FileNotFoundException.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace {

namespace fs = std::filesystem;
using RavidurirazoDozeridOvireravu::ApplicationServices::toNecessity;
using RavidurirazoDozeridOvireravu::ApplicationServices::Extraction::ExtractedCrystalClassifier;
using RavidurirazoDozeridOvireravu::ApplicationServices::Extraction::OptimalCrystalOutputCriterion;
using RavidurirazoDozeridOvireravu::StructureModel::OptimalCrystalStructure;
using RoviVuzarod::Crystallography::CrystallographicInformation;
using RoviVuzarod::Crystallography::IO::CifStreamReader;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::getTypeName;

// The build has to define the macro as the path of the test data. Paths handed to analyse are
// taken relative to this folder.
const fs::path dataFolder = TAVRIN_TEST_DATA_DIR;

// Reads without translating line ends, so that a copied CIF can be compared byte for byte. A
// missing file reads as empty text, so a check against known non-empty text also proves that the
// file exists.
std::string readText(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The parent folder must exist: otherwise the stream fails silently
// and nothing is written, which is why the tests create folders first.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// One CIF file with what the classifier needs to file it: the parsed data and the structure in its
// primitive and its conventional cell.
struct Crystal {
    fs::path cif;
    CrystallographicInformation information;
    OptimalCrystalStructure primitive;
    OptimalCrystalStructure conventional;
};

// Runs the same reading and analysis for each test crystal, with a fixed precision of 0.1, so that
// two crystals differ in their fingerprints by structure and not by settings. The analyzer is
// initialized before its first read.
Crystal analyse(const std::string& relativePath) {
    RavidurirazoDozeridOvireravu::Analysis::VoronoiCrystallographicAnalyzer analyzer;
    analyzer.initialize(System::IO::StreamReader("&CRYSTALLOGRAPHIC_ANALYSIS_PARAMETERS\nSpace.Group.Precision 0.1\n"));
    Crystal crystal;
    crystal.cif = dataFolder / relativePath;
    crystal.information = CifStreamReader::loadCifFile(crystal.cif);
    crystal.primitive = analyzer.readCifFile(crystal.information);
    crystal.conventional = analyzer.readConventionalCifFile(crystal.information);
    return crystal;
}

// Names of the subfolders, sorted.
std::set<std::string> folderNames(const fs::path& folder) {
    // Direct subfolders only; plain files are left out. The set makes comparisons independent of
    // the order in which the file system lists entries. A missing folder throws, so it cannot pass
    // for an empty one.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_directory()) {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

class ExtractedCrystalClassifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name separate test processes that run side by side.
        folder = fs::temp_directory_path() / ("tavrin-classifier-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "work");
        // The index of known types belongs to the class and outlives each classifier, so it is
        // cleared to make every test start from what lies on disk.
        ExtractedCrystalClassifier::clearStructureTypeIndex();
    }
    void TearDown() override { fs::remove_all(folder); }

    // The analysis text goes under the analysis heading and the settings text under the extraction
    // heading, after the work folder. Each must end with a line break, or the text that follows
    // would run on in the same line. With both left empty the classifier takes its defaults.
    ExtractedCrystalClassifier makeClassifier(const std::string& settings = std::string(),
                                              const std::string& analysis = std::string()) const {
        ExtractedCrystalClassifier classifier;
        classifier.initialize(System::IO::StreamReader(
            "&CRYSTALLOGRAPHIC_ANALYSIS_PARAMETERS\n" + analysis + "&CRYSTAL_EXTRACTION_COMPUTER_SETTINGS\n" +
            "Work.Folder.Path \"" + (folder / "work").string() + "\"\n" + settings));
        return classifier;
    }

    // Only composes the path. The folder itself is made when a classifier is initialized.
    fs::path root() const { return folder / "work" / "ExtractedCrystals"; }

    fs::path folder;
};

// The switch is matched word for word in three spellings of each state. Other mixtures of case, a
// trailing blank, the empty text and words such as "true" are refused, not read as off.
TEST(ExtractedCrystalClassifierSwitch, ToNecessityAcceptsSixWordsAndNamesTheReader) {
    for (const char* text : {"ON", "On", "on"}) {
        EXPECT_TRUE(toNecessity(ExtractedCrystalClassifier(), text)) << text;
    }
    for (const char* text : {"OFF", "Off", "off"}) {
        EXPECT_FALSE(toNecessity(ExtractedCrystalClassifier(), text)) << text;
    }
    for (const char* text : {"oN", "ON ", "", "1", "true"}) {
        try {
            toNecessity(ExtractedCrystalClassifier(), text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const ArgumentOutOfRangeException& exception) {
            // The first argument serves to name the class in the exception, so a bad setting is
            // reported under the class that read it, while the method stays "toNecessity".
            EXPECT_EQ(exception.getClassName(), getTypeName<ExtractedCrystalClassifier>());
            EXPECT_EQ(exception.getMethodName(), "toNecessity");
            EXPECT_EQ(exception.getMessage(), "Invalid argument description for necessity.");
        }
    }
}

TEST_F(ExtractedCrystalClassifierTest, InitializeReadsTheSettingsAndCreatesTheFolder) {
    const ExtractedCrystalClassifier defaults = makeClassifier();
    // The precision is held in converted units. By the factor in the check further down, 1e-10 /
    // 5.29177210903e-11 or about 1.8897, this default equals a setting of 0.7.
    EXPECT_DOUBLE_EQ(defaults.getSpaceGroupPrecision(), 1.3228082872380391);
    EXPECT_EQ(defaults.getOutputCriterion(), OptimalCrystalOutputCriterion::crystalStructureType);
    EXPECT_FALSE(defaults.isInfeasibleCrystalOutputEnabled());
    EXPECT_TRUE(fs::is_directory(root()));
    // The getter also checks that the folder exists, so it can be called only after initialize has
    // made it and while it stands.
    EXPECT_EQ(defaults.extractedCrystalsFolderPath(), root());

    const ExtractedCrystalClassifier read =
        makeClassifier("Output.Infeasible.Crystal.Data ON\nOutput.Criterion.for.Optimal.Crystals substructure_type\n",
                       "Space.Group.Precision 0.1\n");
    // The setting of 0.1 is stored as 0.1 * 1.8897, about 0.189. A reader that skipped the
    // conversion would return 0.1 and fail here.
    EXPECT_DOUBLE_EQ(read.getSpaceGroupPrecision(), 0.1 * 1e-10 / 5.29177210903e-11);
    EXPECT_EQ(read.getOutputCriterion(), OptimalCrystalOutputCriterion::substructureType);
    EXPECT_TRUE(read.isInfeasibleCrystalOutputEnabled());

    // Any other criterion word files by crystal structure type.
    for (const char* word : {"Crystal_structure_type", "SUBSTRUCTURE_TYPE", "anything"}) {
        EXPECT_EQ(
            makeClassifier(std::string("Output.Criterion.for.Optimal.Crystals ") + word + "\n").getOutputCriterion(),
            OptimalCrystalOutputCriterion::crystalStructureType)
            << word;
    }
}

TEST_F(ExtractedCrystalClassifierTest, InitializeFailures) {
    // Catches the common base of the exceptions, so what is checked is the class, method and
    // message, not the concrete type. An exception outside that family escapes and fails the test.
    const auto expectFailure = [](const auto& call, const std::string& method, const std::string& message) {
        try {
            call();
            ADD_FAILURE() << "no exception for " << message;
        } catch (const System::ExceptionServices::IException& exception) {
            EXPECT_EQ(exception.getClassName(), getTypeName<ExtractedCrystalClassifier>());
            EXPECT_EQ(exception.getMethodName(), method);
            EXPECT_EQ(exception.getMessage(), message);
        }
    };
    // Zero is refused at initialization, before a crystal is read, so the run does not start with
    // a setting under which every crystal would be rejected.
    expectFailure([&] { makeClassifier("", "Space.Group.Precision 0\n"); }, "initialize",
                  "Space.Group.Precision of 0 is refused: the precision must be more than 0, or every crystal would "
                  "fail.");
    // The error arises in the helper that initialize calls, so the method reported is toNecessity.
    expectFailure([&] { makeClassifier("Output.Infeasible.Crystal.Data yes\n"); }, "toNecessity",
                  "Invalid argument description for necessity.");
    expectFailure(
        [] {
            // The heading alone is not enough: the work folder has no default.
            ExtractedCrystalClassifier().initialize(
                System::IO::StreamReader("&CRYSTAL_EXTRACTION_COMPUTER_SETTINGS\n"));
        },
        "initialize", "Could not read Work.Folder.Path.");
    // A work folder that does not exist is an error and is not created. initialize makes just the
    // ExtractedCrystals folder inside an existing one.
    const std::string missing = (folder / "missing").string();
    expectFailure(
        [&] {
            ExtractedCrystalClassifier().initialize(System::IO::StreamReader(
                "&CRYSTAL_EXTRACTION_COMPUTER_SETTINGS\nWork.Folder.Path \"" + missing + "\"\n"));
        },
        "initialize", "Could not find the folder of Work.Folder.Path.");
}

// In a result tree shared as a sticky folder that every user may write, another user's link put at a name after the
// run's start is refused when the run comes to file there: at the folder it makes, and at a type folder it enters.
// Nothing is filed where the link leads.
TEST_F(ExtractedCrystalClassifierTest, AnotherUsersLinkPutInTheTreeDuringTheRunIsRefusedWhereItIsUsed) {
    // Giving a link to another owner needs root's rights, so without them the test is skipped and
    // not failed.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give entries to another user";
    }
    // Initialized while the tree holds no link, so the refusal has to come from a check made at
    // the time of filing.
    const ExtractedCrystalClassifier classifier = makeClassifier();
    const fs::path secret = folder / "private";
    fs::create_directories(secret / "SpaceGroup-225" / "Type-1");
    // The target holds a type whose text matches the one asked for later. Following a link would
    // therefore find it and return normally, and the missing exception would show it.
    writeText(secret / "SpaceGroup-225" / "Type-1" / "fingerprint.txt", "rock salt\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
    const fs::path classFolder = root() / "Optima" / "SpaceGroup-225";
    // Makes the parent folder writable by everyone with the sticky bit, then puts the link in it.
    // lchown changes the owner of the link itself, where chown would follow it and change the
    // target.
    const auto plantedAt = [&](const fs::path& shared, const fs::path& link, const fs::path& target) {
        fs::create_directories(shared);
        EXPECT_EQ(::chmod(shared.c_str(), 01777), 0);
        fs::create_directory_symlink(target, link);
        EXPECT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
        return link;
    };
    // getStructureIndex is called here directly, so the test holds the classifier's mutex itself.
    // The classify methods are called without it.
    const std::lock_guard<std::mutex> lock(
        RavidurirazoDozeridOvireravu::ApplicationServices::Extraction::extractedCrystalClassifierMutex);
    // Case 0 puts the link where the Optima folder would be made. Case 1 makes Optima and the
    // class folder for real and puts the link at the type folder inside.
    const auto plant = [&](int which) {
        return which == 0 ? plantedAt(root(), root() / "Optima", secret)
                          : plantedAt(classFolder, classFolder / "Type-1", secret / "SpaceGroup-225" / "Type-1");
    };
    for (int which = 0; which < 2; ++which) {
        const fs::path link = plant(which);
        try {
            classifier.getStructureIndex(classFolder, "rock salt\n");
            ADD_FAILURE() << "filed through " << link;
        } catch (const System::IO::IOException& error) {
            // The message must open with the path of the link itself and not with the place it
            // leads to.
            EXPECT_TRUE(error.getMessage().starts_with("The entry \"" + link.generic_string() +
                                                       "\" (a symbolic link) belongs to another user"))
                << error.getMessage();
        }
        // Removes the link and leaves its target alone. It has to go before the next round: while
        // Optima is still a link, creating the class folder would lead into the private folder.
        fs::remove(link);
    }
    // No Type-2 or other folder may have appeared behind the links in either round.
    EXPECT_EQ(folderNames(secret / "SpaceGroup-225"), std::set<std::string>{"Type-1"});
}

TEST_F(ExtractedCrystalClassifierTest, StructureTypeRuleExtendsTheTreeAndTrustsTheFiles) {
    const ExtractedCrystalClassifier classifier = makeClassifier();
    const fs::path classFolder = root() / "Optima" / "SpaceGroup-225";
    // A type of an earlier run, and entries that are no type folders.
    fs::create_directories(classFolder / "Type-1");
    writeText(classFolder / "Type-1" / "fingerprint.txt", "rock salt\n");
    // A folder whose name does not fit the type pattern needs no fingerprint file and is no error,
    // in contrast to Type-9 further down.
    fs::create_directories(classFolder / "notes");
    writeText(classFolder / "Type-7.txt", "a file, not a folder\n");

    // Held for the whole test, since each getStructureIndex call below expects its caller to have
    // the lock.
    const std::lock_guard<std::mutex> lock(
        RavidurirazoDozeridOvireravu::ApplicationServices::Extraction::extractedCrystalClassifierMutex);
    // The index was cleared in SetUp, so this type can be known only from the fingerprint file on
    // disk.
    auto index = classifier.getStructureIndex(classFolder, "rock salt\n");
    EXPECT_FALSE(index.isNewStructureType);
    EXPECT_EQ(index.structureTypeFolderPath, classFolder / "Type-1");

    // No stored text matches, so the next number after Type-1 is taken and the fingerprint is
    // written with the folder. Asking again with the same text finds it and makes no Type-3.
    index = classifier.getStructureIndex(classFolder, "fluorite\n");
    EXPECT_TRUE(index.isNewStructureType);
    EXPECT_EQ(index.structureTypeFolderPath, classFolder / "Type-2");
    EXPECT_EQ(readText(classFolder / "Type-2" / "fingerprint.txt"), "fluorite\n");
    EXPECT_FALSE(classifier.getStructureIndex(classFolder, "fluorite\n").isNewStructureType);

    // A type that another process filed while this run goes on is found and not duplicated.
    fs::create_directories(classFolder / "Type-3");
    writeText(classFolder / "Type-3" / "fingerprint.txt", "perovskite\n");
    index = classifier.getStructureIndex(classFolder, "perovskite\n");
    EXPECT_FALSE(index.isNewStructureType);
    EXPECT_EQ(index.structureTypeFolderPath, classFolder / "Type-3");

    // A number taken by something other than a type folder is passed over.
    writeText(classFolder / "Type-4", "in the way\n");
    index = classifier.getStructureIndex(classFolder, "spinel\n");
    EXPECT_TRUE(index.isNewStructureType);
    EXPECT_EQ(index.structureTypeFolderPath, classFolder / "Type-5");

    // An empty text always founds a new type; the prefix overload names its folders by the prefix.
    EXPECT_EQ(classifier.getStructureIndex(classFolder, "").structureTypeFolderPath, classFolder / "Type-6");
    EXPECT_EQ(classifier.getStructureIndex(classFolder, "").structureTypeFolderPath, classFolder / "Type-7");
    // Numbering is separate for each parent folder and prefix, so it begins at 1 here although
    // Type-7 exists one level up.
    EXPECT_EQ(
        classifier.getStructureIndex(classFolder / "Type-1", "x\n", "CrystalStructureType").structureTypeFolderPath,
        classFolder / "Type-1" / "CrystalStructureType-1");

    // A type folder without its fingerprint file is reported, not passed over.
    fs::create_directories(classFolder / "Type-9");
    try {
        classifier.getStructureIndex(classFolder, "garnet\n");
        ADD_FAILURE() << "no exception";
    } catch (const System::IO::FileNotFoundException& exception) {
        EXPECT_EQ(exception.getClassName(), getTypeName<ExtractedCrystalClassifier>());
        EXPECT_EQ(exception.getMethodName(), "getStructureIndex");
        EXPECT_EQ(exception.getMessage(), "Could not find fingerprint file in \"" +
                                              (classFolder / "Type-9").generic_string() +
                                              "\": a type folder holds the text of its type in \"fingerprint.txt\".");
    }
    // No temporary folder is left behind.
    for (const std::string& name : folderNames(classFolder)) {
        EXPECT_NE(name.front(), '.') << name;
    }
}

TEST_F(ExtractedCrystalClassifierTest, IsotypesShareATypeAndEachCompositionIsFiledOnce) {
    const ExtractedCrystalClassifier classifier = makeClassifier();
    const Crystal halite = analyse("cif/libavogadro-data_NaCl-Halite.cif");
    const Crystal periclase = analyse("structure-types/MgO-periclase.cif");
    const Crystal rutile = analyse("cif/libavogadro-data_TiO2-Rutile.cif");
    const Crystal sellaite = analyse("structure-types/MgF2-sellaite.cif");
    // Halite is filed twice: five calls, but four compositions. The repeat must add neither a
    // folder nor a count.
    for (const Crystal* crystal : {&halite, &periclase, &rutile, &sellaite, &halite}) {
        classifier.classifyOptimalCrystal(crystal->cif, crystal->primitive, crystal->conventional);
    }

    const fs::path optima = root() / "Optima";
    // Space group 136 comes from rutile and sellaite, 225 from halite and periclase. Within each
    // group the two crystals share one anonymous fingerprint and so one type.
    EXPECT_EQ(folderNames(optima), (std::set<std::string>{"SpaceGroup-136", "SpaceGroup-225"}));
    EXPECT_EQ(folderNames(optima / "SpaceGroup-225"), std::set<std::string>{"Type-1"});
    EXPECT_EQ(folderNames(optima / "SpaceGroup-225" / "Type-1"), (std::set<std::string>{"Na_1_Cl_1", "O_1_Mg_1"}));
    EXPECT_EQ(folderNames(optima / "SpaceGroup-136" / "Type-1"), (std::set<std::string>{"F_2_Mg_1", "O_2_Ti_1"}));

    const fs::path material = optima / "SpaceGroup-225" / "Type-1" / "Na_1_Cl_1";
    // The type keeps the anonymous fingerprint, which its isotypes have in common, and the
    // material folder keeps the detailed one. Halite was filed first, but periclase's text would
    // be the same.
    EXPECT_EQ(readText(optima / "SpaceGroup-225" / "Type-1" / "fingerprint.txt"),
              halite.primitive.getAnonymousFingerprint());
    EXPECT_EQ(readText(material / "detailedFingerprint.txt"), halite.primitive.getDetailedFingerprint());
    // The source CIF is copied unchanged under its own name, beside the files the classifier
    // writes.
    EXPECT_EQ(readText(material / halite.cif.filename()), readText(halite.cif));
    // The conventional cell reads back as rock salt: 8 atoms in Fm-3m.
    const CrystallographicInformation conventional =
        CifStreamReader::loadCifFile(material / "conventionalStructure.cif");
    EXPECT_EQ(conventional.getSpaceGroupNumber().getValue(), 225);
    EXPECT_EQ(conventional.getChemicalComposition().getNumberOfAtoms(), 8);

    // One type in each of the two space groups makes 2, and two materials in each type make 4.
    EXPECT_EQ(classifier.countCrystalStructureTypes(), 2u);
    EXPECT_EQ(classifier.countOptimalCrystals(), 4u);
    // Only the type folders and material folders are in the tree: nothing under construction is left.
    EXPECT_EQ(folderNames(root()), std::set<std::string>{"Optima"});
}

TEST_F(ExtractedCrystalClassifierTest, WorkersFilingAtOnceMakeOneFolderPerTypeAndMaterial) {
    const ExtractedCrystalClassifier classifier = makeClassifier();
    const std::vector<Crystal> crystals{analyse("cif/libavogadro-data_NaCl-Halite.cif"),
                                        analyse("structure-types/MgO-periclase.cif"),
                                        analyse("cif/libavogadro-data_TiO2-Rutile.cif")};
    // Eight threads share one classifier and make 8 * 6 = 48 calls for three crystals. The
    // classifier does its own locking here, as no mutex is taken by the test.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value, because the loop changes it while the threads
        // run. The rest is captured by reference and outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            for (int k = 0; k < 6; ++k) {
                // The offset t makes neighbouring threads start with different crystals: thread 0
                // files 0, 1, 2, 0, 1, 2 and thread 1 files 1, 2, 0, 1, 2, 0. Each crystal is thus
                // filed twice by each thread, 16 times in all.
                const Crystal& crystal = crystals[static_cast<std::size_t>(t + k) % crystals.size()];
                classifier.classifyOptimalCrystal(crystal.cif, crystal.primitive, crystal.conventional);
            }
        });
    }
    // The tree is examined only after all threads have ended, so the counts are final.
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Halite and periclase compete to found the same type. If the search and the creation were not
    // one locked step, a Type-2 with the same fingerprint could appear.
    EXPECT_EQ(folderNames(root() / "Optima" / "SpaceGroup-225"), std::set<std::string>{"Type-1"});
    EXPECT_EQ(folderNames(root() / "Optima" / "SpaceGroup-136"), std::set<std::string>{"Type-1"});
    EXPECT_EQ(classifier.countCrystalStructureTypes(), 2u);
    EXPECT_EQ(classifier.countOptimalCrystals(), 3u);
    EXPECT_EQ(folderNames(root()), std::set<std::string>{"Optima"});
}

TEST_F(ExtractedCrystalClassifierTest, SubstructureCriterionFilesBySubstructureThenCrystalType) {
    const ExtractedCrystalClassifier classifier = makeClassifier();
    const Crystal halite = analyse("cif/libavogadro-data_NaCl-Halite.cif");
    const Crystal periclase = analyse("structure-types/MgO-periclase.cif");
    // The cation sublattices of both are face-centred cubic; the classifier files by the text it is given.
    for (const Crystal* crystal : {&halite, &periclase}) {
        // The last argument decides the outer type. Both crystals are given the same one, so the
        // second must land in the folder the first one made.
        classifier.classifyOptimalSubstructure(crystal->cif, crystal->primitive, crystal->conventional,
                                               halite.conventional);
    }
    // This criterion adds a level to the tree: space group of the substructure, substructure type,
    // crystal structure type, then material.
    const fs::path typeFolder = root() / "Optima" / "Substructure-spaceGroup-225" / "Type-1";
    EXPECT_EQ(readText(typeFolder / "fingerprint.txt"), halite.conventional.getAnonymousFingerprint());
    // The substructure is written without its symmetry.
    EXPECT_EQ(CifStreamReader::loadCifFile(typeFolder / "substructure.cif").getSpaceGroupNumber().getValue(), 1);
    EXPECT_EQ(folderNames(typeFolder), std::set<std::string>{"CrystalStructureType-1"});
    // Below the shared substructure the crystals are sorted again by their own fingerprint, and as
    // isotypes they share the inner type too.
    EXPECT_EQ(folderNames(typeFolder / "CrystalStructureType-1"), (std::set<std::string>{"Na_1_Cl_1", "O_1_Mg_1"}));
    // Types are the substructure types; materials one level deeper are not counted.
    EXPECT_EQ(classifier.countCrystalStructureTypes(), 1u);
    EXPECT_EQ(classifier.countOptimalCrystals(), 0u);
}

// A material that cannot be written (here its source CIF is gone) leaves no type folder behind that would hold
// nothing but its fingerprint: a new type appears with its first material or not at all.
TEST_F(ExtractedCrystalClassifierTest, FailedMaterialWriteLeavesNoTypeFolderWithoutAMember) {
    const ExtractedCrystalClassifier classifier = makeClassifier();
    const Crystal halite = analyse("cif/libavogadro-data_NaCl-Halite.cif");
    const Crystal periclase = analyse("structure-types/MgO-periclase.cif");
    // Never created. The structures passed along are valid, so it is the copying of the source
    // that makes each call fail.
    const fs::path gone = folder / "gone.cif";
    EXPECT_ANY_THROW(classifier.classifyOptimalCrystal(gone, halite.primitive, halite.conventional));
    EXPECT_ANY_THROW(
        classifier.classifyOptimalSubstructure(gone, halite.primitive, halite.conventional, halite.conventional));
    for (const char* classFolder : {"SpaceGroup-225", "Substructure-spaceGroup-225"}) {
        // Equal to the end iterator means that the folder has no entries, hidden ones included.
        // The iterator throws on a missing folder, so the class folder itself is expected to
        // remain.
        EXPECT_EQ(fs::directory_iterator(root() / "Optima" / classFolder), fs::directory_iterator()) << classFolder;
    }

    // Into a type that stands, a failing material adds nothing.
    classifier.classifyOptimalCrystal(halite.cif, halite.primitive, halite.conventional);
    // Periclase belongs to halite's type, so the failure happens inside a folder that already has
    // a member. That type has to survive, without an O_1_Mg_1 beside Na_1_Cl_1.
    EXPECT_ANY_THROW(classifier.classifyOptimalCrystal(gone, periclase.primitive, periclase.conventional));
    const fs::path type = root() / "Optima" / "SpaceGroup-225" / "Type-1";
    EXPECT_EQ(folderNames(root() / "Optima" / "SpaceGroup-225"), std::set<std::string>{"Type-1"});
    EXPECT_EQ(folderNames(type), std::set<std::string>{"Na_1_Cl_1"});
    EXPECT_EQ(classifier.countOptimalCrystals(), 1u);
}

TEST_F(ExtractedCrystalClassifierTest, RejectedFilesAreCopiedOnlyWhenSwitchedOn) {
    const fs::path cif = dataFolder / "cif" / "libavogadro-data_CaCO3-Calcite.cif";
    const CrystallographicInformation information = CifStreamReader::loadCifFile(cif);

    // The switch is off by default, so the call returns quietly and leaves the output folder
    // empty.
    makeClassifier().recordInfeasibleCrystal(cif, information);
    EXPECT_EQ(folderNames(root()), std::set<std::string>{});

    const ExtractedCrystalClassifier classifier = makeClassifier("Output.Infeasible.Crystal.Data On\n");
    classifier.recordInfeasibleCrystal(cif, information);
    // A rejected crystal is filed by its elements and then by its composition, directly under the
    // output folder and outside Optima, so it does not enter the counts of types and materials.
    const fs::path copy = root() / "C_O_Ca" / "C_1_O_3_Ca_1" / cif.filename();
    EXPECT_EQ(readText(copy), readText(cif));
    // An earlier copy of the same name stays as it is.
    writeText(copy, "kept\n");
    classifier.recordInfeasibleCrystal(cif, information);
    EXPECT_EQ(readText(copy), "kept\n");
}

TEST_F(ExtractedCrystalClassifierTest, CountsTakeOnlyCompleteListedFolders) {
    const ExtractedCrystalClassifier classifier = makeClassifier();
    // Nothing has been filed yet, so Optima does not exist. Counting then gives 0 and does not
    // throw.
    EXPECT_EQ(classifier.countCrystalStructureTypes(), 0u);
    const fs::path classFolder = root() / "Optima" / "SpaceGroup-1";
    // "Type 3" and ".Type-4.incomplete" have all their files and drop out by name alone, through
    // the blank and the leading dot. That keeps a folder still under construction out of the
    // counts.
    for (const char* type : {"Type-1", "Type-2", "no fingerprint", "Type 3", ".Type-4.incomplete"}) {
        fs::create_directories(classFolder / type / "A_1");
        writeText(classFolder / type / "A_1" / "detailedFingerprint.txt", "x\n");
        if (std::string(type) != "no fingerprint") {
            writeText(classFolder / type / "fingerprint.txt", "x\n");
        }
    }
    // A material counts once its detailed fingerprint is there, so B_1 adds nothing. The two are
    // A_1 in Type-1 and A_1 in Type-2: equal names in different types count separately.
    fs::create_directories(classFolder / "Type-2" / "B_1");  // no detailed fingerprint
    EXPECT_EQ(classifier.countCrystalStructureTypes(), 2u);
    EXPECT_EQ(classifier.countOptimalCrystals(), 2u);

    // The existence check is made at each call and not remembered from initialize, so a tree
    // removed during the run is noticed.
    fs::remove_all(root());
    try {
        classifier.extractedCrystalsFolderPath();
        ADD_FAILURE() << "no exception";
    } catch (const System::IO::DirectoryNotFoundException& exception) {
        EXPECT_EQ(exception.getMessage(), "Could not find the directory of \"" + root().generic_string() + "\".");
    }
}

}  // namespace
