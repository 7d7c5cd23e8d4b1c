#pragma once

// A file opened for appending, shared with every other process that appends to it: each write
// lands at the end of the file, whatever the others wrote. Move-only; closed on destruction.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace vemo::logger {

class AppendFile {
 public:
  // Opens `path` for appending, creating it with permission bits 0666 (less the process's
  // file-creation mask) when missing; existing content is kept. The descriptor is not inherited
  // by programs the process executes.
  [[nodiscard]] static std::expected<AppendFile, std::error_code> open(
      const std::filesystem::path& path);

  AppendFile(AppendFile&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), torn_(other.torn_) {}
  ~AppendFile();

  // Appends `data`, a record ending in a line feed, with one write, so that records appended at
  // once by other descriptors never land inside it. Only when the system takes part of it (a
  // nearly full disk, a signal) does the rest follow in further writes. Returns whether all of
  // it was written. A record that a failed write cut short stays in the file; the next append
  // first ends it with a line feed, so that the next record starts a line of its own.
  bool append(std::string_view data) noexcept;

 private:
  explicit AppendFile(int fd) : fd_(fd) {}

  // Writes all of `data`, or as much as the system takes before a write fails.
  std::size_t write_all(std::string_view data) const noexcept;

  int fd_;
  // Whether the last record written ends without its line feed.
  bool torn_ = false;
};

}  // namespace vemo::logger
