// End-to-end appraisal runs of the built program over folders of real CIF files.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "System/IO/AccessAclSupport.hpp"
#include "System/IO/StagedPublication.hpp"
#include "cli/ProgramRunTestSupport.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path dataFolder = TAVRIN_TEST_DATA_DIR;
constexpr const char* strontiumTitanate = "libavogadro-data_SrTiO3-Tausonite.cif";
constexpr const char* bariumTitanate = "python3-pyobjcryst_BaTiO3.cif";

using TavrinTest::banner;
using TavrinTest::readFile;
using TavrinTest::RunResult;

// Every file below the folder with its content, by relative path.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        files[fs::relative(entry.path(), folder).generic_string()] =
            entry.is_regular_file() ? readFile(entry.path()) : std::string("<folder>");
    }
    return files;
}

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Element symbols of the atom-site rows of a CIF written by the program ("Zr Ca O").
std::string siteElementsOf(const fs::path& path) {
    std::ifstream stream(path);
    std::string line;
    bool inSites = false;
    std::string elements;
    while (std::getline(stream, line)) {
        if (line == "_atom_site_occupancy") {
            inSites = true;
            continue;
        }
        if (inSites && !line.empty()) {
            const std::string label = line.substr(0, line.find(' '));
            const std::string symbol = label.substr(0, label.find_first_of("0123456789"));
            elements += (elements.empty() ? "" : " ") + symbol;
        }
    }
    return elements;
}

// Opens path as the user with the one group given: 0, or the error of the open.
int openAs(const fs::path& path, uid_t user, gid_t group, int flags) {
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t groups[] = {group};
        if (::setgroups(1, groups) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) {
            ::_exit(255);
        }
        ::_exit(::open(path.c_str(), flags) >= 0 ? 0 : errno);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AppraisalRun : public TavrinTest::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        fs::create_directories(root / "cif");
        fs::create_directories(root / "out");
    }

    fs::path copyCif(const std::string& name, const std::string& as) const {
        const fs::path target = root / "cif" / as;
        fs::create_directories(target.parent_path());
        fs::copy_file(dataFolder / "cif" / name, target);
        return target;
    }

    // Writes the parameter file: the settings block (the CIF folder added first), then the replacement block.
    void writeParameters(const std::string& settings, const std::string& replacements) const {
        std::ofstream(root / "parameters.txt")
            << "&CRYSTAL_APPRAISAL_COMPUTER_SETTINGS\nCif.Database.Folder.Path \"" << (root / "cif").string() << "\"\n"
            << settings << "&CHEMICAL_ELEMENT_REPLACEMENT\n"
            << replacements;
    }
    std::string outputLine() const { return "Output.Folder.Path \"" + (root / "out").string() + "\"\n"; }

    // With a file size limit (bytes), no file of the run can grow beyond it: a stand-in for a full disk.
    RunResult run(rlim_t fileSizeLimit = 0) const {
        return ProgramRun::run({"--crystal=appraisal", "-i", (root / "parameters.txt").string()}, fileSizeLimit);
    }
};

TEST_F(AppraisalRun, PerovskiteVariantsShareOneTypeFolder) {
    copyCif(strontiumTitanate, "SrTiO3.cif");
    copyCif(bariumTitanate, "more/BaTiO3.cif");
    const auto inputs = snapshot(root / "cif");
    writeParameters("Maximum.Number.of.Total.Threading 2\n" + outputLine(), "Sr Ca Ba\nTi Zr Hf\n");

    const RunResult result = run();
    EXPECT_EQ(result.standardOutput, banner() + "MPI 0: Finalize\n");
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(snapshot(root / "cif"), inputs);

    // Cubic SrTiO3 gives four perovskites; the slightly tetragonal BaTiO3 (0.05 angstrom off cubic) reads as
    // cubic at the default precision of 0.7 angstrom, so its Zr and Hf variants join the same folders.
    const fs::path optima = root / "out" / "AppraisedCrystals" / "Optima";
    ASSERT_EQ(entriesOf(optima), std::vector<std::string>{"SpaceGroup-221"});
    ASSERT_EQ(entriesOf(optima / "SpaceGroup-221"), std::vector<std::string>{"Type-1"});
    const fs::path type = optima / "SpaceGroup-221" / "Type-1";
    EXPECT_EQ(entriesOf(type), (std::vector<std::string>{"O_3_Ba_1_Hf_1", "O_3_Ca_1_Hf_1", "O_3_Ca_1_Zr_1",
                                                         "O_3_Zr_1_Ba_1", "fingerprint.txt"}));
    EXPECT_EQ(siteElementsOf(type / "O_3_Ca_1_Hf_1" / "conventionalStructure.cif"), "Hf Ca O");
    EXPECT_NE(readFile(type / "fingerprint.txt").find("&environment_0"), std::string::npos);

    // A second run finds everything filed.
    const auto filed = snapshot(root / "out");
    EXPECT_EQ(run().exitStatus, 0);
    EXPECT_EQ(snapshot(root / "out"), filed);
}

TEST_F(AppraisalRun, InPlaceRewriteKeepsTheLastVariantAndNeverEmptiesAFile) {
    const fs::path perovskite = copyCif(strontiumTitanate, "SrTiO3.cif");
    // The same crystal without its Wyckoff column: it reads, but no variant of it can be written.
    std::string text = readFile(dataFolder / "cif" / strontiumTitanate);
    for (const std::string column : {"_atom_site_Wyckoff_symbol\n", " a ", " b ", " d "}) {
        const std::size_t at = text.find(column);
        ASSERT_NE(at, std::string::npos) << column;
        text.erase(at, column.size());
        if (column.front() != '_') text.insert(at, 1, ' ');
    }
    const fs::path withoutWyckoff = root / "cif" / "withoutWyckoff.cif";
    std::ofstream(withoutWyckoff) << text;
    // The staging files of a killed rewriting run, in the form of earlier versions and in the present one, beside
    // user files that are named like stagings but are none of this run's files: a staging name of a file the run
    // does not list, a folder of a staging name, a link.
    const pid_t killed = ::fork();
    if (killed == 0) {
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
    const std::string gone = std::to_string(killed);
    const std::string here = "@" + System::IO::StagedPublication::getHostIdentity();
    const fs::path cif = root / "cif";
    std::ofstream(cif / (".SrTiO3.cif.incomplete-" + gone + "-0")) << "half";
    std::ofstream(cif / (".SrTiO3.cif.incomplete-" + gone + "-3" + here)) << "half";
    fs::create_directories(cif / "more");
    const std::vector<fs::path> userFiles{
        cif / "more" / (".x.cif.incomplete-" + gone + "-1" + here),
        cif / (".plan.txt.incomplete-" + gone + "-0" + here), cif / (".notes.incomplete-" + gone + "-5"),
        cif / (".SrTiO3.cif.incomplete-" + gone + "-4" + here), cif / (".SrTiO3.cif.incomplete-" + gone + "-6")};
    for (std::size_t i = 0; i < 3; ++i) {
        std::ofstream(userFiles[i]) << "mine";
    }
    fs::create_directories(userFiles[3] / "inside");
    std::ofstream(userFiles[3] / "inside" / "data.txt") << "mine";
    fs::create_symlink("withoutWyckoff.cif", userFiles[4]);
    writeParameters("Maximum.Number.of.Total.Threading 0\n", "Sr Ca Ba\nTi Zr Hf\n");

    const RunResult result = run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError, "");
    // Ti (22) is the fastest digit: Hf/Ca, Zr/Ba, Hf/Ba, then Zr/Ca last.
    EXPECT_EQ(siteElementsOf(perovskite), "Zr Ca O");
    EXPECT_EQ(readFile(withoutWyckoff), text);
    EXPECT_NE(result.standardOutput.find(withoutWyckoff.generic_string() + "\n"), std::string::npos);
    // Only the stagings of SrTiO3.cif are gone.
    std::vector<std::string> expected{"SrTiO3.cif", "more", "withoutWyckoff.cif"};
    for (const fs::path& file : userFiles) {
        if (file.parent_path() == cif) {
            expected.push_back(file.filename().string());
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entriesOf(cif), expected);
    EXPECT_EQ(entriesOf(cif / "more"), std::vector<std::string>{userFiles[0].filename().string()});
    EXPECT_EQ(readFile(userFiles[1]), "mine");
    EXPECT_EQ(readFile(userFiles[3] / "inside" / "data.txt"), "mine");
    EXPECT_EQ(entriesOf(root / "out"), std::vector<std::string>{});
}

// A rewritten input keeps its permission bits, and its owner and group where the run may set them, whatever the
// run's umask: a private file stays private, a read-only one read-only. A linked input is replaced by a file with
// the permissions of its target, and the target stays as it was.
TEST_F(AppraisalRun, InPlaceRewriteKeepsPermissionsAndOwnersAndLeavesLinkTargets) {
    const std::vector<std::pair<std::string, fs::perms>> inputs{
        {"private.cif", fs::perms::owner_read | fs::perms::owner_write},
        {"readOnly.cif", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read},
        {"group.cif", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}};
    for (const auto& [name, permissions] : inputs) {
        fs::permissions(copyCif(strontiumTitanate, name), permissions);
    }
    // Only a process with the power to change owners can give a file another one.
    const bool otherOwner = ::geteuid() == 0 && ::chown((root / "cif" / "group.cif").c_str(), 4321, 4322) == 0;
    fs::create_directories(root / "store");
    fs::copy_file(dataFolder / "cif" / strontiumTitanate, root / "store" / "target.cif");
    fs::permissions(root / "store" / "target.cif", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(root / "store" / "target.cif", root / "cif" / "link.cif");
    writeParameters("", "Sr Ca\n");

    const RunResult result = ProgramRun::runFrom({"--crystal=appraisal", "-i", (root / "parameters.txt").string()}, [] {
        ::umask(022);
        return true;
    });
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    for (const auto& [name, permissions] : inputs) {
        EXPECT_EQ(siteElementsOf(root / "cif" / name), "Ti Ca O") << name;
        EXPECT_EQ(fs::status(root / "cif" / name).permissions(), permissions) << name;
    }
    if (otherOwner) {
        struct stat status {};
        ASSERT_EQ(::stat((root / "cif" / "group.cif").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 4321u);
        EXPECT_EQ(status.st_gid, 4322u);
    }
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / "cif" / "link.cif")));
    EXPECT_EQ(siteElementsOf(root / "cif" / "link.cif"), "Ti Ca O");
    EXPECT_EQ(fs::status(root / "cif" / "link.cif").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(root / "store" / "target.cif"), readFile(dataFolder / "cif" / strontiumTitanate));
}

// A rewritten input keeps its access ACL: a member of the owning group, whom the ACL gives nothing while the mode
// shows the mask's read and write, still cannot open it, and the user it names still reads and writes it.
TEST_F(AppraisalRun, InPlaceRewriteKeepsTheAccessAcl) {
    using namespace TavrinTest;
    const fs::path input = copyCif(strontiumTitanate, "shared.cif");
    fs::permissions(input, fs::perms::owner_read | fs::perms::owner_write);
    constexpr uid_t named = 4323;
    const std::string acl =
        toAcl({{aclOwner, 6}, {aclUser, 6, named}, {aclOwningGroup, 0}, {aclMask, 6}, {aclOther, 0}});
    if (const int error = setAttribute(input, accessAcl, acl); error != 0) {
        ASSERT_EQ(error, ENOTSUP);
        GTEST_SKIP() << "the file system of " << root << " keeps no ACLs";
    }
    ASSERT_EQ(fs::status(input).permissions(), fs::perms(0660));
    writeParameters("", "Sr Ca\n");

    const RunResult result = run();
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    EXPECT_EQ(siteElementsOf(input), "Ti Ca O");
    EXPECT_EQ(readAttribute(input, accessAcl), acl);
    EXPECT_EQ(fs::status(input).permissions(), fs::perms(0660));
    if (::geteuid() != 0) {
        return;  // only root can try the file as other users
    }
    struct stat status {};
    ASSERT_EQ(::stat(input.c_str(), &status), 0);
    EXPECT_EQ(openAs(input, 4324, status.st_gid, O_RDONLY), EACCES);
    EXPECT_EQ(openAs(input, named, 4325, O_RDWR), 0);
}

// A setuid or setgid input of another user, rewritten by an unprivileged run, is no setuid or setgid file of that
// run's user: the bits are dropped, as the system drops them when such a user writes into a file.
TEST_F(AppraisalRun, UnprivilegedInPlaceRewriteDropsSetuidAndSetgid) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can run the program as another user";
    }
    constexpr uid_t unprivileged = 65534;
    const std::vector<std::pair<std::string, mode_t>> inputs{
        {"setuid.cif", 04755}, {"setgid.cif", 02755}, {"both.cif", 06755}};
    for (const auto& [name, mode] : inputs) {
        const fs::path input = copyCif(strontiumTitanate, name);
        ASSERT_EQ(::chown(input.c_str(), 4321, 4322), 0);
        ASSERT_EQ(::chmod(input.c_str(), mode), 0);
    }
    writeParameters("", "Sr Ca\n");
    // The run may replace the inputs and write its captured output.
    for (const fs::path& folder : {root, root / "cif"}) {
        ASSERT_EQ(::chown(folder.c_str(), unprivileged, unprivileged), 0);
    }

    const RunResult result = runFrom({"--crystal=appraisal", "-i", (root / "parameters.txt").string()}, [] {
        return ::setgroups(0, nullptr) == 0 && ::setgid(unprivileged) == 0 && ::setuid(unprivileged) == 0;
    });
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    for (const auto& [name, mode] : inputs) {
        const fs::path input = root / "cif" / name;
        EXPECT_EQ(siteElementsOf(input), "Ti Ca O") << name;
        struct stat status {};
        ASSERT_EQ(::stat(input.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, unprivileged) << name;  // it cannot give the file away
        EXPECT_EQ(status.st_mode & 07777, 0755u) << name << " " << std::oct << (status.st_mode & 07777);
    }
}

// An in-place rewrite in a CIF folder that every user may write is refused before any file is read: there anyone
// could swap a file being written, or plant a link to a crystal they may not read. The sticky bit makes the folder
// one to trust.
TEST_F(AppraisalRun, InPlaceRewriteInAFolderThatEveryUserMayWriteIsRefused) {
    const fs::path input = copyCif(strontiumTitanate, "SrTiO3.cif");
    writeParameters("", "Sr Ca\n");
    ASSERT_EQ(::chmod((root / "cif").c_str(), 0777), 0);
    const RunResult refused = run();
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.standardError.find("Message    : The folder \"" + (root / "cif").generic_string() +
                                         "\" may be written by every user (mode 0777)"),
              std::string::npos)
        << refused.standardError;
    EXPECT_EQ(readFile(input), readFile(dataFolder / "cif" / strontiumTitanate));
    EXPECT_EQ(entriesOf(root / "cif"), std::vector<std::string>{"SrTiO3.cif"});

    ASSERT_EQ(::chmod((root / "cif").c_str(), 01777), 0);
    const RunResult sticky = run();
    EXPECT_EQ(sticky.exitStatus, 0) << sticky.standardOutput << sticky.standardError;
    EXPECT_EQ(siteElementsOf(input), "Ti Ca O");
}

// In a sticky CIF folder that every user may write, another user's link to a crystal in a folder that only root may
// read is not followed. A run that writes its variants elsewhere names it, reads their regular file as it stands and
// ends with status 1; a run that would rewrite the files in place refuses both before it writes anything, since it
// would write into another user's file or through their link. Their other entries are none of the run's business.
TEST_F(AppraisalRun, AnotherUsersEntriesInASharedStickyCifFolderAreReadOrRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give entries to another user";
    }
    constexpr uid_t otherUser = 65534;
    const fs::path secret = root / "private";
    fs::create_directories(secret);
    ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
    fs::copy_file(dataFolder / "cif" / strontiumTitanate, secret / "secret.cif");
    const fs::path mine = copyCif(strontiumTitanate, "mine.cif");
    const fs::path theirs = copyCif(strontiumTitanate, "theirs.cif");
    ASSERT_EQ(::chown(theirs.c_str(), otherUser, otherUser), 0);
    const fs::path planted = root / "cif" / "planted.cif";
    fs::create_symlink(secret / "secret.cif", planted);
    ASSERT_EQ(::lchown(planted.c_str(), otherUser, otherUser), 0);
    // Links of theirs that are no CIF files: not looked at, not counted.
    fs::create_symlink(secret, root / "cif" / "notes.txt");
    fs::create_directory_symlink(secret, root / "cif" / "archive");
    fs::create_symlink(root / "gone.cif", root / "cif" / "dangling");
    for (const char* name : {"notes.txt", "archive", "dangling"}) {
        ASSERT_EQ(::lchown((root / "cif" / name).c_str(), otherUser, otherUser), 0);
    }
    ASSERT_EQ(::chmod((root / "cif").c_str(), 01777), 0);
    const std::string original = readFile(dataFolder / "cif" / strontiumTitanate);

    writeParameters(outputLine(), "Sr Ca\n");
    const RunResult elsewhere = run();
    EXPECT_EQ(elsewhere.exitStatus, 1);
    EXPECT_NE(elsewhere.standardOutput.find(planted.generic_string() + "\n"), std::string::npos)
        << elsewhere.standardOutput;
    EXPECT_NE(elsewhere.standardOutput.find("(a symbolic link) belongs to another user"), std::string::npos)
        << elsewhere.standardOutput;
    EXPECT_EQ(elsewhere.standardOutput.find("notes.txt"), std::string::npos) << elsewhere.standardOutput;
    EXPECT_NE(elsewhere.standardError.find("Did not read 1 cif files that are links of other users"), std::string::npos)
        << elsewhere.standardError;
    EXPECT_TRUE(fs::exists(root / "out" / "AppraisedCrystals" / "Optima"));

    writeParameters("", "Sr Ca\n");
    const RunResult inPlace = run();
    EXPECT_EQ(inPlace.exitStatus, 1);
    const bool namesOne = inPlace.standardError.find("The entry \"" + theirs.generic_string() + "\" (a regular file)") !=
                              std::string::npos ||
                          inPlace.standardError.find("The entry \"" + planted.generic_string() +
                                                     "\" (a symbolic link)") != std::string::npos;
    EXPECT_TRUE(namesOne) << inPlace.standardError;
    EXPECT_EQ(readFile(theirs), original);
    EXPECT_EQ(readFile(mine), original);  // refused before anything is written
    EXPECT_EQ(readFile(secret / "secret.cif"), original);
    EXPECT_TRUE(fs::is_symlink(planted));

    // Without them the folder's own files are rewritten.
    fs::remove(theirs);
    fs::remove(planted);
    const RunResult own = run();
    EXPECT_EQ(own.exitStatus, 0) << own.standardOutput << own.standardError;
    EXPECT_EQ(siteElementsOf(mine), "Ti Ca O");
}

// A rewritten input keeps the extended attributes that catalogue and backup tools set on it.
TEST_F(AppraisalRun, InPlaceRewriteKeepsExtendedAttributes) {
    const fs::path input = copyCif(strontiumTitanate, "tagged.cif");
    const std::string checksum = "sha256:2c26b46b68ffc68ff99b453c1d30413413422d706483bfa0f98a5e886266e7ae";
    if (::setxattr(input.c_str(), "user.checksum", checksum.data(), checksum.size(), 0) != 0) {
        GTEST_SKIP() << "the file system of " << root << " keeps no extended attributes of users";
    }
    ASSERT_EQ(::setxattr(input.c_str(), "user.origin", "COD 9013384", 11, 0), 0);
    writeParameters("", "Sr Ca\n");
    const RunResult result = run();
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    EXPECT_EQ(siteElementsOf(input), "Ti Ca O");
    EXPECT_EQ(TavrinTest::readAttribute(input, "user.checksum"), checksum);
    EXPECT_EQ(TavrinTest::readAttribute(input, "user.origin"), "COD 9013384");
}

// An attribute that the run may read but not set (a security attribute, for a run without privileges) is not
// dropped in silence: the input stays as it was, the failure is reported, and the run ends with status 1.
TEST_F(AppraisalRun, AnAttributeThatCannotBeKeptLeavesTheInputAndEndsWithStatusOne) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can set a security attribute and run the program as another user";
    }
    constexpr uid_t unprivileged = 65534;
    const fs::path input = copyCif(strontiumTitanate, "labelled.cif");
    if (::setxattr(input.c_str(), "security.tavrin-test", "x", 1, 0) != 0) {
        GTEST_SKIP() << "the file system of " << root << " keeps no security attributes";
    }
    ASSERT_EQ(::chown(input.c_str(), unprivileged, unprivileged), 0);
    writeParameters("", "Sr Ca\n");
    for (const fs::path& folder : {root, root / "cif"}) {
        ASSERT_EQ(::chown(folder.c_str(), unprivileged, unprivileged), 0);
    }
    const RunResult result = runFrom({"--crystal=appraisal", "-i", (root / "parameters.txt").string()}, [] {
        return ::setgroups(0, nullptr) == 0 && ::setgid(unprivileged) == 0 && ::setuid(unprivileged) == 0;
    });
    EXPECT_EQ(result.exitStatus, 1) << result.standardOutput << result.standardError;
    EXPECT_NE(result.standardOutput.find("Could not keep the extended attributes of \"" + input.generic_string() +
                                         "\" (setting attribute security.tavrin-test"),
              std::string::npos)
        << result.standardOutput;
    EXPECT_EQ(readFile(input), readFile(dataFolder / "cif" / strontiumTitanate));
    EXPECT_EQ(TavrinTest::readAttribute(input, "security.tavrin-test"), "x");
    EXPECT_EQ(entriesOf(root / "cif"), std::vector<std::string>{"labelled.cif"});
}

// Variants that cannot be written (a file-size limit set as a shell sets it for the in-place rewrite, an output
// tree whose "Optima" is a file): every file is still handled and reported, inputs stay whole, and the run ends
// with status 1.
TEST_F(AppraisalRun, UnwrittenVariantsEndTheRunWithStatusOne) {
    const fs::path perovskite = copyCif(strontiumTitanate, "SrTiO3.cif");
    const fs::path copy = copyCif(strontiumTitanate, "more/SrTiO3-copy.cif");
    const auto inputs = snapshot(root / "cif");
    const std::string unwritten =
        "Method name: appraiseCrystals\nMessage    : Could not write the variants of 2 of 2 "
        "cif files; each is reported above with its path.\n";

    writeParameters("", "Sr Ca\n");
    // The variants (about 2 kB each) are too large; the program's own output (below 1 kB) is not.
    RunResult result = run(1200);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardError.find(unwritten), std::string::npos) << result.standardError;
    // Each names the file it would have rewritten and the reason, not a hidden staging file.
    for (const fs::path& input : {perovskite, copy}) {
        EXPECT_NE(result.standardOutput.find(input.generic_string() + "\nclass System::IO::IOException\n"),
                  std::string::npos)
            << result.standardOutput;
        EXPECT_NE(result.standardOutput.find("Could not write the file of \"" + input.generic_string() +
                                             "\" (File too large).\n"),
                  std::string::npos)
            << result.standardOutput;
    }
    EXPECT_EQ(snapshot(root / "cif"), inputs);

    fs::create_directories(root / "out" / "AppraisedCrystals");
    std::ofstream(root / "out" / "AppraisedCrystals" / "Optima") << "not a folder\n";
    writeParameters(outputLine(), "Sr Ca\n");
    result = run();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardError.find(unwritten), std::string::npos) << result.standardError;
    EXPECT_EQ(snapshot(root / "cif"), inputs);
}

// A file that cannot be processed for want of memory (60 MB of zero bytes, which the reader takes in whole, under a
// limit of the address space that the small crystals fit in) makes the run a failure, counted on standard error.
TEST_F(AppraisalRun, FilesThatRunOutOfMemoryEndTheRunWithStatusOne) {
    if (TavrinTest::sanitized) {
        GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
    }
    copyCif(strontiumTitanate, "SrTiO3.cif");
    const fs::path huge = root / "cif" / "huge.cif";
    std::ofstream(huge).close();
    fs::resize_file(huge, 60u << 20);
    writeParameters(outputLine(), "Sr Ca\n");

    const RunResult result =
        ProgramRun::run({"--crystal=appraisal", "-i", (root / "parameters.txt").string()}, 0, 100u << 20);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(
        result.standardOutput.find(huge.generic_string() + "\nclass System::ExceptionServices::OutOfMemoryException\n"),
        std::string::npos)
        << result.standardOutput;
    EXPECT_TRUE(result.standardError.ends_with(
        "Method name: appraiseCrystals\nMessage    : Out of memory while building the results of 1 of 2 cif files, "
        "which were not processed; each is reported above with its path.\n\nTerminate this program.\n\n"))
        << result.standardError;
    EXPECT_EQ(entriesOf(root / "out" / "AppraisedCrystals" / "Optima" / "SpaceGroup-221" / "Type-1"),
              (std::vector<std::string>{"O_3_Ca_1_Ti_1", "fingerprint.txt"}));
}

TEST_F(AppraisalRun, IdentificationAndStabilityReportUnreadableFilesAndWriteNothing) {
    copyCif(strontiumTitanate, "SrTiO3.cif");
    copyCif("libavogadro-data_CuO-Tenorite.cif", "CuO.cif");
    std::ofstream(root / "cif" / "broken.cif") << "data_broken\n_cell_length_a 3.9\n";
    const auto inputs = snapshot(root / "cif");
    for (const std::string mode : {"Identify_crystal_structure_type", "evaluate_crystal_stability"}) {
        SCOPED_TRACE(mode);
        writeParameters("Appraisal.Mode " + mode + "\n", "Sr Ca Ba\n");
        const RunResult result = run();
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.standardError, "");
        const std::string expectedStart = banner() + (root / "cif" / "broken.cif").generic_string() + "\nclass ";
        EXPECT_EQ(result.standardOutput.rfind(expectedStart, 0), 0u) << result.standardOutput;
        EXPECT_EQ(result.standardOutput.find("SrTiO3.cif"), std::string::npos);
        EXPECT_EQ(result.standardOutput.find("CuO.cif"), std::string::npos);
        EXPECT_EQ(snapshot(root / "cif"), inputs);
        EXPECT_EQ(entriesOf(root / "out"), std::vector<std::string>{});
    }
}

TEST_F(AppraisalRun, SettingErrorsEndTheRunBeforeAnyFileIsTouched) {
    const fs::path perovskite = copyCif(strontiumTitanate, "SrTiO3.cif");
    const std::string workerClass =
        "class RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal::CrystalAppraiser::AppraiseCrystals";
    const std::string replacerClass = "class RavidurirazoDozeridOvireravu::ChemicalElements::ChemicalElementReplacer";
    struct Case {
        std::string settings;
        std::string replacements;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"Appraisal.Mode Replace_Chemical_Elements\n", "Sr Ca\n",
         "class System::IO::InvalidFileException\nClass name : " + workerClass +
             "\nMethod name: initialize\nMessage    : Appraisal.Mode is invalid.\n"},
        {"Appraisal.Mode REPLACE_CHEMICAL_ELEMENTS\n", "Sr Ca\n",
         "class System::IO::InvalidFileException\nClass name : " + workerClass +
             "\nMethod name: initialize\nMessage    : Appraisal.Mode is invalid.\n"},
        {"", "Sr Ca Xx\n",
         "class System::IO::InvalidFileException\nClass name : " + replacerClass +
             "\nMethod name: initialize\nMessage    : Could not read the replaced atomic numbers.\n"},
        {"", "Feasible.Total.Formal.Charges 0\nSr Ca\n",
         "class System::IO::InvalidFileException\nClass name : " + replacerClass +
             "\nMethod name: initialize\nMessage    : Could not read the charge \"0\" of "
             "Feasible.Total.Formal.Charges: write each charge with its sign, such as 0+, 2+ or 1-.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings + c.replacements);
        writeParameters(c.settings, c.replacements);
        const RunResult result = run();
        EXPECT_EQ(result.standardOutput, banner() + "MPI 0: Finalize\n");
        EXPECT_EQ(result.standardError, "Exception: " + c.report + "\nTerminate this program.\n\n");
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(readFile(perovskite), readFile(dataFolder / "cif" / strontiumTitanate));
    }
}

}  // namespace
