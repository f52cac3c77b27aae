/*
 * Checks the text made from a time point in the zone named by the TZ environment variable. The
 * fixture saves that variable, lets a test replace it, and restores it afterwards, because the
 * setting belongs to the whole process. Fixed instants are built from a UTC day plus an offset, so
 * the expected texts do not depend on the machine's own zone.
 */
#include "System/LocalTimeString.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;

// Sets the process time zone for one test and restores it afterwards.
class LocalTimeString : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a string because later setenv calls may invalidate the pointer
        // from getenv.
        if (const char* zone = std::getenv("TZ")) {
            saved = zone;
        }
    }
    void TearDown() override {
        if (saved) {
            setenv("TZ", saved->c_str(), 1);
        } else {
            // An unset TZ is not the same as an empty one, so it is removed again instead of being
            // set to "".
            unsetenv("TZ");
        }
        tzset();
    }
    static void useZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

    std::optional<std::string> saved;
};

system_clock::time_point at(sys_days day, nanoseconds sinceMidnight) {
    return time_point_cast<system_clock::duration>(day + sinceMidnight);
}

TEST_F(LocalTimeString, FormatsDateTimeSevenDecimalsAndZone) {
    const auto time = at(2021y / March / 4, 5h + 6min + 7s + 123456789ns);
    struct Case {
        const char* zone;
        std::string text;
    };
    // POSIX zone offsets count westwards: JST-9 is nine hours ahead of UTC, and HST10 is ten
    // behind, which moves 05:06 back to 19:06 on the previous day.
    const std::vector<Case> cases = {
        {"UTC0", "2021-03-04 05:06:07.1234567 UTC"},
        {"JST-9", "2021-03-04 14:06:07.1234567 JST"},
        {"EST5", "2021-03-04 00:06:07.1234567 EST"},
        {"HST10", "2021-03-03 19:06:07.1234567 HST"},
    };
    for (const Case& c : cases) {
        useZone(c.zone);
        EXPECT_EQ(System::toLocalTimeString(time), c.text) << c.zone;
    }
}

TEST_F(LocalTimeString, FractionIsTruncatedToTenthsOfMicroseconds) {
    useZone("UTC0");
    EXPECT_EQ(System::toLocalTimeString(at(2000y / January / 1, 0ns)), "2000-01-01 00:00:00.0000000 UTC");
    // Rounding would carry this value into the next minute, 00:01:00.
    EXPECT_EQ(System::toLocalTimeString(at(2000y / January / 1, 59s + 999999999ns)), "2000-01-01 00:00:59.9999999 UTC");
    // Before the epoch the second still counts down from the earlier whole second.
    EXPECT_EQ(System::toLocalTimeString(system_clock::time_point(-100ms)), "1969-12-31 23:59:59.9000000 UTC");
}

TEST_F(LocalTimeString, CurrentTimeHasTheFixedShape) {
    const std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{7} \S+)");
    EXPECT_TRUE(std::regex_match(System::toLocalTimeString(system_clock::now()), shape));
}

TEST_F(LocalTimeString, ManyThreadsAtOnceGetTheirOwnTexts) {
    // The zone is set before any thread starts, since changing the environment while others read
    // it is a data race.
    useZone("JST-9");
    std::vector<std::string> texts(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&texts, i] {
            // An exception that left the thread function would call std::terminate and end the
            // whole test run.
            try {
                // 20:00 UTC is 05:00 the next day in JST, so i = 0 starts from 1 December and
                // expects 2020-12-02.
                const auto time = at(2020y / December / (i + 1), hours(20));
                for (int repeat = 0; repeat < 2000; ++repeat) {
                    texts[i] = System::toLocalTimeString(time);
                }
            } catch (...) {
                texts[i] = "failed";
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(texts[i], "2020-12-0" + std::to_string(i + 2) + " 05:00:00.0000000 JST");
    }
}

}  // namespace
