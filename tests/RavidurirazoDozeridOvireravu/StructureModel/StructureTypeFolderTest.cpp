// Tests of the structure-type folders: look-up by stored fingerprint, numbering and complete new folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>
#include <vector>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "RavidurirazoDozeridOvireravu/StructureModel/StructureTypeFolder.hpp"
#include "System/ExceptionServices/TypeName.hpp"
#include "System/IO/FileNotFoundException.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace {

namespace fs = std::filesystem;
using RavidurirazoDozeridOvireravu::StructureModel::StructureIndex;
using RavidurirazoDozeridOvireravu::StructureModel::StructureTypeFolder;

// Stands for a service's filing class, whose name the failures carry.
class SampleFiler {
public:
    // The virtual destructor makes the class polymorphic, so typeid(*this) gives the type of the
    // actual object, also for a derived class.
    virtual ~SampleFiler() = default;
    // Creates the type folder when none holds the text, whereas find leaves the tree as it is.
    StructureIndex file(const fs::path& folder, const std::string& text, const std::string& prefix = "Type") const {
        return StructureTypeFolder::getStructureIndex(typeid(*this), folder, text, prefix);
    }
    StructureIndex find(const fs::path& folder, const std::string& text) const {
        return StructureTypeFolder::findStructureIndex(typeid(*this), folder, text);
    }
};

// Rock salt and fluorite share the space group and differ in a single digit, so a comparison of
// less than the whole text would mix them up. The empty line at the end belongs to the text as
// well.
const std::string rockSalt = "Space.Group.Number\t225\n\n&environment_0\n\tSite.Multiplicity\t\t4\n\n";
const std::string fluorite = "Space.Group.Number\t225\n\n&environment_0\n\tSite.Multiplicity\t\t8\n\n";
const std::string perovskite = "Space.Group.Number\t221\n\n&environment_0\n\tSite.Multiplicity\t\t3\n\n";

class StructureTypeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id keep tests that run at the same time in separate processes out
        // of each other's trees.
        root = fs::temp_directory_path() /
               (std::string("tavrin-type-folder-") + info->name() + "-" + std::to_string(::getpid()));
        // Process ids are reused, so a tree left by an aborted run could otherwise be taken for
        // this test's own.
        fs::remove_all(root);
        fs::create_directories(root);
        // Only the path is set. Tests that file without creating this folder first rely on the
        // filing to create it and its parent.
        spaceGroup = root / "Optima" / "SpaceGroup-225";
    }
    void TearDown() override { fs::remove_all(root); }

    static std::string readText(const fs::path& path) {
        // Binary mode keeps the line ends as they are stored, so comparisons cover the exact
        // bytes.
        std::ifstream stream(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    static void writeText(const fs::path& path, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the caller goes on.
        std::ofstream(path, std::ios::binary) << text;
    }
    // Hidden names are listed too, so comparing the whole set also reveals a staging folder left
    // behind.
    std::set<std::string> entries(const fs::path& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }

    // Two forked processes of eight threads each file the texts into the folder; checks the tree.
    void fileFromTwoProcesses(const fs::path& spaceGroup, const std::vector<std::string>& texts);

    fs::path root;
    // fileFromTwoProcesses has a parameter of the same name, which hides this field there.
    fs::path spaceGroup;
    SampleFiler filer;
};

TEST_F(StructureTypeFolderTest, FilesNewTypesAndFindsKnownOnes) {
    const StructureIndex first = filer.file(spaceGroup, rockSalt);
    EXPECT_TRUE(first.isNewStructureType);
    EXPECT_EQ(first.structureTypeFolderPath, spaceGroup / "Type-1");
    EXPECT_EQ(readText(spaceGroup / "Type-1" / "fingerprint.txt"), rockSalt);

    const StructureIndex again = filer.file(spaceGroup, rockSalt);
    EXPECT_FALSE(again.isNewStructureType);
    EXPECT_EQ(again.structureTypeFolderPath, spaceGroup / "Type-1");

    EXPECT_EQ(filer.file(spaceGroup, fluorite).structureTypeFolderPath, spaceGroup / "Type-2");
    EXPECT_EQ(filer.file(spaceGroup, perovskite).structureTypeFolderPath, spaceGroup / "Type-3");
    // Asked for again when Type-3 already exists, so the search has to look beyond the newest
    // folder.
    const StructureIndex known = filer.file(spaceGroup, fluorite);
    EXPECT_FALSE(known.isNewStructureType);
    EXPECT_EQ(known.structureTypeFolderPath, spaceGroup / "Type-2");
    // The exact set shows that neither the repeated filings nor any staging left further folders.
    EXPECT_EQ(entries(spaceGroup), (std::set<std::string>{"Type-1", "Type-2", "Type-3"}));
    EXPECT_EQ(entries(spaceGroup / "Type-3"), (std::set<std::string>{"fingerprint.txt"}));
}

TEST_F(StructureTypeFolderTest, TreeOfAnEarlierRunIsExtended) {
    // Written by hand: CR LF line ends read like LF; a text without its final empty line is another text.
    fs::create_directories(spaceGroup / "Type-1");
    fs::create_directories(spaceGroup / "Type-2");
    std::string crlf;
    for (char c : fluorite) crlf += (c == '\n') ? std::string("\r\n") : std::string(1, c);
    // Drops one of the two final line feeds and nothing else, which is enough to make it a
    // different type from rockSalt.
    writeText(spaceGroup / "Type-1" / "fingerprint.txt", rockSalt.substr(0, rockSalt.size() - 1));
    writeText(spaceGroup / "Type-2" / "fingerprint.txt", crlf);

    const StructureIndex fluoriteIndex = filer.file(spaceGroup, fluorite);
    EXPECT_FALSE(fluoriteIndex.isNewStructureType);
    EXPECT_EQ(fluoriteIndex.structureTypeFolderPath, spaceGroup / "Type-2");

    const StructureIndex rockSaltIndex = filer.file(spaceGroup, rockSalt);
    // Type-1 does not match because of the missing line end, so a new type is founded above the
    // highest number, 2.
    EXPECT_TRUE(rockSaltIndex.isNewStructureType);
    EXPECT_EQ(rockSaltIndex.structureTypeFolderPath, spaceGroup / "Type-3");
}

TEST_F(StructureTypeFolderTest, NumbersFollowTheHighestTypeWhateverElseTheFolderHolds) {
    // Type-2 was deleted by hand, other entries were added by hand, and a run of an earlier version left a
    // half-built folder of a fixed name, which no staging of this one ever uses.
    for (const char* name : {"Type-1", "Type-3", "notes", "Type-x", "Type-05", "Type-", "CrystalStructureType-9"}) {
        fs::create_directories(spaceGroup / name);
    }
    // Only Type-1 and Type-3 get a fingerprint. The other folders have names that yield no type
    // number, so their lack of one does not make the search fail as it would for a real type
    // folder.
    writeText(spaceGroup / "Type-1" / "fingerprint.txt", rockSalt);
    writeText(spaceGroup / "Type-3" / "fingerprint.txt", fluorite);
    // Holds the very text filed below, but outside a type folder, so it must not count as a match.
    writeText(spaceGroup / "readme.txt", perovskite);
    fs::create_directories(spaceGroup / ".Type-4.incomplete");
    writeText(spaceGroup / ".Type-4.incomplete" / "fingerprint.txt", "stale");

    const StructureIndex index = filer.file(spaceGroup, perovskite);
    EXPECT_TRUE(index.isNewStructureType);
    // One above the highest number, 3; the gap at 2 is not filled.
    EXPECT_EQ(index.structureTypeFolderPath, spaceGroup / "Type-4");
    EXPECT_EQ(readText(spaceGroup / "Type-4" / "fingerprint.txt"), perovskite);
    EXPECT_EQ(readText(spaceGroup / ".Type-4.incomplete" / "fingerprint.txt"), "stale");
    EXPECT_EQ(filer.file(spaceGroup, fluorite).structureTypeFolderPath, spaceGroup / "Type-3");
    EXPECT_EQ(filer.file(spaceGroup, "another").structureTypeFolderPath, spaceGroup / "Type-5");
}

TEST_F(StructureTypeFolderTest, TypeFolderWithoutFingerprintFails) {
    fs::create_directories(spaceGroup / "Type-1");
    try {
        filer.file(spaceGroup, rockSalt);
        // Reached only when the filing returns normally; without it the checks in the handler
        // would be skipped unnoticed.
        FAIL() << "no exception";
    } catch (const System::IO::FileNotFoundException& exception) {
        // The class name is that of the caller, passed in as a type, while the method name is that
        // of the StructureTypeFolder function.
        EXPECT_EQ(exception.getClassName(), System::ExceptionServices::getTypeName<SampleFiler>());
        EXPECT_EQ(exception.getMethodName(), "getStructureIndex");
        // The message says which folder and why.
        EXPECT_EQ(exception.getMessage(), "Could not find fingerprint file in \"" +
                                              (spaceGroup / "Type-1").generic_string() +
                                              "\": a type folder holds the text of its type in \"fingerprint.txt\".");
    }
    // The failed filing must not have founded Type-2 for the text it could not compare with every
    // type.
    EXPECT_EQ(entries(spaceGroup), (std::set<std::string>{"Type-1"}));
}

TEST_F(StructureTypeFolderTest, PrefixNamesItsOwnFoldersOnly) {
    const fs::path typeFolder = spaceGroup / "Type-1";
    fs::create_directories(typeFolder);
    writeText(typeFolder / "fingerprint.txt", rockSalt);
    // Folders of other names in the same folder (a composition folder, a plain type folder) are no
    // crystal-structure-type folders.
    fs::create_directories(typeFolder / "Na_1_Cl_1");
    fs::create_directories(typeFolder / "Type-7");

    // Type-7 has no fingerprint and would make a search under the prefix "Type" fail. Under this
    // prefix it is passed over and does not count for the numbering, which starts at 1.
    const StructureIndex first = filer.file(typeFolder, rockSalt, "CrystalStructureType");
    EXPECT_TRUE(first.isNewStructureType);
    EXPECT_EQ(first.structureTypeFolderPath, typeFolder / "CrystalStructureType-1");
    EXPECT_FALSE(filer.file(typeFolder, rockSalt, "CrystalStructureType").isNewStructureType);
    EXPECT_EQ(filer.file(typeFolder, fluorite, "CrystalStructureType").structureTypeFolderPath,
              typeFolder / "CrystalStructureType-2");
}

TEST_F(StructureTypeFolderTest, EmptyTextAlwaysFoundsATypeUnlessOnlyLookedUp) {
    EXPECT_EQ(filer.file(spaceGroup, "").structureTypeFolderPath, spaceGroup / "Type-1");
    EXPECT_EQ(readText(spaceGroup / "Type-1" / "fingerprint.txt"), "");
    // Filing does not match an empty text with a stored empty one, so the second call founds
    // Type-2 although Type-1 holds the same text.
    EXPECT_EQ(filer.file(spaceGroup, "").structureTypeFolderPath, spaceGroup / "Type-2");

    // The plain look-up does compare empty texts, and of the two folders that match it returns the
    // one with the lower number.
    const StructureIndex found = filer.find(spaceGroup, "");
    EXPECT_FALSE(found.isNewStructureType);
    EXPECT_EQ(found.structureTypeFolderPath, spaceGroup / "Type-1");
}

TEST_F(StructureTypeFolderTest, LookUpCreatesNothing) {
    fs::create_directories(spaceGroup);
    fs::create_directories(spaceGroup / "Type-2");
    writeText(spaceGroup / "Type-2" / "fingerprint.txt", rockSalt);
    const StructureIndex index = filer.find(spaceGroup, fluorite);
    // For an unknown text the look-up reports a new type and the path it would get, one above the
    // highest number, without making that folder. A caller must not expect the path to exist.
    EXPECT_TRUE(index.isNewStructureType);
    EXPECT_EQ(index.structureTypeFolderPath, spaceGroup / "Type-3");
    EXPECT_EQ(entries(spaceGroup), (std::set<std::string>{"Type-2"}));
    EXPECT_EQ(filer.find(spaceGroup, rockSalt).structureTypeFolderPath, spaceGroup / "Type-2");
}

TEST_F(StructureTypeFolderTest, NewFolderAppearsCompleteOrNotAtAll) {
    fs::create_directories(spaceGroup);
    const fs::path typeFolder = spaceGroup / "Type-1";
    // The callback gets the folder while it still has another name. rfind with position 0 returns
    // 0 only for a name that starts with "Type-", so the check inside makes sure that nobody
    // searching for types can meet the half-filled folder.
    StructureTypeFolder::createStructureTypeFolder(typeFolder, rockSalt, [](const fs::path& folder) {
        // Written before the folder has its final name.
        EXPECT_NE(folder.filename().string().rfind("Type-", 0), 0u);
        writeText(folder / "conventionalStructure.cif", "cell");
    });
    // The file written by the callback and the fingerprint appear together under the final name.
    EXPECT_EQ(entries(typeFolder), (std::set<std::string>{"conventionalStructure.cif", "fingerprint.txt"}));
    EXPECT_EQ(readText(typeFolder / "fingerprint.txt"), rockSalt);

    // A failure while the folder is being built leaves nothing behind.
    EXPECT_THROW(StructureTypeFolder::createStructureTypeFolder(
                     spaceGroup / "Type-2", fluorite,
                     [](const fs::path&) { throw System::IO::IOException("writer", "disk full"); }),
                 System::IO::IOException);
    // An existing type folder is never replaced.
    EXPECT_THROW(StructureTypeFolder::createStructureTypeFolder(typeFolder, fluorite), System::IO::IOException);
    // After both failures there is no Type-2 and no staging folder, and the refused replacement
    // has left the old fingerprint in place.
    EXPECT_EQ(entries(spaceGroup), (std::set<std::string>{"Type-1"}));
    EXPECT_EQ(readText(typeFolder / "fingerprint.txt"), rockSalt);
}

// The index remembers what it has read; what others do in the folder meanwhile is learned from the files.
TEST_F(StructureTypeFolderTest, IndexLearnsTheFolderAndKeepsTheRuleOfTheFiles) {
    using RavidurirazoDozeridOvireravu::StructureModel::StructureTypeIndex;
    // The same index serves the whole test, so each step starts from what the earlier calls made
    // it remember.
    StructureTypeIndex index;
    fs::create_directories(spaceGroup);
    const StructureIndex first = index.getStructureIndex(typeid(filer), spaceGroup, rockSalt);
    EXPECT_EQ(first.structureTypeFolderPath, spaceGroup / "Type-1");
    EXPECT_FALSE(index.findStructureIndex(typeid(filer), spaceGroup, rockSalt).isNewStructureType);

    // Another process files fluorite as Type-2 and takes Type-3 with a folder still lacking its file.
    fs::create_directories(spaceGroup / "Type-2");
    writeText(spaceGroup / "Type-2" / "fingerprint.txt", fluorite);
    fs::create_directories(spaceGroup / "Type-3");
    // Fluorite is found in Type-2, so the unfinished Type-3 does not matter to this call; only a
    // text without a match gets as far as that folder.
    const StructureIndex known = index.getStructureIndex(typeid(filer), spaceGroup, fluorite);
    EXPECT_FALSE(known.isNewStructureType);
    EXPECT_EQ(known.structureTypeFolderPath, spaceGroup / "Type-2");
    // A text that none holds reaches the folder without its file.
    EXPECT_THROW(index.getStructureIndex(typeid(filer), spaceGroup, perovskite), System::IO::FileNotFoundException);
    writeText(spaceGroup / "Type-3" / "fingerprint.txt", perovskite);
    // A second file named fingerprint_txt beside fingerprint.txt makes the look-up fail with
    // InvalidFileException. Once it is removed, the same index reads the folder, so the failure
    // was not remembered.
    writeText(spaceGroup / "Type-3" / "fingerprint_txt", perovskite);
    EXPECT_THROW(index.findStructureIndex(typeid(filer), spaceGroup, "another"), System::IO::InvalidFileException);
    fs::remove(spaceGroup / "Type-3" / "fingerprint_txt");
    EXPECT_EQ(index.getStructureIndex(typeid(filer), spaceGroup, perovskite).structureTypeFolderPath,
              spaceGroup / "Type-3");

    // A removed type is forgotten; its number stays taken for this run.
    fs::remove_all(spaceGroup / "Type-1");
    const StructureIndex again = index.getStructureIndex(typeid(filer), spaceGroup, rockSalt);
    EXPECT_TRUE(again.isNewStructureType);
    EXPECT_EQ(again.structureTypeFolderPath, spaceGroup / "Type-4");
}

TEST(StructureTypeFolderName, ReadsTypeNumbers) {
    struct Case {
        const char* name;
        const char* prefix;
        std::uint64_t number;
    };
    // Zero means "no type folder", so usable numbers start at 1. The prefix must match as a whole
    // and in case, and only digits may follow the hyphen. A leading zero is refused; otherwise
    // Type-07 and Type-7 would share a number. Twenty nines exceed the range of std::uint64_t and
    // give 0, while nineteen still fit.
    const Case cases[] = {
        {"Type-1", "Type", 1},
        {"Type-42", "Type", 42},
        {"Type-0", "Type", 0},
        {"Type-07", "Type", 0},
        {"Type-", "Type", 0},
        {"Type-3a", "Type", 0},
        {"Type3", "Type", 0},
        {"type-3", "Type", 0},
        {".Type-3.incomplete", "Type", 0},
        {"Type-3", "CrystalStructureType", 0},
        {"CrystalStructureType-12", "CrystalStructureType", 12},
        {"Type-99999999999999999999", "Type", 0},
        {"Type-9999999999999999999", "Type", 9999999999999999999ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StructureTypeFolder::toStructureTypeNumber(c.name, c.prefix), c.number) << c.name;
    }
}

}  // namespace

namespace {

// Files every text from eight threads sharing one index, each thread in its own order; a new type gets
// "structure.txt" holding its text, and every filing leaves its own marker holding the text in the type
// folder it was given. Returns the exit status of a forked child: 0 when nothing failed.
int fileFromEightThreads(const fs::path& spaceGroup, const std::vector<std::string>& texts, unsigned seed) {
    // Each process has its own index and mutex, shared by its threads only. What the other process
    // files is visible here through the folder alone.
    RavidurirazoDozeridOvireravu::StructureModel::StructureTypeIndex index;
    std::mutex mutex;
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            try {
                std::vector<std::size_t> order(texts.size());
                std::iota(order.begin(), order.end(), std::size_t{0});
                // The seeds are 0 to 7 in the first process and 8 to 15 in the second, so every
                // thread has its own order and a repeated run uses the same ones.
                std::shuffle(order.begin(), order.end(), std::mt19937(seed * 8 + t));
                for (const std::size_t k : order) {
                    fs::path folder;
                    {
                        // Covers the look-up and the founding of a type, since all threads use the
                        // same index. It is released before the marker is written, so the markers
                        // of several threads are written at the same time.
                        const std::lock_guard<std::mutex> lock(mutex);
                        folder = index
                                     .getStructureIndex(typeid(SampleFiler), spaceGroup, texts[k], "Type",
                                                        [&](const fs::path& staging) {
                                                            // The temporary stream closes with this statement,
                                                            // so structure.txt is complete before the staging
                                                            // folder gets its final name.
                                                            std::ofstream(staging / "structure.txt") << texts[k];
                                                        })
                                     .structureTypeFolderPath;
                    }
                    // Process id, thread and text number make the name unique within a round. The
                    // parent builds the same names to check them, so both places must change
                    // together.
                    std::ofstream(folder / (std::to_string(::getpid()) + "-" + std::to_string(t) + "-" +
                                            std::to_string(k) + ".marker"))
                        << texts[k];
                }
            } catch (...) {
                // An exception that left the thread function would end the process through
                // std::terminate. It is only noted here; the thread files nothing more and the
                // child's exit status reports it.
                failed = true;
            }
        });
    }
    // All threads must have ended before the flag is read and before the locals they use by
    // reference are destroyed.
    for (std::thread& thread : threads) {
        thread.join();
    }
    return failed ? 1 : 0;
}

}  // namespace

TEST_F(StructureTypeFolderTest, TwoProcessesOfEightThreadsFilingOneTreeLoseNothingAndMixNothing) {
    std::vector<std::string> texts;
    // The texts differ in one number only. Sixteen threads each file all 60, which makes 960
    // filings per round, of which 60 may found a type.
    for (int k = 0; k < 60; ++k) {
        texts.push_back("Space.Group.Number\t225\n\n&environment_0\n\tSite.Multiplicity\t\t" + std::to_string(k) +
                        "\n");
    }
    // Three rounds, each into a fresh tree: the races are not the same every time.
    for (const char* round : {"SpaceGroup-1", "SpaceGroup-2", "SpaceGroup-3"}) {
        SCOPED_TRACE(round);
        fileFromTwoProcesses(root / round, texts);
    }
}

// The threads are started inside the children, because fork copies only the calling thread. The
// tree is checked after both children have ended, when nothing changes it any more.
void StructureTypeFolderTest::fileFromTwoProcesses(const fs::path& spaceGroup, const std::vector<std::string>& texts) {
    fs::create_directories(spaceGroup);
    std::vector<pid_t> children;
    for (unsigned process = 0; process < 2; ++process) {
        const pid_t child = ::fork();
        // The child leaves through _exit, so it never returns into the test code. It therefore
        // does not run TearDown, which would delete the tree while the other child still works in
        // it.
        if (child == 0) {
            ::_exit(fileFromEightThreads(spaceGroup, texts, process));
        }
        children.push_back(child);
    }
    std::set<std::string> markers;
    for (const pid_t child : children) {
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first; a
        // child killed by a signal fails here as well.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        for (unsigned t = 0; t < 8; ++t) {
            for (std::size_t k = 0; k < texts.size(); ++k) {
                // Rebuilds the name of every marker the child should have left, 8 * 60 = 480 for
                // each child.
                markers.insert(std::to_string(child) + "-" + std::to_string(t) + "-" + std::to_string(k) + ".marker");
            }
        }
    }

    // One folder per text, each holding its own text throughout, and every filing exactly once.
    std::set<std::string> storedTexts;
    std::size_t markerCount = 0;
    for (const std::string& name : entries(spaceGroup)) {
        ASSERT_NE(StructureTypeFolder::toStructureTypeNumber(name, "Type"), 0u) << name;  // no staging is left
        const fs::path type = spaceGroup / name;
        const std::string text = readText(type / "fingerprint.txt");
        // insert reports false when the text is already in the set, which means that two folders
        // hold the same type.
        EXPECT_TRUE(storedTexts.insert(text).second) << "a type filed twice: " << name;
        // Both files were written by the call that founded the type, so a difference would mean a
        // folder mixed from two filings.
        EXPECT_EQ(readText(type / "structure.txt"), text) << name;
        for (const std::string& file : entries(type)) {
            if (file.ends_with(".marker")) {
                EXPECT_EQ(readText(type / file), text) << name << "/" << file;
                // The marker must be one of the expected names, and its text, checked above, that
                // of the folder it was filed in.
                EXPECT_EQ(markers.count(file), 1u) << file;
                ++markerCount;
            }
        }
    }
    EXPECT_EQ(storedTexts.size(), texts.size());
    // All 2 * 8 * 60 = 960 filings must have left a marker; one lost in a race would lower the
    // count.
    EXPECT_EQ(markerCount, markers.size());
}
