#pragma once

// The two clocks of the logger: the UTC day that names a log file, and the local wall-clock
// time, with the zone's offset, that starts every line.

#include <chrono>
#include <string>

namespace vemo::logger {

// A local wall-clock reading to the millisecond and the zone's offset from UTC at that instant
// (local minus UTC).
struct LocalTime {
  std::chrono::local_time<std::chrono::milliseconds> time;
  std::chrono::seconds offset;
};

// The current UTC day.
std::chrono::sys_days utc_today();

// The current local time. The zone is read from the environment (TZ) or the system setting
// on first use in the process, and kept.
LocalTime local_now();

// "vemoYYYYMMDD.log" for the given day.
std::string log_file_name(std::chrono::sys_days day);

// "2026-03-07 14:05:09.042 +01:00": date, time with milliseconds, offset as sign, hours and
// minutes (seconds of a historical offset are dropped).
std::string format_timestamp(const LocalTime& value);

}  // namespace vemo::logger
