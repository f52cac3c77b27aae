// Local date-and-time text of a system clock reading.
#pragma once

#include <chrono>
#include <string>

namespace System {

// "YYYY-MM-DD hh:mm:ss.fffffff ZONE" in the machine's local time zone; the seconds
// carry seven decimals (units of 100 ns, truncated). Safe to call from any thread.
std::string toLocalTimeString(std::chrono::system_clock::time_point timePoint);

}  // namespace System
