#pragma once

// The directories and files that make a registry: <root>/registry, its .locks directory and its
// .gitignore, which keeps the lock file out of version control.

#include <filesystem>

#include "core/error/error.h"

namespace vemo::registry {

// Whether <root>/registry exists (following symbolic links): an entry of any kind counts, a
// dangling link does not, and neither does an entry that cannot be examined. A root holding a
// NUL byte names nothing. Never fails.
bool registry_exists(const std::filesystem::path& root);

// Creates <root>/registry with any missing ancestor and <root>/registry/.locks, and writes
// <root>/registry/.gitignore through write_file_atomically. IoError when the root holds a NUL
// byte (every system call would cut it short there), or when a directory or the .gitignore
// cannot be made.
[[nodiscard]] Result<void> create_layout(const std::filesystem::path& root);

// Creates the directory and any missing ancestor; one that exists already is no error. IoError
// with the operating system's reason otherwise.
[[nodiscard]] Result<void> make_directories(const std::filesystem::path& dir);

}  // namespace vemo::registry
