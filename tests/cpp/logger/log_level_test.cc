/*
 * Tests `LogLevel::parse`, which accepts the four level names and the alias "warning" in any
 * letter case and refuses any other text with an `InvalidLevel` error that quotes it. Each parsed
 * level carries a three-letter tag, the levels order from Debug up to Error, and the parse error
 * converts to a validation `Error`.
 */
#include "logger/log_level.h"

#include <gtest/gtest.h>

#include "core/error/error.h"

namespace vemo::logger {
namespace {

// One accepted spelling, the level it must parse to, and that level's tag.
struct ParseCase {
  const char* text;
  LogLevel level;
  const char* tag;
};

// Mixed-case spellings check that matching ignores case, and both "WARN" and "warning" map to
// Warn.
constexpr ParseCase kAccepted[] = {
    {"debug", LogLevel::Debug, "DBG"}, {"info", LogLevel::Info, "INF"},
    {"Info", LogLevel::Info, "INF"},   {"WARN", LogLevel::Warn, "WRN"},
    {"WARNING", LogLevel::Warn, "WRN"}, {"warning", LogLevel::Warn, "WRN"},
    {"eRRoR", LogLevel::Error, "ERR"},
};

TEST(LogLevelTest, ParsesEachNameWhateverItsCase) {
  for (const auto& c : kAccepted) {
    SCOPED_TRACE(c.text);
    auto level = LogLevel::parse(c.text);
    ASSERT_TRUE(level.has_value());
    EXPECT_EQ(*level, c.level);
    EXPECT_EQ(level->tag(), c.tag);
  }
}

TEST(LogLevelTest, LevelsRiseFromDebugToError) {
  // Wrapping the left side in `LogLevel` makes the comparison use `LogLevel`'s own ordering rather
  // than the raw enumerators'.
  EXPECT_LT(LogLevel(LogLevel::Debug), LogLevel::Info);
  EXPECT_LT(LogLevel(LogLevel::Info), LogLevel::Warn);
  EXPECT_LT(LogLevel(LogLevel::Warn), LogLevel::Error);
}

// The refused text is quoted exactly as given: spaces, case and all. U+0130 lower-cases to
// "i" with a combining dot, so it is no "info".
constexpr const char* kRefused[] = {" info", "info ", "verbose", "", "WARNINGS", "\xC4\xB0nfo",
                                    "inf\xFF"};

TEST(LogLevelTest, RefusesOtherTextsQuotingThemAsGiven) {
  for (const char* text : kRefused) {
    SCOPED_TRACE(text);
    auto level = LogLevel::parse(text);
    ASSERT_FALSE(level.has_value());
    // The error's value is a variant, and the refusal must be the `InvalidLevel` alternative
    // before its message is read.
    const auto* invalid = std::get_if<LoggerError::InvalidLevel>(&level.error().value);
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(invalid->message, std::string("Invalid log level '") + text +
                                    "': expected one of debug, info, warn, error");
  }
}

TEST(LogLevelTest, InvalidLevelBecomesAValidationError) {
  // The conversion prefixes the logger's message with "Validation error: " and keeps the original
  // spelling "Verbose" inside the quotes.
  auto error = Error::from_logger_error(LogLevel::parse("Verbose").error());
  EXPECT_EQ(error.kind(), ErrorKind::ValidationError);
  EXPECT_EQ(error.message(),
            "Validation error: Invalid log level 'Verbose': expected one of debug, info, warn, "
            "error");
}

}  // namespace
}  // namespace vemo::logger
