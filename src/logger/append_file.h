#pragma once

// A file opened for appending, shared with every other process that appends to it: each write
// lands at the end of the file, whatever the others wrote. Move-only; closed on destruction.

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

  AppendFile(AppendFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~AppendFile();

  // Appends `data` with one write, so that records appended at once by other descriptors
  // never land inside it. Only when the system takes part of it (a nearly full disk, a signal)
  // does the rest follow in further writes. Returns whether all of it was written.
  bool append(std::string_view data) const noexcept;

 private:
  explicit AppendFile(int fd) : fd_(fd) {}

  int fd_;
};

}  // namespace vemo::logger
