/*
 * Builds loggers that append formatted lines to the file of one UTC day. The four factories all
 * pass through open, which checks and creates the directory, opens that day's file and reads the
 * minimum level from the environment. log drops lines below that level, formats the whole line
 * without the lock, then appends it under the mutex. with_session_id sets the only identity field
 * that is added after creation.
 */
#include "logger/logger.h"

#include <cstdlib>
#include <iterator>
#include <utility>

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "logger/log_time.h"

namespace vemo::logger {
namespace {

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    // U8_NEXT advances i past one code point and sets c negative on an ill-formed sequence, so the
    // loop stops at the first bad byte.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// The variable's value when it is set and valid UTF-8.
std::optional<std::string_view> unicode_env(const char* name) {
  const char* value = std::getenv(name);
  // A value that is not UTF-8 counts as unset, so callers fall back to their defaults.
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string_view(value);
}

LogLevel level_from_env() {
  const auto text = unicode_env("VEMO_LOG_LEVEL");
  if (!text) return LogLevel::Info;
  // A text that is not a level gives Info without a message; the parse error is discarded.
  return LogLevel::parse(*text).value_or(LogLevel::Info);
}

LoggerError file_error(std::string op, const std::filesystem::path& path, std::error_code source) {
  return LoggerError{LoggerError::File{std::move(op), path.string(), source}};
}

}  // namespace

std::filesystem::path default_log_dir() {
  auto home = unicode_env("HOME");
  if (!home) home = unicode_env("USERPROFILE");
  return std::filesystem::path(home.value_or(".")) / ".quillmore" / "vemo" / "logs";
}

Logger::Created Logger::new_default(std::string process) {
  return open(std::move(process), std::nullopt, default_log_dir());
}

Logger::Created Logger::new_with_project(std::string process, std::string project_id) {
  return open(std::move(process), std::move(project_id), default_log_dir());
}

Logger::Created Logger::new_in_dir(std::string process, const std::filesystem::path& directory) {
  return open(std::move(process), std::nullopt, directory);
}

Logger::Created Logger::new_in_dir_with_project(std::string process, std::string project_id,
                                                const std::filesystem::path& directory) {
  return open(std::move(process), std::move(project_id), directory);
}

Logger::Created Logger::open(std::string process, std::optional<std::string> project_id,
                             const std::filesystem::path& directory) {
  // The system reads a path only up to a NUL byte, so such a path would name another directory.
  if (directory.native().find('\0') != std::string::npos) {
    return std::unexpected(file_error("create_dir_all", directory,
                                      std::make_error_code(std::errc::invalid_argument)));
  }
  // An empty directory is the current one, which exists.
  if (!directory.empty()) {
    std::error_code ec;
    // create_directories reports no error when the directory already exists.
    std::filesystem::create_directories(directory, ec);
    if (ec) return std::unexpected(file_error("create_dir_all", directory, ec));
  }
  // The day is fixed here, so a logger opened just before midnight UTC keeps writing to that day's
  // file afterwards.
  auto log_path = directory / log_file_name(utc_today());
  auto file = AppendFile::open(log_path);
  if (!file) return std::unexpected(file_error("open", log_path, file.error()));
  return Logger(std::move(process), std::move(log_path), std::move(project_id),
                std::move(*file), level_from_env());
}

Logger::Logger(std::string process, std::filesystem::path log_path,
               std::optional<std::string> project_id, AppendFile file, LogLevel min_level)
    : process_(std::move(process)),
      log_path_(std::move(log_path)),
      project_id_(std::move(project_id)),
      file_(std::move(file)),
      min_level_(min_level) {}

// The mutex is not moved; the new logger gets a fresh one, so a thread still logging through
// `other` would not be serialised with this one.
Logger::Logger(Logger&& other) noexcept
    : process_(std::move(other.process_)),
      log_path_(std::move(other.log_path_)),
      project_id_(std::move(other.project_id_)),
      session_id_(std::move(other.session_id_)),
      file_(std::move(other.file_)),
      min_level_(other.min_level_) {}

Logger Logger::with_session_id(std::string session_id) && {
  // The rvalue qualifier makes the call consume the logger: the session is set on this object, and
  // then its contents move into the one returned.
  session_id_ = std::move(session_id);
  return std::move(*this);
}

void Logger::log(LogLevel level, std::string_view message,
                 std::optional<std::string_view> context) noexcept {
  // The check comes before formatting, so a suppressed line costs no clock read and no allocation.
  if (level < min_level_) return;
  try {
    const std::string line = format_line(level, message, context);
    std::lock_guard lock(file_mutex_);
    // The result of append is ignored; a partial write is repaired by the next append, which first
    // ends the cut line.
    file_.append(line);
  } catch (...) {
    // Out of memory or a mutex that cannot be taken: the line is lost like a failed write.
  }
}

std::string Logger::format_line(LogLevel level, std::string_view message,
                                std::optional<std::string_view> context) const {
  std::string line;
  auto out = std::back_inserter(line);
  // ps= is always written, pr= and sn= only when set; for example, "<time> [INF] ps=cli sn=s1:
  // started".
  fmt::format_to(out, "{} [{}] ps={}", format_timestamp(local_now()), level.tag(), process_);
  if (project_id_) fmt::format_to(out, " pr={}", *project_id_);
  if (session_id_) fmt::format_to(out, " sn={}", *session_id_);
  fmt::format_to(out, ": {}", message);
  if (context) fmt::format_to(out, " | {}", *context);
  line.push_back('\n');
  return line;
}

}  // namespace vemo::logger
