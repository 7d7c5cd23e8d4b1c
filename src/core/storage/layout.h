#pragma once

// The directories and files that make a registry: <root>/registry, its .locks directory and its
// .gitignore, which keeps the lock file out of version control.

#include <filesystem>

#include "core/error/error.h"

namespace vemo::registry {

// Whether <root>/registry exists (following symbolic links): an entry of any kind counts, a
// dangling link does not, and neither does an entry that cannot be examined, nor a root holding
// a NUL byte (paths::entry_exists refuses it). Never fails.
bool registry_exists(const std::filesystem::path& root);

// Creates <root>/registry with any missing ancestor and <root>/registry/.locks, and writes
// <root>/registry/.gitignore through write_file_atomically. IoError when the root holds a NUL
// byte (make_directories refuses it before anything is made), or when a directory or the
// .gitignore cannot be made.
[[nodiscard]] Result<void> create_layout(const std::filesystem::path& root);

// Creates the directory and any missing ancestor; one that exists already is no error. IoError
// with the operating system's reason otherwise, or with paths::nul_path_error() for a path
// holding NUL, which would otherwise be cut short there.
[[nodiscard]] Result<void> make_directories(const std::filesystem::path& dir);

}  // namespace vemo::registry
