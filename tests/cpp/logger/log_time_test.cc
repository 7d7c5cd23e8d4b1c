/*
 * Tests the two time formatters: `log_file_name`, which names a day's log file by its year, month
 * and day as eight digits, and `format_timestamp`, which writes a local time with milliseconds
 * followed by its signed hours-and-minutes offset.
 */
#include "logger/log_time.h"

#include <gtest/gtest.h>

namespace vemo::logger {
namespace {

using namespace std::chrono;

TEST(LogTimeTest, FileNameHoldsTheDayAsEightDigits) {
  struct Case {
    sys_days day;
    const char* name;
  };
  // The leap day and the year-end day check that month and day are zero-padded and not shifted.
  const Case cases[] = {{2026y / March / 7, "vemo20260307.log"},
                        {1999y / December / 31, "vemo19991231.log"},
                        {2024y / February / 29, "vemo20240229.log"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(log_file_name(c.day), c.name);
  }
}

TEST(LogTimeTest, TimestampHasMillisecondsAndSignedOffset) {
  // The UTC day plus clock fields is reinterpreted as local time, so the clock fields appear
  // unchanged in the output whatever offset is paired with them.
  const auto at = [](sys_days day, hours h, minutes m, seconds s, milliseconds ms) {
    return local_time<milliseconds>((day + h + m + s + ms).time_since_epoch());
  };
  struct Case {
    LocalTime time;
    const char* text;
  };
  // Each time is paired with an offset; -30min must print as "-00:30", so the sign comes from the
  // whole offset and not from its hours alone.
  const Case cases[] = {
      {{at(2026y / March / 7, 14h, 5min, 9s, 42ms), hours(1)}, "2026-03-07 14:05:09.042 +01:00"},
      {{at(2026y / January / 1, 0h, 0min, 0s, 0ms), seconds(0)}, "2026-01-01 00:00:00.000 +00:00"},
      {{at(1999y / December / 31, 23h, 59min, 59s, 999ms), -(5h + 30min)},
       "1999-12-31 23:59:59.999 -05:30"},
      {{at(2026y / June / 30, 8h, 0min, 1s, 7ms), -30min}, "2026-06-30 08:00:01.007 -00:30"},
      {{at(2026y / June / 30, 8h, 0min, 1s, 7ms), 12h + 45min}, "2026-06-30 08:00:01.007 +12:45"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_timestamp(c.time), c.text);
  }
}

}  // namespace
}  // namespace vemo::logger
