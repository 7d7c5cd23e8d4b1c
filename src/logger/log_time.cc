/*
 * Reads the system clock for the UTC day that names the log file and for the local time that
 * starts each line, and formats both with fmt.
 */
#include "logger/log_time.h"

#include <time.h>

#include <fmt/format.h>

namespace vemo::logger {

namespace chrono = std::chrono;

chrono::sys_days utc_today() { return chrono::floor<chrono::days>(chrono::system_clock::now()); }

LocalTime local_now() {
  const auto now = chrono::floor<chrono::milliseconds>(chrono::system_clock::now());
  const time_t seconds = chrono::system_clock::to_time_t(chrono::floor<chrono::seconds>(now));
  tm local{};
  // localtime_r supplies the zone's offset in tm_gmtoff; when it fails, the offset is taken as
  // zero and the line is stamped as UTC, +00:00.
  const chrono::seconds offset(::localtime_r(&seconds, &local) ? local.tm_gmtoff : 0);
  // Local time is the UTC instant shifted by the offset; for example, 13:05 UTC with an offset of
  // 3600 s reads 14:05.
  return {chrono::local_time<chrono::milliseconds>(now.time_since_epoch() + offset), offset};
}

std::string log_file_name(chrono::sys_days day) {
  const chrono::year_month_day date(day);
  return fmt::format("vemo{:04}{:02}{:02}.log", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::string format_timestamp(const LocalTime& value) {
  const auto day = chrono::floor<chrono::days>(value.time);
  const chrono::year_month_day date(day);
  const chrono::hh_mm_ss clock(value.time - day);
  // The sign comes from the signed offset and the digits from its absolute value in whole minutes;
  // for example, -5400 s gives 90 minutes, written -01:30.
  const auto offset_minutes = chrono::abs(chrono::duration_cast<chrono::minutes>(value.offset));
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03} {}{:02}:{:02}",
                     static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count(),
                     clock.subseconds().count(), value.offset < chrono::seconds(0) ? '-' : '+',
                     offset_minutes.count() / 60, offset_minutes.count() % 60);
}

}  // namespace vemo::logger
