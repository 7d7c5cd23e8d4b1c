#include "core/registry/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <system_error>

#include "core/registry/write_hooks.h"
#include "core/types/json_text.h"

namespace vemo {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGitignore = ".locks/\n";
constexpr std::string_view kUnitFileExtension = ".json";

// A NUL would cut the path short in every system call, so such a root names nothing.
bool holds_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

// Any entry at <root>/registry counts, whatever its kind; a dangling link does not.
bool registry_entry_exists(const fs::path& root) {
  if (holds_nul(root.native())) return false;
  struct stat st;
  return ::stat(registry::registry_dir(root).c_str(), &st) == 0;
}

[[nodiscard]] Result<void> create_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(Error::io(OsError(ec)));
  return {};
}

[[nodiscard]] Result<void> write_gitignore(const fs::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(Error::io(OsError::last()));
  ssize_t written = ::write(fd, kGitignore.data(), kGitignore.size());
  auto write_error = OsError::last();
  if (::close(fd) != 0 && written >= 0) return std::unexpected(Error::io(OsError::last()));
  if (written < 0) return std::unexpected(Error::io(write_error));
  if (static_cast<std::size_t>(written) != kGitignore.size()) {
    return std::unexpected(Error::io(OsError::custom("failed to write whole buffer")));
  }
  return {};
}

}  // namespace

CodeUnitRegistry::CodeUnitRegistry(fs::path root)
    : root_(std::move(root)), hooks_(registry::default_hooks()) {}

Result<CodeUnitRegistry> CodeUnitRegistry::init(const std::string& path) {
  fs::path root(path);
  if (registry_entry_exists(root)) return std::unexpected(Error::registry_already_exists(path));
  if (holds_nul(path)) {
    return std::unexpected(Error::io(OsError::custom("file name contained an unexpected NUL byte",
                                                     std::errc::invalid_argument)));
  }
  const auto dir = registry::registry_dir(root);
  if (auto made = create_dirs(dir); !made) return std::unexpected(std::move(made.error()));
  if (auto made = create_dirs(dir / ".locks"); !made) {
    return std::unexpected(std::move(made.error()));
  }
  if (auto written = write_gitignore(dir / ".gitignore"); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return CodeUnitRegistry(std::move(root));
}

Result<CodeUnitRegistry> CodeUnitRegistry::open(const std::string& path) {
  fs::path root(path);
  if (!registry_entry_exists(root)) return std::unexpected(Error::registry_not_found(path));
  return CodeUnitRegistry(std::move(root));
}

bool CodeUnitRegistry::exists(const std::string& path) { return registry_entry_exists(path); }

namespace registry {

fs::path registry_dir(const fs::path& root) { return root / "registry"; }

Result<fs::path> unit_file_path(const fs::path& root, std::string_view id, Error::Where where) {
  std::string name(id);
  name += kUnitFileExtension;
  if (id.empty() || id.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
      name.size() > kMaxFileNameBytes || !json_text::is_valid_utf8(id)) {
    return std::unexpected(Error::invalid_path(std::string(id), where));
  }
  return registry_dir(root) / name;
}

std::string generate_id() {
  uuid_t uuid;
  uuid_generate_random(uuid);
  char text[37];
  uuid_unparse_lower(uuid, text);
  return std::string(text, 36);
}

}  // namespace registry
}  // namespace vemo
