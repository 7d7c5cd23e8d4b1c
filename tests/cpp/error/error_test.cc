/*
 * Pins the error type's public contract: the table of kind names and numeric codes, the message
 * and JSON details each factory renders, the source location captured where an error is built, and
 * the error-info form with its trace of chained errors. It also checks how logger failures are
 * converted into errors. message_cases holds one or more cases per kind, and a single loop checks
 * code, message and details for each, so a new kind needs a new case there.
 */
#include "core/error/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "logger/logger_error.h"

namespace vemo {
namespace {

using nlohmann::json;

// Codes run from 1001 to 1023 with 1012 absent, which gives 22 kinds; because of that gap, index
// 11 holds 1013 rather than 1012.
TEST(ErrorCodeTable, HasTwentyTwoKindsInCodeOrderWithout1012) {
  const auto table = error::error_code_table();
  ASSERT_EQ(table.size(), 22u);
  EXPECT_EQ(table.front(), (std::pair<std::string, std::int32_t>{"RegistryNotFound", 1001}));
  EXPECT_EQ(table[11], (std::pair<std::string, std::int32_t>{"InvalidChecksumMode", 1013}));
  EXPECT_EQ(table.back(), (std::pair<std::string, std::int32_t>{"FileIoError", 1023}));
  // Starting at 1 lets each entry be compared with the one before it, which proves the codes
  // strictly increase and none of them is 1012.
  for (std::size_t i = 1; i < table.size(); ++i) {
    EXPECT_NE(table[i].second, 1012);
    EXPECT_GT(table[i].second, table[i - 1].second);
  }
}

// One expected rendering; details is nullopt for kinds whose errors carry no details object.
struct MessageCase {
  Error error;
  std::int32_t code;
  std::string message;
  std::optional<json> details;
};

std::vector<MessageCase> message_cases() {
  // Built once and shared by the io and file_io cases, whose messages end with the system text and
  // the errno value in parentheses.
  const OsError not_found(std::error_code(ENOENT, std::system_category()));
  return {
      {Error::registry_not_found("/r"), 1001, "Registry not found at path: /r",
       json{{"path", "/r"}}},
      {Error::registry_already_exists("/r"), 1002, "Registry already exists at path: /r",
       json{{"path", "/r"}}},
      {Error::code_unit_not_found("u1"), 1003, "Code unit not found: u1", json{{"id", "u1"}}},
      {Error::code_unit_already_exists("u1"), 1004, "Code unit already exists: u1",
       json{{"id", "u1"}}},
      {Error::invalid_state_transition("a", "b"), 1005, "Invalid state transition from a to b",
       json{{"from", "a"}, {"to", "b"}}},
      {Error::lock_error("busy"), 1006, "Lock acquisition failed: busy",
       json{{"message", "busy"}}},
      {Error::validation("bad"), 1007, "Validation error: bad", json{{"message", "bad"}}},
      {Error::io(not_found), 1008, "IO error: No such file or directory (os error 2)",
       std::nullopt},
      {Error::json({"EOF while parsing a value", 3, 7}), 1009,
       "JSON error: EOF while parsing a value at line 3 column 7", std::nullopt},
      {Error::json({"no position", 0, 0}), 1009, "JSON error: no position", std::nullopt},
      {Error::invalid_path("a/b"), 1010, "Invalid path: a/b", json{{"path", "a/b"}}},
      {Error::filter("x"), 1011, "Filter error: x", json{{"message", "x"}}},
      {Error::invalid_checksum_mode(""), 1013,
       "Invalid checksum mode '': expected one of none, source, converted, snapshot, all",
       json{{"input", ""}}},
      {Error::cycle_detected("a -> b -> a"), 1014, "Dependency cycle detected: a -> b -> a",
       json{{"message", "a -> b -> a"}}},
      {Error::write_succeeded_refresh_failed(Error::validation("x")), 1015,
       "Write succeeded but dependency refresh failed", std::nullopt},
      {Error::scoped_refresh_requires_full_refresh("m"), 1016,
       "Scoped refresh requires a full refresh first: m", json{{"message", "m"}}},
      {Error::scoped_refresh_unresolved_dependency("d"), 1017,
       "Scoped refresh encountered unresolved dependency ID: d", json{{"id", "d"}}},
      {Error::hook_reentrant(), 1018,
       "Write methods cannot be called from inside a before_persist hook", std::nullopt},
      {Error::duplicate_batch_id("a", 0, 2, 3), 1019,
       "Batch contains duplicate ID 'a' (first at index 0, duplicate at index 2 of 3)",
       json{{"batchSize", 3u}, {"duplicateIndex", 2u}, {"firstIndex", 0u}, {"id", "a"}}},
      {Error::schema_version_newer_than_supported(2, 1), 1020,
       "Schema version 2 is newer than supported version 1. Upgrade the library to read this "
       "document.",
       json{{"documentVersion", 2}, {"supportedVersion", 1}}},
      {Error::schema_version_newer_than_supported(-3, 1), 1020,
       "Schema version -3 is newer than supported version 1. Upgrade the library to read this "
       "document.",
       json{{"documentVersion", -3}, {"supportedVersion", 1}}},
      {Error::schema_migration("m", std::nullopt), 1021, "Schema migration failed: m",
       json{{"context", nullptr}, {"message", "m"}}},
      {Error::schema_migration("m", json{{"k", 1}}), 1021, "Schema migration failed: m",
       json{{"context", {{"k", 1}}}, {"message", "m"}}},
      {Error::registry_schema_migration_required(0, 1), 1022,
       "Document at schema version 0 requires registry-aware migration to reach version 1. Run "
       "migrate_schema_all() first.",
       json{{"documentVersion", 0}, {"targetVersion", 1}}},
      {Error::file_io("open", "a/b.sql", not_found), 1023,
       "Failed to open 'a/b.sql': No such file or directory (os error 2)",
       json{{"op", "open"}, {"path", "a/b.sql"}}},
  };
}

TEST(ErrorMessages, EveryKindRendersItsTemplateCodeAndDetails) {
  for (const auto& c : message_cases()) {
    // SCOPED_TRACE labels each failure with the expected message, which identifies the case
    // because the loop has no index.
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.details(), c.details);
    if (c.details) {
      EXPECT_EQ(c.details->dump(), c.error.details()->dump());  // key order
    }
  }
}

// The dump lists its keys in byte order: batchSize, duplicateIndex, firstIndex, id.
TEST(ErrorMessages, DuplicateBatchIdDetailsComeOutInByteOrder) {
  EXPECT_EQ(Error::duplicate_batch_id("a", 0, 2, 3).details()->dump(),
            R"({"batchSize":3,"duplicateIndex":2,"firstIndex":0,"id":"a"})");
}

// An OsError made from a message alone has no number, so no os error suffix is appended.
TEST(ErrorMessages, OsErrorWithoutNumberUsesItsOwnMessage) {
  EXPECT_EQ(Error::io(OsError::custom("failed to fill whole buffer")).message(),
            "IO error: failed to fill whole buffer");
}

// Each factory records the place it was called from, with the file path relative to the source
// root rather than absolute.
TEST(ErrorLocations, AreRelativeToTheSourceRoot) {
  const auto error = Error::hook_reentrant();
  // The error was built on the line above, hence the minus one.
  const std::uint32_t line = __LINE__ - 1;
  EXPECT_EQ(error.location().file, "tests/cpp/error/error_test.cc");
  EXPECT_EQ(error.location().line, line);
  // Only a lower bound is checked for the column, which depends on where the call expression
  // starts.
  EXPECT_GE(error.location().column, 1u);
  // The trace location is the file, line and column joined by colons.
  EXPECT_EQ(error.to_error_info().trace[0].location,
            fmt::format("tests/cpp/error/error_test.cc:{}:{}", line, error.location().column));
}

// An error that wraps nothing yields one trace entry that repeats its own message, and the info
// carries the error's details.
TEST(ErrorInfo, PlainErrorHasOneTraceEntryAndItsDetails) {
  const auto info = Error::file_io("open", "x", OsError(std::error_code(ENOENT,
                                                                       std::system_category())))
                        .to_error_info();
  EXPECT_EQ(info.code, 1023);
  ASSERT_EQ(info.trace.size(), 1u);
  EXPECT_EQ(info.trace[0].message, info.message);
  EXPECT_TRUE(info.trace[0].message.ends_with("No such file or directory (os error 2)"));
  EXPECT_EQ(info.details, (json{{"op", "open"}, {"path", "x"}}));

  // Kinds without details leave the info's details empty rather than holding an empty object.
  const auto hook = Error::hook_reentrant().to_error_info();
  EXPECT_EQ(hook.code, 1018);
  EXPECT_EQ(hook.trace.size(), 1u);
  EXPECT_FALSE(hook.details.has_value());
}

// Wrapping twice gives three trace entries, outermost first, and the info reports only the
// outermost error's details, which this kind lacks.
TEST(ErrorInfo, ChainedErrorTracesItsInnerErrorsWithoutTheirDetails) {
  const auto cycle = Error::cycle_detected("a -> b -> a");
  // Taken before wrapping, so the test can show that the innermost trace entry keeps the cycle
  // error's own location.
  const auto inner_location = cycle.location().to_string();
  const auto outer = Error::write_succeeded_refresh_failed(
      Error::write_succeeded_refresh_failed(cycle));
  const auto info = outer.to_error_info();
  EXPECT_EQ(info.code, 1015);
  EXPECT_EQ(info.message, "Write succeeded but dependency refresh failed");
  EXPECT_FALSE(info.details.has_value());
  ASSERT_EQ(info.trace.size(), 3u);
  EXPECT_EQ(info.trace[1].message, "Write succeeded but dependency refresh failed");
  EXPECT_EQ(info.trace[2].message, "Dependency cycle detected: a -> b -> a");
  EXPECT_EQ(info.trace[2].location, inner_location);
  // The outer error was built on a later line, so its location differs from the inner one.
  EXPECT_NE(info.trace[0].location, inner_location);
}

// An invalid level becomes a validation error whose message keeps the level text exactly as the
// logger wrote it, capital V included.
TEST(ErrorFromLogger, InvalidLevelKeepsTheCallersCase) {
  const auto error = Error::from_logger_error(
      {logger::LoggerError::InvalidLevel{
          "Invalid log level 'Verbose': expected one of debug, info, warn, error"}});
  EXPECT_EQ(error.code(), 1007);
  EXPECT_EQ(error.message(),
            "Validation error: Invalid log level 'Verbose': expected one of debug, info, warn, "
            "error");
  // The location is the conversion site inside the library, not this test, because the error is
  // built there.
  EXPECT_EQ(error.location().file, "src/core/error/error.cc");
}

TEST(ErrorFromLogger, FileFailureBecomesFileIoError) {
  // A file failure maps to FileIoError, with the logger's operation name and path placed in the
  // message.
  const auto error = Error::from_logger_error({logger::LoggerError::File{
      "create_dir_all", "/x/logs", std::error_code(EACCES, std::system_category())}});
  EXPECT_EQ(error.kind(), ErrorKind::FileIoError);
  EXPECT_EQ(error.message(), "Failed to create_dir_all '/x/logs': Permission denied (os error 13)");
  // The OS error is kept alongside the message, so callers can test it against std::errc values.
  ASSERT_NE(error.os_error(), nullptr);
  EXPECT_TRUE(error.os_error()->is(std::errc::permission_denied));
}

}  // namespace
}  // namespace vemo
