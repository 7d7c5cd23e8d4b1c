#pragma once

// The writer's lock: an exclusive advisory lock on <root>/registry/.locks/registry.lock, held by
// every operation that changes unit files, so that writers in all processes are serialised.
// Readers never take it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/error/error.h"
#include "core/storage/parallel_pass.h"
#include "core/storage/unique_fd.h"

namespace vemo::registry {

// When acquire_lock removes the temporary files that killed writers left.
enum class LeftoverCleanup : std::uint8_t {
  // Before the lock is handed over.
  kBeforeReturning,
  // On the pool, beside what the caller does next; RegistryLock::finish_cleanup must be called
  // before the caller writes a file, since the removal could take a temporary file of its own.
  kBeside,
};

// What the wait for the lock does when a signal interrupts it, asked on the waiting thread:
// true waits on, false gives the wait up. The core knows nothing of the process's signal
// handlers: the caller that installed them decides, and may run them there first.
using OnLockInterrupted = std::function<bool()>;

// A held lock. Released by closing its file when the value is destroyed, on every path; there
// is no explicit unlock. A removal of leftover files still running is waited for first.
class RegistryLock {
 public:
  RegistryLock(RegistryLock&&) noexcept = default;
  RegistryLock& operator=(RegistryLock&&) = delete;

  // Waits until the leftover temporary files are removed (at once when they are).
  void finish_cleanup() {
    if (cleanup_) cleanup_->join();
  }

 private:
  friend Result<RegistryLock> acquire_lock(const std::filesystem::path& root,
                                           LeftoverCleanup cleanup,
                                           const OnLockInterrupted& on_interrupted);
  explicit RegistryLock(UniqueFd file) : file_(std::move(file)) {}

  UniqueFd file_;
  std::unique_ptr<BackgroundWork> cleanup_;  // after file_, so that it ends before the lock
};

// Creates <root>/registry/.locks (and any missing ancestor) when absent, opens the lock file and
// waits without limit for the exclusive lock; once it holds the lock, removes the temporary files
// that killed writers left in the registry directory (remove_leftover_temporary_files), when
// `cleanup` says. Each
// call opens the file anew, so a second acquisition waits even in the same process. IoError
// when the directory or the file cannot be made or opened, and, naming the lock file, when that
// is a symbolic link or not a regular file (it is neither followed nor truncated); LockError with
// the OS error's text when the lock call fails. A signal that interrupts the wait asks
// `on_interrupted` whether to wait on; without it, or when it says no, the wait ends with the
// LockError of the interruption.
[[nodiscard]] Result<RegistryLock> acquire_lock(
    const std::filesystem::path& root, LeftoverCleanup cleanup = LeftoverCleanup::kBeforeReturning,
    const OnLockInterrupted& on_interrupted = {});

}  // namespace vemo::registry
