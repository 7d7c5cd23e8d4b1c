#pragma once

// The levels of the unified logger, in rising order of severity.

#include <compare>
#include <cstdint>
#include <expected>
#include <string_view>

#include "logger/logger_error.h"

namespace vemo::logger {

class LogLevel {
 public:
  enum Value : std::uint8_t { Debug = 0, Info = 1, Warn = 2, Error = 3 };

  // Implicit, so that LogLevel::Info reads as a level wherever one is expected.
  constexpr LogLevel(Value value) : value_(value) {}

  // Reads "debug", "info", "warn", "warning" or "error" after full Unicode lower-casing; no
  // surrounding space is removed. Any other text is an invalid-level error quoting the text as
  // given.
  [[nodiscard]] static std::expected<LogLevel, LoggerError> parse(std::string_view text);

  // The three-letter tag written in a line: "DBG", "INF", "WRN" or "ERR".
  std::string_view tag() const;

  constexpr Value value() const { return value_; }
  constexpr auto operator<=>(const LogLevel&) const = default;

 private:
  Value value_;
};

}  // namespace vemo::logger
