/*
 * Tests `Logger` creation and line formatting: which directory it picks, which file it opens, how
 * it reads the minimum level from `VEMO_LOG_LEVEL`, and the text of each line. The fixture gives
 * every test its own HOME and clears the other variables it reads, so each case sets only what it
 * needs. The last two tests check that failures to create the directory or open the file report
 * the operation and path, and how they convert to an `Error`.
 */
#include "logger/logger.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>

#include "core/error/error.h"
#include "logger/log_time.h"
#include "logger_fixture.h"

namespace vemo::logger {
namespace {

namespace fs = std::filesystem;

// Each line starts with a 30-character timestamp, so the fields that follow it start at offset 30.
constexpr std::size_t kTimestampLength = 30;  // "2026-03-07 14:05:09.042 +01:00"

bool is_timestamp(const std::string& text) {
  static const std::regex pattern(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} [+-]\d{2}:\d{2})");
  return std::regex_match(text, pattern);
}

// The file's text with the leading timestamp checked and cut off.
std::string without_timestamp(const std::string& text) {
  // A line too short or without a timestamp is returned whole after recording a failure, so the
  // caller's comparison also shows the bad text.
  if (text.size() < kTimestampLength || !is_timestamp(text.substr(0, kTimestampLength))) {
    ADD_FAILURE() << "no timestamp at the start of: " << text;
    return text;
  }
  return text.substr(kTimestampLength);
}

// Throws instead of returning null, so a test that expects a file failure but gets another kind
// stops with an exception.
const LoggerError::File& file_failure(const LoggerError& error) {
  const auto* file = std::get_if<LoggerError::File>(&error.value);
  if (file == nullptr) throw std::logic_error("not a file failure");
  return *file;
}

TEST_F(LoggerTest, DefaultDirectoryIsHomeElseUserProfileElseCurrent) {
  struct Case {
    const char* name;
    std::optional<std::string> home, user_profile;
    fs::path expected;
  };
  // A HOME that is not UTF-8 is skipped for USERPROFILE, while an empty HOME is used as given and
  // yields a relative path.
  const Case cases[] = {
      {"home", "/h/me", "/u/me", "/h/me/.quillmore/vemo/logs"},
      {"user profile", std::nullopt, "/u/me", "/u/me/.quillmore/vemo/logs"},
      {"home not UTF-8", "/h/\xFF", "/u/me", "/u/me/.quillmore/vemo/logs"},
      {"neither", std::nullopt, std::nullopt, "./.quillmore/vemo/logs"},
      {"empty home used as it is", "", "/u/me", ".quillmore/vemo/logs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.home ? set_env("HOME", *c.home) : unset_env("HOME");
    c.user_profile ? set_env("USERPROFILE", *c.user_profile) : unset_env("USERPROFILE");
    EXPECT_EQ(default_log_dir(), c.expected);
  }
}

TEST_F(LoggerTest, OpensTheFileOfTheUtcDayUnderHome) {
  // Reading the UTC day before and after creation covers a midnight passing in between: the path
  // must name one of the two days.
  const auto before = utc_today();
  auto logger = Logger::new_with_project("CLI", "p1");
  const auto after = utc_today();
  ASSERT_TRUE(logger.has_value()) << file_failure(logger.error()).path;

  const fs::path path = logger->log_path();
  EXPECT_TRUE(path == default_dir() / log_file_name(before) ||
              path == default_dir() / log_file_name(after))
      << path;
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(logger->process(), "CLI");
  EXPECT_EQ(logger->project_id(), "p1");
  EXPECT_EQ(logger->session_id(), std::nullopt);
  // With `VEMO_LOG_LEVEL` unset and no session given, the logger starts at Info with no session
  // id.
  EXPECT_EQ(logger->min_level(), LogLevel::Info);
}

TEST_F(LoggerTest, AppendsAfterWhatTheFileHolds) {
  const fs::path dir = home_ / "logs";
  auto first = Logger::new_in_dir("A", dir);
  ASSERT_TRUE(first.has_value());
  first->info("one");
  // A second logger on the same directory opens the same day file and appends to it, so the lines
  // keep the order they were written in.
  auto second = Logger::new_in_dir("B", dir);
  ASSERT_TRUE(second.has_value());
  second->info("two");
  first->info("three");

  const auto lines = read_lines(first->log_path());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(without_timestamp(lines[0]), " [INF] ps=A: one");
  EXPECT_EQ(without_timestamp(lines[1]), " [INF] ps=B: two");
  EXPECT_EQ(without_timestamp(lines[2]), " [INF] ps=A: three");
}

TEST_F(LoggerTest, MinimumLevelIsReadFromTheEnvironmentAtEachCreation) {
  struct Case {
    std::optional<std::string> env;
    LogLevel min_level;
    const char* written;  // the tags of the lines that reach the file
  };
  const Case cases[] = {
      {std::nullopt, LogLevel::Info, "INF WRN ERR "},
      {"debug", LogLevel::Debug, "DBG INF WRN ERR "},
      {"WARNING", LogLevel::Warn, "WRN ERR "},
      {"error", LogLevel::Error, "ERR "},
      {"verbose", LogLevel::Info, "INF WRN ERR "},
      {"\xFF", LogLevel::Info, "INF WRN ERR "},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.value_or("(unset)"));
    c.env ? set_env("VEMO_LOG_LEVEL", *c.env) : unset_env("VEMO_LOG_LEVEL");
    // Each case gets its own directory so its file holds only that case's four lines.
    auto logger = Logger::new_in_dir("CLI", home_ / std::to_string(index++));
    ASSERT_TRUE(logger.has_value());
    EXPECT_EQ(logger->min_level(), c.min_level);
    logger->debug("m");
    logger->info("m");
    logger->warn("m");
    // The Error line carries an explicit context, which adds text after the message but does not
    // move the tag.
    logger->log(LogLevel::Error, "m", "{}");

    std::string tags;
    // The tag starts at offset 32: 30 characters of timestamp, then " [", then the three letters.
    for (const auto& line : read_lines(logger->log_path())) tags += line.substr(32, 3) + " ";
    EXPECT_EQ(tags, c.written);
  }
}

TEST_F(LoggerTest, LineCarriesIdentityMessageAndContext) {
  struct Case {
    const char* name;
    std::optional<std::string> project, session;
    LogLevel level;
    std::string message;
    std::optional<std::string> context;
    std::string expected;  // the file's text after the timestamp
  };
  // `pr=` and `sn=` appear only when set; a context follows " | ", an empty message leaves two
  // spaces before it, and a line feed in the message is written as it is.
  const Case cases[] = {
      {"process only", std::nullopt, std::nullopt, LogLevel::Info, "hello", std::nullopt,
       " [INF] ps=CLI: hello\n"},
      {"project and session", "p1", "s1", LogLevel::Warn, "careful", std::nullopt,
       " [WRN] ps=CLI pr=p1 sn=s1: careful\n"},
      {"session without project", std::nullopt, "s1", LogLevel::Error, "x", std::nullopt,
       " [ERR] ps=CLI sn=s1: x\n"},
      {"context", "p1", std::nullopt, LogLevel::Info, "done", R"({"a":1,"b":"two"})",
       " [INF] ps=CLI pr=p1: done | {\"a\":1,\"b\":\"two\"}\n"},
      {"empty context", std::nullopt, std::nullopt, LogLevel::Info, "", "{}",
       " [INF] ps=CLI:  | {}\n"},
      {"line feed kept", std::nullopt, std::nullopt, LogLevel::Info, "a\nb | c", std::nullopt,
       " [INF] ps=CLI: a\nb | c\n"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = home_ / std::to_string(index++);
    // The lambda returns the creation result unchanged when it failed or needs no session, and
    // otherwise moves the logger into `with_session_id`.
    auto logger = [&]() -> Logger::Created {
      auto created = c.project ? Logger::new_in_dir_with_project("CLI", *c.project, dir)
                               : Logger::new_in_dir("CLI", dir);
      if (!created || !c.session) return created;
      return std::move(*created).with_session_id(*c.session);
    }();
    ASSERT_TRUE(logger.has_value());
    if (c.context) {
      logger->log(c.level, c.message, *c.context);
    } else {
      logger->log(c.level, c.message);
    }
    EXPECT_EQ(without_timestamp(read_file(logger->log_path())), c.expected);
  }
}

TEST_F(LoggerTest, TimestampCarriesTheLocalOffset) {
  struct Case {
    const char* tz;  // POSIX form: the offset is UTC minus local
    const char* offset;
  };
  // "AAA-05:30" puts local time five and a half hours ahead of UTC, so the printed offset is
  // "+05:30"; "BBB+03" prints as "-03:00".
  const Case cases[] = {{"AAA-05:30", "+05:30"}, {"BBB+03", "-03:00"}, {"UTC0", "+00:00"}};
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    set_env("TZ", c.tz);
    ::tzset();
    auto logger = Logger::new_in_dir("CLI", home_ / std::to_string(index++));
    ASSERT_TRUE(logger.has_value());
    logger->info("m");
    const std::string text = read_file(logger->log_path());
    ASSERT_GE(text.size(), kTimestampLength);
    // The offset is the last six characters of the timestamp, offsets 24 to 29.
    EXPECT_EQ(text.substr(kTimestampLength - 6, 6), c.offset);
  }
}

// Tests of the failures to create the directory or open the file follow.

TEST_F(LoggerTest, DirectoryThatCannotBeCreatedFailsCreateDirAll) {
  // A plain file where a directory must go makes `create_dir_all` fail, both for a directory given
  // directly and for one derived from HOME.
  std::ofstream(home_ / "plain-file") << "x";
  struct Case {
    const char* name;
    std::string home;
    fs::path dir;  // empty: the default directory
    std::string expected_path;
  };
  const std::string blocker = (home_ / "plain-file").string();
  const Case cases[] = {
      {"given directory under a file", home_.path().string(), home_ / "plain-file/logs",
       blocker + "/logs"},
      {"home is a file", blocker, {}, blocker + "/.quillmore/vemo/logs"},
      // Cut at the NUL, the path would name the directory "logs" instead.
      {"NUL in the directory", home_.path().string(), home_ / std::string("logs\0x", 6),
       (home_ / "logs").string() + std::string("\0x", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_env("HOME", c.home);
    auto logger = c.dir.empty() ? Logger::new_default("CLI") : Logger::new_in_dir("CLI", c.dir);
    ASSERT_FALSE(logger.has_value());
    const auto& failure = file_failure(logger.error());
    EXPECT_EQ(failure.op, "create_dir_all");
    EXPECT_EQ(failure.path, c.expected_path);
    EXPECT_TRUE(failure.source);
    // No case may create `logs` directly under HOME; in the NUL case that would mean the name was
    // cut at the NUL.
    EXPECT_FALSE(fs::exists(home_ / "logs"));

    auto error = Error::from_logger_error(logger.error());
    EXPECT_EQ(error.kind(), ErrorKind::FileIoError);
    // `rfind` from position 0 returning 0 is a starts-with check; the operating-system error text
    // after the prefix is not compared.
    EXPECT_EQ(error.message().rfind("Failed to create_dir_all '" + c.expected_path + "': ", 0),
              0u)
        << error.message();
  }
}

TEST_F(LoggerTest, FileThatCannotBeOpenedFailsOpen) {
  // A directory where the day's file belongs; made for the next day too, should midnight pass.
  const fs::path dir = home_ / "logs";
  const auto today = utc_today();
  // A directory standing at the day file's path makes the open fail with `is_a_directory`.
  fs::create_directories(dir / log_file_name(today));
  fs::create_directories(dir / log_file_name(today + std::chrono::days(1)));

  auto logger = Logger::new_in_dir("CLI", dir);
  ASSERT_FALSE(logger.has_value());
  const auto& failure = file_failure(logger.error());
  EXPECT_EQ(failure.op, "open");
  // Only the prefix is checked because the file name depends on which of the two days was current.
  EXPECT_EQ(failure.path.rfind((dir / "vemo").string(), 0), 0u) << failure.path;
  EXPECT_EQ(failure.source, std::errc::is_a_directory);

  auto error = Error::from_logger_error(logger.error());
  EXPECT_EQ(error.code(), 1023);
  EXPECT_EQ(error.message().rfind("Failed to open '" + failure.path + "': ", 0), 0u);
}

}  // namespace
}  // namespace vemo::logger
