#include "System/IO/FileStream.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "System/ExceptionServices/IException.hpp"
#include "System/IO/File.hpp"
#include "System/IO/LockHolder.hpp"
#include "System/IO/ScratchDirectory.hpp"
#include "System/IO/StreamWriter.hpp"

namespace fs = std::filesystem;
using System::ExceptionServices::IException;
using System::IO::FileMode;
using System::IO::FileStream;
using Lines = std::vector<std::string>;

namespace TavrinTestStreams {

// A derived stream, as the file readers and writers are.
class SampleReader : public FileStream {
public:
    explicit SampleReader(const fs::path& path) : FileStream(path, FileMode::openRead) {}
};

}  // namespace TavrinTestStreams

namespace {

class FileStreamTest : public TavrinTest::ScratchDirectory {
protected:
    static std::string reportOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const IException& e) {
            return e.toString();
        }
        return "no exception";
    }
    std::string quotedPath(const std::string& name) const { return "\"" + (root / name).generic_string() + "\""; }
};

TEST_F(FileStreamTest, ConstructionActionsOfEachMode) {
    writeFile(root / "full.txt", "old text\n");
    const FileStream create(root / "full.txt", FileMode::create);
    EXPECT_EQ(readFile(root / "full.txt"), "");
    EXPECT_TRUE(create.canWrite());
    EXPECT_FALSE(create.canRead());

    const FileStream append(root / "new.txt", FileMode::append);
    EXPECT_TRUE(fs::is_regular_file(root / "new.txt"));
    EXPECT_EQ(readFile(root / "new.txt"), "");
    append.write("one");
    append.write(Lines{"two", "", "three"});
    EXPECT_EQ(readFile(root / "new.txt"), "onetwo\n\nthree\n");

    // An existing file in append mode keeps its content; every write adds to it.
    const FileStream again(root / "new.txt", FileMode::append);
    again.write("four");
    EXPECT_EQ(readFile(root / "new.txt"), "onetwo\n\nthree\nfour");

    const FileStream createNew(root / "fresh.txt", FileMode::createNew);
    EXPECT_TRUE(createNew.canWrite());
    EXPECT_EQ(createNew.getMode(), FileMode::createNew);
    EXPECT_EQ(createNew.getPath(), root / "fresh.txt");

    const FileStream read(root / "new.txt", FileMode::openRead);
    EXPECT_TRUE(read.canRead());
    EXPECT_FALSE(read.canWrite());
}

TEST_F(FileStreamTest, ConstructionFailures) {
    writeFile(root / "exists.txt", "keep");
    fs::create_directory(root / "folder");
    struct Case {
        std::string name;
        int mode;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"exists.txt", FileMode::createNew,
         "class System::IO::IOException\nMethod name: System::IO::File::createFile\n"
         "Message    : File path is the path to an existing object.\n"},
        {"missing.txt", FileMode::openRead,
         "class System::IO::FileNotFoundException\nClass name : class System::IO::FileStream\n"
         "Method name: constructor\nMessage    : Could not find the file of " +
             quotedPath("missing.txt") + ".\n"},
        {"folder", FileMode::openRead,
         "class System::IO::FileNotFoundException\nClass name : class System::IO::FileStream\n"
         "Method name: constructor\nMessage    : Could not find the file of " +
             quotedPath("folder") + ".\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reportOf([&] { FileStream(root / c.name, c.mode); }), c.report) << c.name;
    }
    EXPECT_EQ(readFile(root / "exists.txt"), "keep");
    // A derived stream names the class under construction: the base.
    EXPECT_EQ(reportOf([&] { TavrinTestStreams::SampleReader(root / "missing.txt"); }), cases[1].report);
}

TEST_F(FileStreamTest, ModeAndFileChecksNameTheRunTimeClass) {
    writeFile(root / "data.txt", "x\n");
    const FileStream writer(root / "out.txt", FileMode::create);
    TavrinTestStreams::SampleReader reader(root / "data.txt");

    const std::string derived = "class TavrinTestStreams::SampleReader";
    // Nothing to write: no check, no change, no failure.
    EXPECT_NO_THROW(reader.write(""));
    EXPECT_NO_THROW(reader.write(Lines{}));
    EXPECT_EQ(reportOf([&] { reader.write("text"); }),
              "class System::ExceptionServices::InvalidOperationException\nClass name : " + derived +
                  "\nMethod name: validateWritable\n"
                  "Message    : File mode is not \"append\", \"create\", or \"createNew\".\n");
    EXPECT_EQ(reportOf([&] { writer.readAllLines(); }),
              "class System::ExceptionServices::InvalidOperationException\nClass name : class System::IO::FileStream"
              "\nMethod name: validateReadable\nMessage    : File mode is not \"openRead\".\n");

    fs::remove(root / "data.txt");
    fs::remove(root / "out.txt");
    EXPECT_FALSE(reader.canRead());
    EXPECT_FALSE(writer.canWrite());
    EXPECT_EQ(reportOf([&] { reader.readAllText(); }),
              "class System::IO::FileNotFoundException\nClass name : " + derived +
                  "\nMethod name: validateReadable\nMessage    : Could not find the file of " + quotedPath("data.txt") +
                  ".\n");
    EXPECT_EQ(reportOf([&] { writer.write(Lines{"a"}); }),
              "class System::IO::FileNotFoundException\nClass name : class System::IO::FileStream"
              "\nMethod name: validateWritable\nMessage    : Could not find the file of " +
                  quotedPath("out.txt") + ".\n");
    EXPECT_FALSE(fs::exists(root / "out.txt"));
}

TEST_F(FileStreamTest, ReadingSplitsLinesAndDropsCarriageReturnsBeforeLineFeeds) {
    struct Case {
        std::string content;
        Lines lines;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"", {}, ""},
        {"a", {"a"}, "a\n"},
        {"a\n", {"a"}, "a\n"},
        {"a\nb", {"a", "b"}, "a\nb\n"},
        {"a\n\nb\n", {"a", "", "b"}, "a\n\nb\n"},
        {"a\r\nb\r\n", {"a", "b"}, "a\nb\n"},
        {"a\r\n\r\n", {"a", ""}, "a\n\n"},
        {"a\rb\r\n", {"a\rb"}, "a\rb\n"},
        {"\n", {""}, "\n"},
    };
    for (const Case& c : cases) {
        writeFile(root / "in.txt", c.content);
        const FileStream stream(root / "in.txt", FileMode::openRead);
        EXPECT_EQ(stream.readAllLines(), c.lines) << c.content;
        EXPECT_EQ(stream.readAllText(), c.text) << c.content;
    }
}

TEST_F(FileStreamTest, BufferRoundTripsThroughTheFile) {
    System::IO::StreamWriter buffer;
    buffer.writeLine("_cell_length_a 5.431020000000000");
    buffer.write("loop_");
    buffer.writeLine();

    const FileStream byLines(root / "lines.txt", FileMode::create);
    byLines.write(buffer.getLines());
    EXPECT_EQ(readFile(root / "lines.txt"), "_cell_length_a 5.431020000000000\nloop_\n\n");

    const FileStream byText(root / "text.txt", FileMode::create);
    byText.write(buffer.toString());
    EXPECT_EQ(readFile(root / "text.txt"), "_cell_length_a 5.431020000000000\nloop_\n");

    EXPECT_EQ(FileStream(root / "lines.txt", FileMode::openRead).readAllLines(), buffer.getLines());
}

TEST_F(FileStreamTest, CloseForgetsTheFile) {
    writeFile(root / "a.txt", "x");
    FileStream stream(root / "a.txt", FileMode::append);
    stream.close();
    EXPECT_TRUE(stream.getPath().empty());
    EXPECT_EQ(stream.getMode(), FileMode::openRead);
    EXPECT_FALSE(stream.canRead());
    EXPECT_FALSE(stream.canWrite());

    stream.initialize(root / "a.txt", FileMode::openRead);
    EXPECT_EQ(stream.readAllText(), "x\n");
    EXPECT_EQ(reportOf([&] { stream.initialize(root / "none.txt", FileMode::openRead); }),
              "class System::IO::FileNotFoundException\nClass name : class System::IO::FileStream\n"
              "Method name: initialize\nMessage    : Could not find the file of " +
                  quotedPath("none.txt") + ".\n");
}

// A write that fails part-way (here past a file-size limit) names the file and the reason, and leaves the file
// as it was before the write: an appended log or trajectory never ends in half a line.
TEST_F(FileStreamTest, FailedWriteNamesTheReasonAndLeavesTheFileAsItWas) {
    writeFile(root / "log.txt", "kept\n");
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The limit applies to the files of this process only; the report goes back through the pipe.
        const rlimit limit{64, 64};
        std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string report = reportOf([&] {
            FileStream(root / "log.txt", FileMode::append).write(Lines{std::string(40, 'a'), std::string(40, 'b')});
        });
        ::_exit(::write(pipe[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string report;
    char buffer[512];
    for (ssize_t size; (size = ::read(pipe[0], buffer, sizeof(buffer))) > 0;) {
        report.append(buffer, static_cast<std::size_t>(size));
    }
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(report,
              "class System::IO::IOException\nClass name : class System::IO::FileStream\n"
              "Method name: write\nMessage    : Could not write the file of " +
                  quotedPath("log.txt") + " (File too large).\n");
    EXPECT_EQ(readFile(root / "log.txt"), "kept\n");
}

// A stream writes only into the file it made or found. When another user who may write the folder puts a link
// to a file of the run's user, or a file of its own, in its place, the write is refused and neither file changes.
TEST_F(FileStreamTest, WritesOnlyIntoTheFileItMadeOrFound) {
    writeFile(root / "secret.txt", "secret\n");
    struct Case {
        std::int32_t mode;
        bool toLink;
        std::string report;
    };
    const std::string link = "class System::IO::FileNotFoundException\nClass name : class System::IO::FileStream\n"
                             "Method name: write\nMessage    : Could not open the file of " +
                             quotedPath("log.txt") + " (Too many levels of symbolic links).\n";
    const std::string file = "class System::IO::IOException\nClass name : class System::IO::FileStream\n"
                             "Method name: write\nMessage    : Could not write the file of " +
                             quotedPath("log.txt") + " (another object has taken its place).\n";
    const std::vector<Case> cases{{FileMode::create, true, link},
                                  {FileMode::createNew, false, file},
                                  {FileMode::append, true, link},
                                  {FileMode::append, false, file}};
    for (const Case& c : cases) {
        fs::remove(root / "log.txt");
        if (c.mode == FileMode::append) {
            writeFile(root / "log.txt", "found\n");
        }
        const FileStream stream(root / "log.txt", c.mode);
        fs::remove(root / "log.txt");
        if (c.toLink) {
            fs::create_symlink(root / "secret.txt", root / "log.txt");
        } else {
            writeFile(root / "log.txt", "theirs\n");
        }
        EXPECT_EQ(reportOf([&] { stream.write("entry\n"); }), c.report) << c.mode;
        EXPECT_EQ(readFile(root / "secret.txt"), "secret\n") << c.mode;
        EXPECT_EQ(readFile(root / "log.txt"), c.toLink ? "secret\n" : "theirs\n") << c.mode;
    }
}

// Two runs that append to one file (a shared production folder) take turns: an append waits for the other
// run's, and an append that fails is cut back to the length the file had when its turn came, so that it removes
// neither what the other run appended meanwhile nor lengthens a file the other run cut shorter. So it is through a
// kept descriptor too, whose lock is let go after each append.
TEST_F(FileStreamTest, AppendTakesItsTurnAndCutsBackOnlyItsOwnText) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept descriptor" : "opened per append");
        writeFile(root / "log.txt", "first run's old entry\n");
        FileStream stream(root / "log.txt", FileMode::append);
        if (keep) {
            stream.keepOpen();
        }
        stream.write("own\n");  // a kept descriptor is open before the other run takes its turn
        const int other = ::open((root / "log.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(other);  // the lock belongs to the other run alone
            // Fails past a file-size limit: its own entry is longer than the file may grow.
            const rlimit limit{64, 64};
            std::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const std::string report = reportOf([&] { stream.write(std::string(80, 'c')); });
            // The next append takes the lock again.
            const std::string next = reportOf([&] { stream.write("next\n"); });
            ::_exit(report.find("(File too large)") != std::string::npos && next == "no exception" ? 0 : 1);
        }
        ::usleep(300000);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the append did not wait for the other run's";
        EXPECT_EQ(readFile(root / "log.txt"), "first run's old entry\nown\n");
        // The other run's turn: it cuts the file shorter, appends its own entry and lets go.
        ASSERT_EQ(::ftruncate(other, 6), 0);
        ASSERT_EQ(::write(other, "other\n", 6), 6);
        ::close(other);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(readFile(root / "log.txt"), std::string("first ") + "other\n" + "next\n");
    }
}

}  // namespace

namespace {

// The exit status of body run in a forked child that an alarm ends after seconds, or the negated signal that ended
// it: a call that would wait for good fails the test instead of holding it up.
int statusWithin(unsigned seconds, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(seconds);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return -1000;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Standard error of this process while body runs.
std::string standardErrorOf(const fs::path& capture, const std::function<void()>& body) {
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    body();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    return TavrinTest::readFile(capture);
}

// A user who may only read the file can still lock it: the append waits for that lock no longer than the bound,
// says so on standard error, and appends without it; the stream does not wait for it again.
TEST_F(FileStreamTest, ALockThatAReaderHoldsHoldsAnAppendUpForTheBoundOnly) {
    const fs::path log = root / "log.txt";
    const FileStream stream(log, FileMode::append);
    const TavrinTest::LockHolder reader(log, 8);
    ASSERT_TRUE(reader.locked());
    using Clock = std::chrono::steady_clock;
    Clock::duration first{};
    Clock::duration second{};
    const std::string said = standardErrorOf(root / "stderr.txt", [&] {
        const Clock::time_point start = Clock::now();
        stream.write("entry 1\n");
        first = Clock::now() - start;
        stream.write("entry 2\n");
        second = Clock::now() - start - first;
    });
    EXPECT_GE(first, System::IO::File::lockWaitLimit);
    EXPECT_LT(first, System::IO::File::lockWaitLimit + std::chrono::seconds(2));
    EXPECT_LT(second, std::chrono::milliseconds(500));
    EXPECT_EQ(readFile(log), "entry 1\nentry 2\n");
    EXPECT_EQ(said, "Waited 2 s for the lock on \"" + log.generic_string() +
                        "\", which another process holds; writing without it.\n");
}

// No open waits on a named pipe, whether it stood at the path from the start or took a file's place: reads and
// writes are refused at once, naming what is there.
TEST_F(FileStreamTest, NamedPipesAreRefusedWithoutWaiting) {
    const fs::path pipe = root / "pipe.cif";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path file = root / "file.txt";
    const FileStream written(file, FileMode::append);
    writeFile(file, "data_x\n");
    const FileStream read(file, FileMode::openRead);
    ASSERT_EQ(::rename(pipe.c_str(), file.c_str()), 0);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string named = "\"" + file.generic_string() + "\"";
    const int status = statusWithin(5, [&] {
        int failures = 0;
        struct stat status {};
        int error = -1;
        failures |= !System::IO::File::openToWrite(pipe, O_APPEND, {}, status, error).isOpen() && error == 0 ? 0 : 1;
        failures |= !System::IO::File::openToRead(pipe, status, error).isOpen() && error == 0 && S_ISFIFO(status.st_mode)
                        ? 0
                        : 2;
        failures |= reportOf([&] { FileStream(pipe, FileMode::openRead); })
                                .find("Could not find the file of \"" + pipe.generic_string() +
                                      "\" (it is a named pipe, not a regular file).") != std::string::npos
                        ? 0
                        : 4;
        failures |= reportOf([&] { written.write("more\n"); })
                                .find("Could not write the file of " + named + " (another object has taken its place).") !=
                            std::string::npos
                        ? 0
                        : 8;
        failures |= reportOf([&] { read.readAllLines(); }).find("(it is a named pipe, not a regular file).") !=
                            std::string::npos
                        ? 0
                        : 16;
        return failures;
    });
    EXPECT_EQ(status, 0) << "bits: 1 write open, 2 read open, 4 stream made on it, 8 append, 16 read; negative: hung";
}

// The descriptors of this process open at the file.
int descriptorsOpenAt(const fs::path& file) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == file) {
            ++count;
        }
    }
    return count;
}

// A stream that keeps its file open appends through one descriptor, which its copies share and which the last of
// them closes; finish closes it at once, and a later append opens the file again.
TEST_F(FileStreamTest, AKeptFileIsAppendedThroughOneDescriptorThatItsCopiesShare) {
    const fs::path log = root / "log.txt";
    FileStream stream(log, FileMode::create);
    stream.keepOpen();
    EXPECT_EQ(descriptorsOpenAt(log), 0);
    stream.write("one\n");
    EXPECT_EQ(descriptorsOpenAt(log), 1);
    {
        const FileStream copy = stream;
        copy.write("two\n");
        stream.write(Lines{"three"});
        EXPECT_EQ(descriptorsOpenAt(log), 1);
        stream.close();
        EXPECT_EQ(descriptorsOpenAt(log), 1);
        copy.write("four\n");
        copy.finish();
        EXPECT_EQ(descriptorsOpenAt(log), 0);
        copy.write("five\n");
        EXPECT_EQ(descriptorsOpenAt(log), 1);
    }
    EXPECT_EQ(descriptorsOpenAt(log), 0);
    EXPECT_EQ(readFile(log), "one\ntwo\nthree\nfour\nfive\n");
    // A stream that does not keep its file open has nothing to finish.
    const FileStream plain(root / "plain.txt", FileMode::append);
    plain.write("x");
    EXPECT_NO_THROW(plain.finish());
    EXPECT_EQ(descriptorsOpenAt(root / "plain.txt"), 0);
}

// Before every append through a kept descriptor, the name must still hold that file: a file of another user's (also
// one held under their lock), a link, a named pipe or a folder put in its place is refused at once, the append
// counts as failed, and nothing goes into either file.
TEST_F(FileStreamTest, AKeptFileWhoseNameNowHoldsAnotherObjectIsRefusedAtOnce) {
    writeFile(root / "secret.txt", "secret\n");
    const std::string refused = "class System::IO::IOException\nClass name : class System::IO::FileStream\n"
                                "Method name: write\nMessage    : Could not write the file of " +
                                quotedPath("log.txt") + " (another object has taken its place).\n";
    const std::vector<std::string> cases{"file", "lockedFile", "link", "pipe", "folder"};
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        fs::remove_all(root / "log.txt");
        fs::remove_all(root / "moved.txt");
        FileStream stream(root / "log.txt", FileMode::create);
        stream.keepOpen();
        stream.write("first\n");
        ASSERT_EQ(::rename((root / "log.txt").c_str(), (root / "moved.txt").c_str()), 0);
        std::unique_ptr<TavrinTest::LockHolder> holder;
        if (c == "file" || c == "lockedFile") {
            writeFile(root / "theirs.txt", "theirs\n");
            if (c == "lockedFile") {
                holder = std::make_unique<TavrinTest::LockHolder>(root / "theirs.txt", 8);
                ASSERT_TRUE(holder->locked());
            }
            ASSERT_EQ(::rename((root / "theirs.txt").c_str(), (root / "log.txt").c_str()), 0);
        } else if (c == "link") {
            fs::create_symlink(root / "secret.txt", root / "log.txt");
        } else if (c == "pipe") {
            ASSERT_EQ(::mkfifo((root / "log.txt").c_str(), 0600), 0);
        } else {
            fs::create_directory(root / "log.txt");
        }
        std::string report;
        const std::string said =
            standardErrorOf(root / "stderr.txt", [&] { report = reportOf([&] { stream.write("second\n"); }); });
        EXPECT_EQ(said, "");  // no lock waited for
        if (c == "pipe" || c == "folder") {
            // Seen already by the check of the path that every append makes first.
            EXPECT_EQ(report, "class System::IO::IOException\nClass name : class System::IO::FileStream\n"
                              "Method name: validateWritable\nMessage    : Could not write the file of " +
                                  quotedPath("log.txt") + " (another object has taken its place).\n");
        } else {
            EXPECT_EQ(report, refused);
        }
        EXPECT_EQ(readFile(root / "moved.txt"), "first\n");
        EXPECT_EQ(readFile(root / "secret.txt"), "secret\n");
        if (c == "file" || c == "lockedFile") {
            EXPECT_EQ(readFile(root / "log.txt"), "theirs\n");
        }
        // Put back, the file takes the appends again.
        fs::remove_all(root / "log.txt");
        ASSERT_EQ(::rename((root / "moved.txt").c_str(), (root / "log.txt").c_str()), 0);
        stream.write("third\n");
        EXPECT_EQ(readFile(root / "log.txt"), "first\nthird\n");
    }
}

// A reader's lock on a kept file is waited for once, by whichever thread's copy appends first (the threads take
// turns, as the log's writers do); no later append to that file waits, though the lock is still held, and each
// line is appended whole.
TEST_F(FileStreamTest, AReadersLockOnAKeptFileIsWaitedForOnceForAllItsCopies) {
    const fs::path log = root / "log.txt";
    FileStream stream(log, FileMode::append);
    stream.keepOpen();
    stream.write("before\n");
    const TavrinTest::LockHolder reader(log, 30, 65534, 0);
    if (!reader.locked()) {
        GTEST_SKIP() << "no other user may read " << log;
    }
    std::mutex turns;
    const std::string said = standardErrorOf(root / "stderr.txt", [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&stream, &turns, t] {
                const FileStream copy = stream;
                for (int line = 0; line < 25; ++line) {
                    const std::lock_guard<std::mutex> turn(turns);
                    copy.write("thread " + std::to_string(t) + " line " + std::to_string(line) + "\n");
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (int line = 0; line < 100; ++line) {
            stream.write("main line " + std::to_string(line) + "\n");
        }
    });
    // One wait in all: a second one would say so again.
    EXPECT_EQ(said, "Waited 2 s for the lock on \"" + log.generic_string() +
                        "\", which another process holds; writing without it.\n");
    const std::string text = readFile(log);
    EXPECT_EQ(text.rfind("before\n", 0), 0u);
    for (int t = 0; t < 4; ++t) {
        for (int line = 0; line < 25; ++line) {
            const std::string entry = "\nthread " + std::to_string(t) + " line " + std::to_string(line) + "\n";
            EXPECT_NE(text.find(entry), std::string::npos) << entry;
        }
    }
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 201);
}

}  // namespace
