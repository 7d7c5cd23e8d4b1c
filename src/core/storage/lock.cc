#include "core/storage/lock.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "core/storage/files.h"
#include "core/storage/layout.h"
#include "core/storage/paths.h"
#include "core/storage/regular_file.h"

namespace vemo::registry {
namespace {

// The lock file is refused when it is not a plain file of its own: through a link planted there,
// the create would make, and the lock would hold, a file anywhere the writer may write.
[[nodiscard]] std::unexpected<Error> refuse_lock_file(const std::filesystem::path& path,
                                                      const OsError& reason) {
  return std::unexpected(Error::io(OsError::custom(
      fmt::format("Refusing lock file '{}': {}", paths::display_path(path), reason.to_string()),
      std::errc::operation_not_permitted)));
}

// Waits for the exclusive lock on `file`; each interruption by a signal asks `on_interrupted`.
[[nodiscard]] Result<void> wait_for_lock(const UniqueFd& file,
                                         const OnLockInterrupted& on_interrupted) {
  while (::flock(file.get(), LOCK_EX) != 0) {
    auto failure = OsError::last();  // before the caller's code, which may change errno
    if (!failure.is(std::errc::interrupted) || !on_interrupted || !on_interrupted()) {
      return std::unexpected(Error::lock_error(failure.to_string()));
    }
  }
  return {};
}

}  // namespace

Result<RegistryLock> acquire_lock(const std::filesystem::path& root, LeftoverCleanup cleanup,
                                  const OnLockInterrupted& on_interrupted) {
  const auto dir = registry_dir(root) / ".locks";
  if (auto made = make_directories(dir); !made) return std::unexpected(std::move(made.error()));

  const auto path = dir / "registry.lock";
  // Never truncated (nothing is ever written to it), never followed through a link, and opened
  // without waiting, as a FIFO planted there would make the open wait for a reader.
  UniqueFd file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!file.valid()) {
    auto failure = OsError::last();
    // The open's own reasons for a link (ELOOP) and for a FIFO without reader (ENXIO).
    struct stat st;
    if ((failure.is(std::errc::too_many_symbolic_link_levels) ||
         failure.is(std::errc::no_such_device_or_address)) &&
        ::lstat(path.c_str(), &st) == 0) {
      return refuse_lock_file(path, S_ISLNK(st.st_mode) ? OsError::custom("Is a symbolic link")
                                                        : not_regular_file_error(st.st_mode));
    }
    return std::unexpected(Error::io(std::move(failure)));
  }
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return std::unexpected(Error::io(OsError::last()));
  if (!S_ISREG(st.st_mode)) return refuse_lock_file(path, not_regular_file_error(st.st_mode));
  if (auto waited = wait_for_lock(file, on_interrupted); !waited) {
    return std::unexpected(std::move(waited.error()));
  }
  RegistryLock lock(std::move(file));
  if (cleanup == LeftoverCleanup::kBeside) {
    lock.cleanup_ =
        std::make_unique<BackgroundWork>([root] { remove_leftover_temporary_files(root); });
  } else {
    remove_leftover_temporary_files(root);
  }
  return lock;
}

}  // namespace vemo::registry
