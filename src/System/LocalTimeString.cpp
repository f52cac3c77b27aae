/*
 * Splits a clock reading into whole seconds, which the C library turns into local calendar fields
 * and a zone name, and a remainder printed as seven decimals.
 */
#include "System/LocalTimeString.hpp"

#include <cstdio>
#include <ctime>

namespace System {

std::string toLocalTimeString(std::chrono::system_clock::time_point timePoint) {
    using Ticks = std::chrono::duration<long long, std::ratio<1, 10000000>>;
    // floor goes to the earlier second, so the remainder is never negative: 0.25 s before the
    // epoch gives second -1 and 7500000 ticks.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(timePoint);
    const long long ticks = std::chrono::floor<Ticks>(timePoint - seconds).count();

    const std::time_t time = std::chrono::system_clock::to_time_t(seconds);
    std::tm local{};
    localtime_r(&time, &local);

    char zone[64] = "";
    std::strftime(zone, sizeof(zone), "%Z", &local);

    char text[256];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d.%07lld %s", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ticks, zone);
    return text;
}

}  // namespace System
