#include "core/storage/layout.h"

#include <string>
#include <string_view>
#include <system_error>

#include "core/storage/files.h"
#include "core/storage/paths.h"

namespace vemo::registry {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGitignore = ".locks/\n";

bool holds_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

}  // namespace

bool registry_exists(const fs::path& root) {
  if (holds_nul(root)) return false;
  return paths::entry_exists(registry_dir(root)).value_or(false);
}

Result<void> create_layout(const fs::path& root) {
  if (holds_nul(root)) {
    return std::unexpected(Error::io(OsError::custom("file name contained an unexpected NUL byte",
                                                     std::errc::invalid_argument)));
  }
  const auto dir = registry_dir(root);
  if (auto made = make_directories(dir); !made) return made;
  if (auto made = make_directories(dir / ".locks"); !made) return made;
  return write_file_atomically(dir / ".gitignore", kGitignore);
}

Result<void> make_directories(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(Error::io(OsError(ec)));
  return {};
}

}  // namespace vemo::registry
