/*
 * Loads unit files into memory. Each file is read as JSON, migrated, parsed into a CodeUnit and
 * given normalized paths. Its id is then checked against the file name. A whole registry is loaded
 * by loading every listed JSON file in parallel into a slot fixed by its place in the list. The
 * first failure stops the pass and becomes the pass's result.
 */
#include "core/registry/loader.h"

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

#include "core/migration/migration.h"
#include "core/registry/paths.h"
#include "core/registry/registry.h"
#include "core/registry/storage.h"

namespace vemo {
namespace fs = std::filesystem;

namespace registry {

Result<CodeUnit> load_unit_from_path(const fs::path& path) {
  auto value = read_json_file(path);
  if (!value) return std::unexpected(std::move(value.error()));
  // Migration works on the raw JSON value, before it is parsed into a CodeUnit.
  auto migrated = migration::migrate_to_current(std::move(*value));
  if (!migrated) return std::unexpected(std::move(migrated.error()));
  auto unit = CodeUnit::from_json_value(std::move(*migrated));
  if (!unit) return std::unexpected(Error::json(std::move(unit.error())));
  paths::normalize_unit_paths(*unit);
  return std::move(*unit);
}

}  // namespace registry

namespace loader {
namespace {

// The error of a parallel pass: the first one stored wins, and once one is stored the pass
// takes no further items.
class FirstError {
 public:
  // Relaxed order is enough because the flag only lets workers stop early. The error itself is
  // read by take after parallel_for has returned.
  bool failed() const { return failed_.load(std::memory_order_relaxed); }

  void store(Error error, tbb::task_group_context& pass) {
    std::lock_guard guard(mutex_);
    if (error_) return;
    error_.emplace(std::move(error));
    failed_.store(true, std::memory_order_relaxed);
    // Cancelling keeps ranges that have not started from running. Ranges already running stop
    // through the failed() check in their loop.
    pass.cancel_group_execution();
  }

  std::optional<Error> take() { return std::move(error_); }

 private:
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::optional<Error> error_;
};

}  // namespace

// The file name's stem decides the id. A unit stored without an id takes the stem, and a different
// stored id is a validation error.
Result<CodeUnit> load_unit_file(const fs::path& path) {
  auto unit = registry::load_unit_from_path(path);
  if (!unit) return unit;
  auto stem = paths::id_from_path(path);
  if (!stem) return std::unexpected(std::move(stem.error()));
  if (!unit->id) {
    unit->id = std::move(*stem);
  } else if (*unit->id != *stem) {
    return std::unexpected(Error::validation(fmt::format(
        "ID/filename mismatch: file '{}' contains id '{}'", paths::display_path(path), *unit->id)));
  }
  return unit;
}

Result<InMemoryIndex> load_registry(const fs::path& root) {
  const auto dir = registry::registry_dir(root);
  struct stat st;
  // Any stat failure, not only a missing directory, gives an empty index rather than an error.
  if (::stat(dir.c_str(), &st) != 0) return InMemoryIndex();
  auto files = paths::list_json_files(dir);
  if (!files) return std::unexpected(std::move(files.error()));

  // Each task writes only its own indices, so no lock is needed and units keep the order of the
  // file list.
  std::vector<CodeUnit> units(files->size());
  FirstError first_error;
  tbb::task_group_context pass;
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, files->size()),
      [&](const tbb::blocked_range<std::size_t>& range) {
        for (auto i = range.begin(); i != range.end() && !first_error.failed(); ++i) {
          auto unit = load_unit_file((*files)[i]);
          // The return leaves only this range. Other ranges see failed() or the cancellation.
          if (!unit) return first_error.store(std::move(unit.error()), pass);
          units[i] = std::move(*unit);
        }
      },
      pass);
  // An error discards the partly filled vector, so a failed load never yields an index.
  if (auto error = first_error.take()) return std::unexpected(std::move(*error));
  return InMemoryIndex::from_units(std::move(units));
}

}  // namespace loader
}  // namespace vemo
