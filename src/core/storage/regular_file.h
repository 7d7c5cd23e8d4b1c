#pragma once

// Reading files that another process may replace, remove or plant at any moment: unit files and
// the files whose digests are taken. Only regular files are read (symbolic links are followed),
// the open never waits, and no read goes past the size the file had when it was opened, so a
// FIFO, a device or an endless file can neither block a reader nor exhaust its memory.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "core/error/error.h"
#include "core/storage/unique_fd.h"

namespace vemo::registry {

// A failed open or read: the step that failed, "open" or "read", and the reason.
struct ReadFailure {
  const char* op;
  OsError error;
};

// A regular file open for reading, read from its start.
class RegularFile {
 public:
  // Opens `path` read-only without waiting (a FIFO without writer would otherwise block the
  // open), following symbolic links. Fails at "open" with the OS error (ENOENT when nothing is
  // there, paths::nul_path_error() for a path holding NUL, which names no file), and at "read"
  // when what was opened is not a regular file (not_regular_file_error).
  [[nodiscard]] static std::expected<RegularFile, ReadFailure> open(
      const std::filesystem::path& path);

  // The size at open: no read goes further.
  std::uint64_t size() const { return size_; }

  // Reads the next bytes, at most `capacity`. The count read; 0 once the size at open is reached
  // or at the end of the file; -1 with errno set when the read fails (an interruption by a
  // signal included: the caller decides whether to try again).
  ssize_t read_some(void* buffer, std::size_t capacity);

 private:
  RegularFile(UniqueFd file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

  UniqueFd file_;
  std::uint64_t size_;
  std::uint64_t offset_ = 0;
};

// The whole content of the regular file at `path`, as far as its size at open.
[[nodiscard]] std::expected<std::string, ReadFailure> read_regular_file(
    const std::filesystem::path& path);

// The same into `out`, which keeps its storage: a thread that reads many files reuses one buffer,
// and no byte is written twice. After a failure `out` holds no meaningful content.
[[nodiscard]] std::expected<void, ReadFailure> read_regular_file(const std::filesystem::path& path,
                                                                 std::string& out);

// Why a file of type `mode` (st_mode) is not read: "Is a directory" (EISDIR, as reading a
// directory reports it) for a directory, "Not a regular file (FIFO)" and the like otherwise.
OsError not_regular_file_error(mode_t mode);

// Whether the operating system reported that the file was not there: for a file that a listing
// named, that it was removed since.
bool is_file_not_found(const Error& error);

}  // namespace vemo::registry
