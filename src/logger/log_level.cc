/*
 * Parses level names without regard to case by lower-casing the input with ICU and comparing it
 * against a fixed table, in which both "warn" and "warning" map to Warn, and maps each level to
 * the tag that starts a line.
 */
#include "logger/log_level.h"

#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vemo::logger {
namespace {

struct LevelName {
  std::string_view text;
  LogLevel level;
};

constexpr std::array<LevelName, 5> kLevelNames{{{"debug", LogLevel::Debug},
                                                 {"info", LogLevel::Info},
                                                 {"warn", LogLevel::Warn},
                                                 {"warning", LogLevel::Warn},
                                                 {"error", LogLevel::Error}}};

// Full Unicode lower-case mapping (one character may become several), independent of the
// process's locale. Ill-formed UTF-8 becomes U+FFFD, which matches no level name.
std::string to_lower(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  std::string lowered;
  // The root locale gives the same mapping under any process locale; for example, "WARNING" lowers
  // to "warning" and matches the fourth table entry, giving Warn.
  unicode.toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  return lowered;
}

}  // namespace

std::expected<LogLevel, LoggerError> LogLevel::parse(std::string_view text) {
  const std::string lowered = to_lower(text);
  for (const auto& name : kLevelNames) {
    if (lowered == name.text) return name.level;
  }
  // The message quotes the text as the caller gave it, not the lowered form.
  return std::unexpected(LoggerError{LoggerError::InvalidLevel{fmt::format(
      "Invalid log level '{}': expected one of debug, info, warn, error", text)}});
}

std::string_view LogLevel::tag() const {
  switch (value_) {
    case Debug:
      return "DBG";
    case Info:
      return "INF";
    case Warn:
      return "WRN";
    case Error:
      return "ERR";
  }
  // Reached only for a value outside the four enumerators, such as one cast from a number above 3.
  return "???";
}

}  // namespace vemo::logger
