/*
 * Opens a path once, checks with fstat on that same descriptor that it is a regular file, and
 * records its size at that moment. RegularFile::read_some then hands out bytes only up to that
 * recorded size. read_regular_file sizes the caller's buffer to the recorded size before reading,
 * fills it through read_some, retries interrupted reads, and keeps only the bytes actually
 * obtained.
 */
#include "core/storage/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "core/storage/paths.h"

namespace vemo::registry {

std::expected<RegularFile, ReadFailure> RegularFile::open(const std::filesystem::path& path) {
  // c_str() ends at the first NUL, so without this check ::open would be given a shorter path and
  // would name a different file.
  if (paths::holds_nul(path)) return std::unexpected(ReadFailure{"open", paths::nul_path_error()});
  // Without O_NONBLOCK the open of a FIFO waits for a writer, possibly forever. On a regular
  // file the flag changes nothing.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return std::unexpected(ReadFailure{"open", OsError::last()});
  struct stat st;
  // fstat runs on the opened descriptor, not on the path, so the type checked is that of the file
  // actually opened, even if the path is replaced in between.
  if (::fstat(file.get(), &st) != 0) return std::unexpected(ReadFailure{"read", OsError::last()});
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(ReadFailure{"read", not_regular_file_error(st.st_mode)});
  }
  // st_size is a signed off_t; clamping it to 0 keeps a negative value from becoming a huge
  // unsigned size.
  return RegularFile(std::move(file), static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0)));
}

ssize_t RegularFile::read_some(void* buffer, std::size_t capacity) {
  // offset_ never passes size_, because each read asks for at most the remainder, so the
  // subtraction cannot wrap. With size 10, offset 8 and capacity 4096, wanted is 2.
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size_ - offset_));
  // Once the size at open is reached, this returns 0 without a system call, even if the file has
  // grown since.
  if (wanted == 0) return 0;
  const ssize_t count = ::read(file_.get(), buffer, wanted);
  if (count > 0) offset_ += static_cast<std::uint64_t>(count);
  return count;
}

std::expected<std::string, ReadFailure> read_regular_file(const std::filesystem::path& path) {
  std::string bytes;
  if (auto read = read_regular_file(path, bytes); !read) return std::unexpected(read.error());
  return bytes;
}

std::expected<void, ReadFailure> read_regular_file(const std::filesystem::path& path,
                                                   std::string& out) {
  auto file = RegularFile::open(path);
  if (!file) return std::unexpected(std::move(file.error()));
  std::optional<ReadFailure> failure;
  // The bytes are read straight into the buffer: nothing fills it first.
  out.resize_and_overwrite(file->size(), [&](char* bytes, std::size_t size) {
    std::size_t used = 0;
    while (used < size) {
      const ssize_t count = file->read_some(bytes + used, size - used);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        failure = ReadFailure{"read", OsError::last()};
        // The lambda cannot return an error, so the failure is kept outside it, and returning 0
        // leaves `out` empty.
        return std::size_t{0};
      }
      if (count == 0) break;  // the file shrank since it was opened
      used += static_cast<std::size_t>(count);
    }
    // The string ends at `used`: a file of 100 bytes at open that shrank to 60 leaves 60 bytes in
    // `out`.
    return used;
  });
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

OsError not_regular_file_error(mode_t mode) {
  if (S_ISDIR(mode)) return OsError(std::make_error_code(std::errc::is_a_directory));
  // Each test is independent; a mode matching none of them keeps "unknown type".
  std::string_view type = "unknown type";
  if (S_ISFIFO(mode)) type = "FIFO";
  if (S_ISCHR(mode)) type = "character device";
  if (S_ISBLK(mode)) type = "block device";
  if (S_ISSOCK(mode)) type = "socket";
  return OsError::custom(fmt::format("Not a regular file ({})", type),
                         std::errc::operation_not_supported);
}

bool is_file_not_found(const Error& error) {
  const OsError* os = error.os_error();
  // Only errors carrying an OS error count; any other Error gives false.
  return os != nullptr && os->is(std::errc::no_such_file_or_directory);
}

}  // namespace vemo::registry
