/*
 * Creates and detects the on-disk layout: the registry directory, its .locks subdirectory, and a
 * .gitignore listing .locks/, written atomically.
 */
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

}  // namespace

bool registry_exists(const fs::path& root) {
  // A status that cannot be read counts as absent, so this never fails.
  return paths::entry_exists(registry_dir(root)).value_or(false);
}

Result<void> create_layout(const fs::path& root) {
  const auto dir = registry_dir(root);
  if (auto made = make_directories(dir); !made) return made;
  if (auto made = make_directories(dir / ".locks"); !made) return made;
  return write_file_atomically(dir / ".gitignore", kGitignore);
}

Result<void> make_directories(const fs::path& dir) {
  // A path holding a NUL byte is refused before any system call, which would cut the path short at
  // that byte.
  if (paths::holds_nul(dir)) return std::unexpected(Error::io(paths::nul_path_error()));
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(Error::io(OsError(ec)));
  return {};
}

}  // namespace vemo::registry
