#include "core/storage/loader.h"

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/storage/files.h"
#include "core/storage/parallel_pass.h"
#include "core/storage/paths.h"
#include "core/storage/regular_file.h"
#include "core/types/json_tape.h"
#include "core/types/json_text.h"
#include "core/types/record_tape.h"
#include "core/types/schema_migration.h"

namespace vemo {
namespace fs = std::filesystem;

namespace registry {
namespace {

// What a thread reuses from one unit file to the next: the file's bytes and their parse.
struct ReadBuffers {
  std::string text;
  JsonTape tape;
};

// A buffer beyond this after a read (a very large unit file) is given back.
constexpr std::size_t kKeptBufferBytes = std::size_t{1} << 20;

// The unit in a file's text, read straight from the parse. Only a document that a migration step
// must change or whose version is refused, or a text too long for a tape, goes through the
// generic value, whose migration decides the outcome.
Result<CodeUnit> decode_unit_text(std::string_view text, JsonTape& tape) {
  if (text.size() <= JsonTape::kMaxTextBytes) {
    auto parsed = tape.parse(text);
    if (!parsed) return std::unexpected(Error::json(std::move(parsed.error())));
    if (migration::is_current_version(tape.root())) {
      auto unit = code_unit_from_tape(tape.root());
      if (!unit) return std::unexpected(Error::json(std::move(unit.error())));
      return std::move(*unit);
    }
  }
  auto value = json_text::parse(text);
  if (!value) return std::unexpected(Error::json(std::move(value.error())));
  auto migrated = migration::migrate_to_current(std::move(*value));
  if (!migrated) return std::unexpected(std::move(migrated.error()));
  return decode_unit(std::move(*migrated));
}

}  // namespace

Result<CodeUnit> load_unit_from_path(const fs::path& path) {
  thread_local ReadBuffers buffers;
  auto read = read_regular_file(path, buffers.text);
  if (!read) return std::unexpected(Error::io(std::move(read.error().error)));
  auto unit = decode_unit_text(buffers.text, buffers.tape);
  if (buffers.text.capacity() > kKeptBufferBytes) std::string().swap(buffers.text);
  buffers.tape.release_beyond(kKeptBufferBytes);
  if (!unit) return unit;
  paths::normalize_unit_paths(*unit);
  return unit;
}

Result<CodeUnit> load_stored_unit(const fs::path& root, std::string_view id) {
  auto path = unit_file_path(root, id);
  if (!path) return std::unexpected(std::move(path.error()));
  if (!paths::entry_exists(*path).value_or(false)) {
    return std::unexpected(Error::code_unit_not_found(std::string(id)));
  }
  return load_unit_from_path(*path);
}

Result<CodeUnit> decode_unit(nlohmann::json value) {
  auto unit = CodeUnit::from_json_value(std::move(value));
  if (!unit) return std::unexpected(Error::json(std::move(unit.error())));
  return std::move(*unit);
}

}  // namespace registry

namespace loader {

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
  auto files = paths::list_registry_files(dir);
  if (!files) return std::unexpected(std::move(files.error()));

  // A listed file that is gone when it is opened was removed by a writer after the listing: the
  // unit is not there, as if the listing had been made a moment later.
  std::vector<CodeUnit> units(files->size());
  std::vector<char> gone(files->size(), 0);
  auto failed = registry::run_parallel_pass(
      files->size(), registry::OnFailure::kStopAtFirstStored, [&](std::size_t i) -> Result<void> {
        auto unit = load_unit_file((*files)[i]);
        if (unit) {
          units[i] = std::move(*unit);
        } else if (registry::is_file_not_found(unit.error())) {
          gone[i] = 1;
        } else {
          return std::unexpected(std::move(unit.error()));
        }
        return {};
      });
  if (failed) return std::unexpected(std::move(*failed));
  std::size_t kept = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (gone[i]) continue;
    if (kept != i) units[kept] = std::move(units[i]);
    ++kept;
  }
  units.erase(units.begin() + static_cast<std::ptrdiff_t>(kept), units.end());
  return InMemoryIndex::from_units(std::move(units));
}

}  // namespace loader
}  // namespace vemo
