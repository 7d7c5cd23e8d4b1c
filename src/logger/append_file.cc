/*
 * Wraps a descriptor opened in append mode: write_all retries short and interrupted writes until
 * the data is done or the system refuses, and append uses the count it returns to track a record
 * cut short.
 */
#include "logger/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vemo::logger {

std::expected<AppendFile, std::error_code> AppendFile::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  return AppendFile(fd);
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool AppendFile::append(std::string_view data) noexcept {
  if (torn_) {
    // If even the line feed fails, torn_ stays set, so the next append tries again to end the cut
    // record.
    if (write_all("\n") == 0) return false;
    torn_ = false;
  }
  const std::size_t written = write_all(data);
  // Torn only when some but not all bytes landed; a write that put nothing in the file leaves no
  // partial record to end.
  torn_ = written > 0 && written < data.size();
  return written == data.size();
}

std::size_t AppendFile::write_all(std::string_view data) const noexcept {
  std::size_t total = 0;
  while (total < data.size()) {
    const ssize_t written = ::write(fd_, data.data() + total, data.size() - total);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    total += static_cast<std::size_t>(written);
  }
  return total;
}

}  // namespace vemo::logger
