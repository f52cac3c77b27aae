/*
 * Checks how a log opened on a folder treats the log.txt inside it: a new file gets one dated
 * header, an existing one is continued, and a replaced one is refused. Each test works in the
 * fresh root folder of its fixture and compares the file's text, read back through a separate
 * stream, with what the writer reported or wrote. The last test opens one log from several threads
 * at once, so that creating and appending compete.
 */
#include "System/IO/LogStreamWriter.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/ScratchDirectory.hpp"

namespace fs = std::filesystem;
using System::IO::FileMode;
using System::IO::LogStreamWriter;

namespace {

class LogStreamWriterTest : public TavrinTest::ScratchDirectory {
protected:
    static std::size_t countHeaders(const std::string& text) {
        std::size_t count = 0;
        // The search resumes one character past each hit, so it moves forward until nothing is
        // found; text without a header gives 0.
        for (std::size_t at = text.find("Log file is created."); at != std::string::npos;
             at = text.find("Log file is created.", at + 1)) {
            ++count;
        }
        return count;
    }
};

TEST_F(LogStreamWriterTest, NewLogStartsWithADatedHeader) {
    const LogStreamWriter log(root);
    EXPECT_EQ(log.getPath(), root / "log.txt");
    EXPECT_EQ(log.getMode(), FileMode::createNew);
    EXPECT_TRUE(log.canWrite());

    const std::string rule(100, '-');
    // A hyphen is literal outside brackets, so the rule goes in unescaped. The match must cover
    // the whole file: a second header or stray text fails it.
    const std::regex header(rule + "\n\n" + R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{7} \S+)" +
                            "\n\tLog file is created.\n\n" + rule + "\n\n");
    EXPECT_TRUE(std::regex_match(readFile(root / "log.txt"), header)) << readFile(root / "log.txt");
}

TEST_F(LogStreamWriterTest, ExistingLogIsAppendedWithoutANewHeader) {
    {
        // The inner block destroys this writer before the second one opens the file.
        const LogStreamWriter first(root);
        first.write("entry one\n");
    }
    const std::string before = readFile(root / "log.txt");
    const LogStreamWriter second(root);
    EXPECT_EQ(second.getMode(), FileMode::append);
    EXPECT_EQ(readFile(root / "log.txt"), before);
    second.write("entry two\n");
    EXPECT_EQ(readFile(root / "log.txt"), before + "entry two\n");
    EXPECT_EQ(countHeaders(readFile(root / "log.txt")), 1u);
}

// A log keeps the file it made or found open for as long as the run writes it: a file put in its place later gets
// none of its lines, and its copies (one per worker) append through the same descriptor.
TEST_F(LogStreamWriterTest, ALogWritesOnlyIntoItsOwnFileThroughOneDescriptor) {
    const LogStreamWriter log(root);
    const LogStreamWriter copy = log;
    copy.write("entry one\n");
    const std::string before = readFile(root / "log.txt");
    writeFile(root / "theirs.txt", "theirs\n");
    // A rename leaves an open descriptor on the same file, now called kept.txt, while log.txt
    // comes to name another one.
    fs::rename(root / "log.txt", root / "kept.txt");
    fs::rename(root / "theirs.txt", root / "log.txt");
    EXPECT_THROW(log.write("entry two\n"), System::IO::IOException);
    EXPECT_THROW(copy.write("entry two\n"), System::IO::IOException);
    EXPECT_EQ(readFile(root / "log.txt"), "theirs\n");
    // The refused lines must not reach the original file either.
    EXPECT_EQ(readFile(root / "kept.txt"), before);
}

TEST_F(LogStreamWriterTest, MissingDirectoryIsReported) {
    try {
        LogStreamWriter log(root / "absent");
        FAIL() << "no exception";
    } catch (const System::IO::DirectoryNotFoundException& e) {
        EXPECT_EQ(e.toString(),
                  "class System::IO::DirectoryNotFoundException\n"
                  "Class name : class System::IO::LogStreamWriter\n"
                  "Method name: constructor\n"
                  "Message    : Could not find the directory of \"" +
                      (root / "absent").generic_string() + "\".\n");
    }
    EXPECT_FALSE(fs::exists(root / "absent"));
}

TEST_F(LogStreamWriterTest, ThreadsOpeningOneLogTogetherWriteOneHeader) {
    std::vector<std::thread> threads;
    // One int per thread: elements of a vector<bool> share bytes, so setting them concurrently
    // would be a data race.
    std::vector<int> failures(8, 0);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([this, &failures, i] {
            try {
                // Opened before the mutex is taken, so that the threads can race to create the
                // file; locking first would put the openings in sequence.
                const LogStreamWriter log(root);
                const std::lock_guard<std::mutex> lock(System::IO::logMutex);
                log.write("thread " + std::to_string(i) + "\n");
            } catch (...) {
                // An exception leaving a thread's function would end the whole test program, so it
                // is recorded here and checked after the joins.
                failures[i] = 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(8, 0));
    const std::string text = readFile(root / "log.txt");
    EXPECT_EQ(countHeaders(text), 1u);
    // The threads may write in any order, so each line is looked for anywhere in the text.
    for (int i = 0; i < 8; ++i) {
        EXPECT_NE(text.find("thread " + std::to_string(i) + "\n"), std::string::npos) << i;
    }
}

}  // namespace
