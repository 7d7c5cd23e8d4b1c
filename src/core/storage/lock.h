#pragma once

// The writer's lock: an exclusive advisory lock on <root>/registry/.locks/registry.lock, held by
// every operation that changes unit files, so that writers in all processes are serialised.
// Readers never take it.

#include <filesystem>

#include "core/error/error.h"
#include "core/storage/unique_fd.h"

namespace vemo::registry {

// A held lock. Released by closing its file when the value is destroyed, on every path; there
// is no explicit unlock.
class RegistryLock {
 public:
  RegistryLock(RegistryLock&&) noexcept = default;
  RegistryLock& operator=(RegistryLock&&) noexcept = default;

 private:
  friend Result<RegistryLock> acquire_lock(const std::filesystem::path& root);
  explicit RegistryLock(UniqueFd file) : file_(std::move(file)) {}

  UniqueFd file_;
};

// Creates <root>/registry/.locks (and any missing ancestor) when absent, opens the lock file and
// waits without limit for the exclusive lock; once it holds the lock, removes the temporary files
// that killed writers left in the registry directory (remove_leftover_temporary_files). Each
// call opens the file anew, so a second acquisition waits even in the same process. IoError
// when the directory or the file cannot be made or opened, and, naming the lock file, when that
// is a symbolic link or not a regular file (it is neither followed nor truncated); LockError with
// the OS error's text when the lock call fails, an interruption by a signal included (it is not
// retried).
[[nodiscard]] Result<RegistryLock> acquire_lock(const std::filesystem::path& root);

}  // namespace vemo::registry
