/*
 * Takes the registry's exclusive writer lock. It creates the .locks directory, opens registry.lock
 * there and blocks in flock until no other holder remains. The descriptor, owned by the returned
 * RegistryLock, keeps the lock held.
 */
#include "core/registry/lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <filesystem>
#include <system_error>

namespace vemo::registry {

Result<RegistryLock> acquire_lock(const CodeUnitRegistry& registry) {
  const auto dir = registry_dir(registry.root()) / ".locks";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(Error::io(OsError(ec)));

  const auto path = dir / "registry.lock";
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.valid()) return std::unexpected(Error::io(OsError::last()));
  if (::flock(file.get(), LOCK_EX) != 0) {
    return std::unexpected(Error::lock_error(OsError::last().to_string()));
  }
  return RegistryLock(std::move(file));
}

}  // namespace vemo::registry
