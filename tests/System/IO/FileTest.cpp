#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/CreateOption.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/File.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/ScratchDirectory.hpp"

namespace {

namespace fs = std::filesystem;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::IO::CreateOption;
using System::IO::DirectoryNotFoundException;
using System::IO::File;
using System::IO::IOException;

class FileTest : public TavrinTest::ScratchDirectory {
protected:
    // Report text of the exception that the call throws; fails the test when it throws none.
    template <typename Exception, typename Call>
    static std::string reportOf(Call call) {
        try {
            call();
        } catch (const Exception& e) {
            return e.toString();
        }
        ADD_FAILURE() << "no exception";
        return {};
    }

    static std::string report(const std::string& type, const std::string& method, const std::string& message) {
        return "class " + type + "\nMethod name: System::IO::File::" + method + "\nMessage    : " + message + "\n";
    }

    std::vector<fs::path> entriesOf(const fs::path& directory) const {
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(directory)) entries.push_back(entry.path().filename());
        return entries;
    }
};

TEST_F(FileTest, ValidatesTheNameAndTheParentOfANewFile) {
    const std::string generic = root.generic_string();
    EXPECT_EQ(reportOf<IOException>([&] { File::validateCreatingFilePath(root / "sub/"); }),
              report("System::IO::IOException", "validateCreatingFilePath",
                     "\"" + generic + "/sub/\" does not constain filename."));
    EXPECT_EQ(reportOf<IOException>([&] { File::validateCreatingFilePath(""); }),
              report("System::IO::IOException", "validateCreatingFilePath", "\"\" does not constain filename."));
    // The message names the missing parent, not the file.
    EXPECT_EQ(reportOf<DirectoryNotFoundException>([&] { File::validateCreatingFilePath(root / "missing/a.txt"); }),
              report("System::IO::DirectoryNotFoundException", "validateCreatingFilePath",
                     "Parent path of \"" + generic + "/missing\" is not a path to a directory."));
    writeFile(root / "plain", "x");
    EXPECT_THROW(File::validateCreatingFilePath(root / "plain/a.txt"), DirectoryNotFoundException);
    EXPECT_NO_THROW(File::validateCreatingFilePath(root / "a.txt"));
    // A bare relative name has the working directory as its parent.
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    EXPECT_NO_THROW(File::createFile("bare.txt", CreateOption::failIfExists));
    fs::current_path(previous);
    EXPECT_TRUE(fs::is_regular_file(root / "bare.txt"));
    // createFile checks the same before anything else.
    EXPECT_THROW(File::createFile(root / "missing/a.txt", 7), DirectoryNotFoundException);
}

TEST_F(FileTest, CreateOptionsOnAnExistingFile) {
    const fs::path file = root / "a.txt";
    File::createFile(file, CreateOption::failIfExists);
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(fs::file_size(file), 0U);

    writeFile(file, "kept");
    EXPECT_EQ(reportOf<IOException>([&] { File::createFile(file, CreateOption::failIfExists); }),
              report("System::IO::IOException", "createFile", "File path is the path to an existing object."));
    File::createFile(file, CreateOption::keepExisting);
    EXPECT_EQ(readFile(file), "kept");
    EXPECT_EQ(
        reportOf<ArgumentOutOfRangeException>([&] { File::createFile(file, 3); }),
        report("System::ExceptionServices::ArgumentOutOfRangeException", "createFile", "\"createOption\" is invalid."));
    EXPECT_EQ(readFile(file), "kept");
    File::createFile(file, CreateOption::replaceExisting);
    EXPECT_EQ(readFile(file), "");

    // The option is only examined when something exists at the path.
    File::createFile(root / "b.txt", -1);
    EXPECT_TRUE(fs::is_regular_file(root / "b.txt"));
}

// Creating a file never removes a directory, whatever the option.
TEST_F(FileTest, NeverReplacesADirectory) {
    const fs::path directory = root / "result";
    fs::create_directory(directory);
    writeFile(directory / "inside.cif", "data");

    File::createFile(directory, CreateOption::keepExisting);
    EXPECT_THROW(File::createFile(directory, CreateOption::failIfExists), IOException);
    EXPECT_EQ(reportOf<IOException>([&] { File::createFile(directory, CreateOption::replaceExisting); }),
              report("System::IO::IOException", "createFile",
                     "File path of \"" + directory.generic_string() + "\" is the path to an existing directory."));
    EXPECT_TRUE(fs::is_directory(directory));
    EXPECT_EQ(readFile(directory / "inside.cif"), "data");

    // A link to a directory is replaced by the file; the directory stays whole.
    const fs::path link = root / "link";
    fs::create_directory_symlink(directory, link);
    File::createFile(link, CreateOption::replaceExisting);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
    EXPECT_EQ(readFile(directory / "inside.cif"), "data");
}

TEST_F(FileTest, CopiesWithEachCreateOption) {
    const fs::path source = root / "source.cif";
    const fs::path destination = root / "destination.cif";
    writeFile(source, "new");

    File::copy(source, destination, CreateOption::failIfExists);
    EXPECT_EQ(readFile(destination), "new");
    EXPECT_THROW(File::copy(source, destination, CreateOption::failIfExists), fs::filesystem_error);

    writeFile(destination, "old");
    File::copy(source, destination, CreateOption::keepExisting);
    EXPECT_EQ(readFile(destination), "old");
    File::copy(source, destination, CreateOption::replaceExisting);
    EXPECT_EQ(readFile(destination), "new");
    File::copy(source, root / "fresh.cif", CreateOption::replaceExisting);
    EXPECT_EQ(readFile(root / "fresh.cif"), "new");
    File::copy(source, source, CreateOption::replaceExisting);
    EXPECT_EQ(readFile(source), "new");

    // The option is checked always, but after the destination.
    EXPECT_EQ(reportOf<ArgumentOutOfRangeException>([&] { File::copy(source, root / "other.cif", 5); }),
              report("System::ExceptionServices::ArgumentOutOfRangeException", "copy", "\"createOption\" is invalid."));
    EXPECT_THROW(File::copy(source, root / "missing/other.cif", 5), DirectoryNotFoundException);
    EXPECT_THROW(File::copy(root / "absent.cif", root / "other.cif", CreateOption::replaceExisting),
                 fs::filesystem_error);

    // Replacing a directory fails and leaves it and no temporary file behind.
    fs::create_directory(root / "folder");
    writeFile(root / "folder/inside.cif", "data");
    EXPECT_THROW(File::copy(source, root / "folder", CreateOption::replaceExisting), fs::filesystem_error);
    EXPECT_EQ(readFile(root / "folder/inside.cif"), "data");

    std::vector<fs::path> expected = {"destination.cif", "folder", "fresh.cif", "source.cif"};
    std::vector<fs::path> entries = entriesOf(root);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, expected);
}

// Every read of a file follows a link only where the kernel's protected_symlinks rule would, whatever that setting
// is: another user's link in a sticky folder that every user may write is refused (a file of theirs listed a
// moment before may be one by now), the run's own or root's link is followed, and so is another user's link
// elsewhere.
TEST_F(FileTest, ReadsFollowAnotherUsersLinkOnlyOutsideASharedStickyFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give entries to another user";
    }
    writeFile(root / "secret.cif", "data_secret\n");
    fs::create_directories(root / "shared");
    ASSERT_EQ(::chmod((root / "shared").c_str(), 01777), 0);
    fs::create_directories(root / "private");
    struct Case {
        fs::path link;
        uid_t owner;
        int error;  // of the read; 0: it reads the crystal
    };
    const std::vector<Case> cases{
        {root / "shared" / "planted.cif", 65534, EACCES},
        {root / "shared" / "own.cif", ::geteuid(), 0},
        {root / "private" / "theirs.cif", 65534, 0},
    };
    for (const Case& c : cases) {
        fs::create_symlink(root / "secret.cif", c.link);
        ASSERT_EQ(::lchown(c.link.c_str(), c.owner, c.owner), 0);
        struct stat status {};
        int error = 0;
        const System::IO::FileDescriptor file = File::openToRead(c.link, status, error);
        EXPECT_EQ(file.isOpen() ? 0 : error, c.error) << c.link;
        // A copy reads the same way.
        const fs::path copy = c.link.string() + ".copy";
        if (c.error != 0) {
            EXPECT_THROW(File::copy(c.link, copy, CreateOption::failIfExists), fs::filesystem_error) << c.link;
        } else {
            File::copy(c.link, copy, CreateOption::failIfExists);
            EXPECT_EQ(readFile(copy), "data_secret\n") << c.link;
        }
    }
}

}  // namespace
