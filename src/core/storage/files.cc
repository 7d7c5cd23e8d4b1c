#include "core/storage/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "core/storage/paths.h"
#include "core/storage/regular_file.h"
#include "core/storage/unique_fd.h"
#include "core/types/json_text.h"

namespace vemo::registry {
namespace fs = std::filesystem;

namespace {

[[nodiscard]] std::unexpected<Error> last_io_error(Error::Where where = Error::Where::current()) {
  return std::unexpected(Error::io(OsError::last(), where));
}

// Runs a system call again while a signal interrupts it.
template <typename Call>
auto retry_interrupted(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

[[nodiscard]] Result<std::string> read_all(const fs::path& path) {
  auto bytes = read_regular_file(path);
  if (!bytes) return std::unexpected(Error::io(std::move(bytes.error().error)));
  return std::move(*bytes);
}

[[nodiscard]] Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = retry_interrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n < 0) return last_io_error();
    if (n == 0) {
      return std::unexpected(Error::io(OsError::custom("failed to write whole buffer")));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kUnitTemporarySuffix = ".json.tmp";
constexpr std::size_t kDigestDigits = 32;

// The name of the temporary file of the file named `name`: "<name>.tmp", so "<id>.json.tmp" for
// a unit file, whenever that fits. For the longest names it does not, and the name is "." and
// the 32 hexadecimal digits of the name's XXH3-128 digest, then ".tmp": 37 bytes whatever the
// name, and never the name of a unit file or of an id's "<id>.json.tmp".
std::string temporary_name(const std::string& name) {
  if (name.size() + kTemporarySuffix.size() <= kMaxFileNameBytes) {
    return name + std::string(kTemporarySuffix);
  }
  const XXH128_hash_t digest = XXH3_128bits(name.data(), name.size());
  return fmt::format(".{:016x}{:016x}{}", digest.high64, digest.low64, kTemporarySuffix);
}

// Whether `name` is one that temporary_name gives.
bool is_temporary_name(std::string_view name) {
  if (name.ends_with(kUnitTemporarySuffix)) return true;
  if (name.size() != 1 + kDigestDigits + kTemporarySuffix.size() || !name.starts_with('.') ||
      !name.ends_with(kTemporarySuffix)) {
    return false;
  }
  return std::ranges::all_of(name.substr(1, kDigestDigits), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

fs::path temporary_path(const fs::path& path) {
  return path.parent_path() / temporary_name(path.filename().native());
}

}  // namespace

void merge_json(nlohmann::json& target, const nlohmann::json& source) {
  if (!target.is_object() || !source.is_object()) {
    target = source;
    return;
  }
  for (const auto& [key, value] : source.items()) merge_json(target[key], value);
}

Result<void> write_file_atomically(const fs::path& path, std::string_view bytes) {
  const auto tmp = temporary_path(path);
  // Whatever is left at the temporary path (a killed writer's file, or a FIFO or link planted
  // there) is removed, never opened: opening it could wait forever or write through the link.
  // Should something appear there again before the exclusive create, the write fails.
  (void)::unlink(tmp.c_str());
  UniqueFd file(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.valid()) return last_io_error();
  if (auto written = write_all(file.get(), bytes); !written) return written;
  // Flushed before the rename, or a crash could leave the new name on an empty file.
  if (retry_interrupted([&] { return ::fdatasync(file.get()); }) != 0) return last_io_error();
  if (!file.close()) return last_io_error();
  if (::rename(tmp.c_str(), path.c_str()) != 0) return last_io_error();
  return {};
}

Result<void> write_json_atomically(const fs::path& path, const nlohmann::json& value) {
  std::string text;
  json_text::print_pretty(value, text);
  text.push_back('\n');
  return write_file_atomically(path, text);
}

Result<void> write_unit_file(const fs::path& path, const CodeUnit& document) {
  auto value = document.to_json_value();
  if (auto stored_text = read_all(path)) {
    if (auto stored = json_text::parse(*stored_text)) {
      merge_json(*stored, value);
      return write_json_atomically(path, *stored);
    }
  }
  return write_json_atomically(path, value);
}

Result<void> sync_registry_dir(const fs::path& root) {
  const auto dir = registry_dir(root);
  auto exists = paths::entry_exists(dir);
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (!*exists) return {};
  UniqueFd file(::open(dir.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return last_io_error();
  if (retry_interrupted([&] { return ::fsync(file.get()); }) != 0) return last_io_error();
  return {};
}

void remove_leftover_temporary_files(const fs::path& root) {
  // Read with readdir, names only: no path is built for the many entries that are kept.
  DIR* dir = ::opendir(registry_dir(root).c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (is_temporary_name(entry->d_name)) (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

Result<nlohmann::json> read_json_file(const fs::path& path) {
  auto bytes = read_all(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto value = json_text::parse(*bytes);
  if (!value) return std::unexpected(Error::json(std::move(value.error())));
  return std::move(*value);
}

}  // namespace vemo::registry
