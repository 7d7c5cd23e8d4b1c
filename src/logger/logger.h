#pragma once

// The unified logger: human-readable lines appended to one file per UTC day that every process
// of a project shares, each line carrying the writer's process, project and session.
//
// One logger may be used from several threads at once: its lines are serialised by its own
// mutex. Loggers in this and other processes share only the file; each line reaches it in one
// append, so lines of different writers never mix within a line. Writing never reports a
// failure: a line that cannot be written is lost.

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "logger/append_file.h"
#include "logger/log_level.h"
#include "logger/logger_error.h"

namespace vemo::logger {

class Logger {
 public:
  using Created = std::expected<Logger, LoggerError>;

  // In the default directory (default_log_dir()), without or with a project.
  [[nodiscard]] static Created new_default(std::string process);
  [[nodiscard]] static Created new_with_project(std::string process, std::string project_id);
  // In `directory`, without or with a project.
  [[nodiscard]] static Created new_in_dir(std::string process,
                                          const std::filesystem::path& directory);
  [[nodiscard]] static Created new_in_dir_with_project(std::string process,
                                                       std::string project_id,
                                                       const std::filesystem::path& directory);

  // Creates `directory` with its missing parents, then opens (creating it if needed) the file
  // of the current UTC day, vemoYYYYMMDD.log, in it for appending; the logger keeps that file
  // for its whole life, past midnight too. The minimum level is read from VEMO_LOG_LEVEL now;
  // unset, not UTF-8 or not a level, it is Info. Fails with a file failure, op
  // "create_dir_all" naming the directory or "open" naming the file.
  [[nodiscard]] static Created open(std::string process, std::optional<std::string> project_id,
                                    const std::filesystem::path& directory);

  // Moves the open file and identity over; not while another thread is logging through `other`.
  Logger(Logger&& other) noexcept;

  // The same logger with its session set (a previous one is replaced).
  [[nodiscard]] Logger with_session_id(std::string session_id) &&;

  // Writes one line when `level` is at least min_level(): "<time> [<tag>] <identity>: <message>"
  // and, with a context, " | <context>", then a line feed. Message and context are written as
  // given, line feeds included. Never fails; a line that cannot be written is dropped, and the
  // next line starts a line of its own even when a failed write left part of one in the file.
  void log(LogLevel level, std::string_view message,
           std::optional<std::string_view> context = std::nullopt) noexcept;
  void debug(std::string_view message) noexcept { log(LogLevel::Debug, message); }
  void info(std::string_view message) noexcept { log(LogLevel::Info, message); }
  void warn(std::string_view message) noexcept { log(LogLevel::Warn, message); }
  void error(std::string_view message) noexcept { log(LogLevel::Error, message); }

  const std::string& process() const { return process_; }
  const std::filesystem::path& log_path() const { return log_path_; }
  const std::optional<std::string>& project_id() const { return project_id_; }
  const std::optional<std::string>& session_id() const { return session_id_; }
  LogLevel min_level() const { return min_level_; }

 private:
  Logger(std::string process, std::filesystem::path log_path,
         std::optional<std::string> project_id, AppendFile file, LogLevel min_level);

  // The whole line, formatted before the lock is taken.
  std::string format_line(LogLevel level, std::string_view message,
                          std::optional<std::string_view> context) const;

  std::string process_;
  std::filesystem::path log_path_;  // fixed at creation
  std::optional<std::string> project_id_;
  std::optional<std::string> session_id_;
  AppendFile file_;
  // Keeps this logger's lines whole even when the system takes a line in several writes.
  std::mutex file_mutex_;
  LogLevel min_level_;
};

// The default log directory: HOME, else USERPROFILE (each when set and valid UTF-8, used as it
// is even when empty), else ".", followed by .quillmore/vemo/logs.
std::filesystem::path default_log_dir();

}  // namespace vemo::logger
