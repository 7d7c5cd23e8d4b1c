#include "core/storage/loader.h"

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <optional>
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

namespace {

// The file-name rule's refusal of the unit file `path` whose document names `stored_id`.
Error id_mismatch(const fs::path& path, std::string_view stored_id) {
  return Error::validation(fmt::format("ID/filename mismatch: file '{}' contains id '{}'",
                                       paths::display_path(path), stored_id));
}

}  // namespace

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
  return load_seen_unit(*path, id);
}

Result<CodeUnit> load_existing_unit(const fs::path& root, std::string_view id) {
  auto unit = load_stored_unit(root, id);
  if (!unit || !unit->id || *unit->id == id) return unit;
  auto path = unit_file_path(root, id);
  if (!path) return std::unexpected(std::move(path.error()));
  return std::unexpected(id_mismatch(*path, *unit->id));
}

Result<CodeUnit> load_seen_unit(const fs::path& path, std::string_view id) {
  auto unit = load_unit_from_path(path);
  if (!unit && is_file_not_found(unit.error())) {
    return std::unexpected(Error::code_unit_not_found(std::string(id)));
  }
  return unit;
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
    return std::unexpected(id_mismatch(path, *unit->id));
  }
  return unit;
}

namespace {

using UnitSink = std::function<void(std::size_t, CodeUnit&&)>;

// Loads the listed unit files on the pool and hands each unit to `take` with the file's
// position in the listing, on the thread that loaded it. A listed file that is gone when it is
// opened was removed by a writer after the listing: the unit is not there, as if the listing had
// been made a moment later.
std::optional<Error> load_files(const paths::JsonFileNames& files, const UnitSink& take) {
  return registry::run_parallel_pass(files.size(), registry::OnFailure::kStopAtFirstStored,
                                     [&](std::size_t i) -> Result<void> {
                                       auto unit = load_unit_file(files.path(i));
                                       if (unit) {
                                         take(i, std::move(*unit));
                                       } else if (!registry::is_file_not_found(unit.error())) {
                                         return std::unexpected(std::move(unit.error()));
                                       }
                                       return {};
                                     });
}

Result<paths::JsonFileNames> list_unit_files(const fs::path& root) {
  return paths::list_registry_names(registry::registry_dir(root));
}

// One slot per listed file, in listing order: the unit taken from the file, or null. Every unit
// is kept in its place of `blocks`; a filtered load, which keeps few, boxes each unit that `keep`
// accepts instead (blocks hold no places then), so that memory grows only with what it keeps.
struct Slots {
  Slots(std::size_t count, const UnitPredicate* keep)
      : keep(keep), blocks(keep ? UnitBlocks() : UnitBlocks(count)), units(count) {}

  // Takes the unit of listing position `i`, on the thread that loaded it.
  void take(std::size_t i, CodeUnit&& unit) {
    if (!keep) {
      units[i] = blocks.emplace(i, std::move(unit));
    } else if ((*keep)(unit)) {
      units[i] = box_unit(std::move(unit));
    }
  }

  const UnitPredicate* keep;
  UnitBlocks blocks;  // before units, which must go first
  std::vector<UnitBox> units;
};

// The units that `keep` accepts (every unit without `keep`), in listing order; the others are
// dropped on the thread that loaded them.
Result<Slots> load_slots(const fs::path& root, const UnitPredicate* keep) {
  auto files = list_unit_files(root);
  if (!files) return std::unexpected(std::move(files.error()));
  Slots slots(files->size(), keep);
  if (auto failed = load_files(
          *files, [&](std::size_t i, CodeUnit&& unit) { slots.take(i, std::move(unit)); })) {
    return std::unexpected(std::move(*failed));
  }
  std::erase(slots.units, nullptr);
  return slots;
}

}  // namespace

Result<InMemoryIndex> load_registry(const fs::path& root) {
  auto slots = load_slots(root, nullptr);
  if (!slots) return std::unexpected(std::move(slots.error()));
  return InMemoryIndex::from_boxed_units(std::move(slots->units), std::move(slots->blocks));
}

Result<std::vector<CodeUnit>> load_units_where(const fs::path& root, const UnitPredicate& keep) {
  auto slots = load_slots(root, &keep);
  if (!slots) return std::unexpected(std::move(slots.error()));
  std::vector<CodeUnit> units;
  units.reserve(slots->units.size());
  for (auto& unit : slots->units) units.push_back(std::move(*unit));
  return units;
}

Result<std::vector<CodeUnit>> load_all_units(const fs::path& root) {
  auto files = list_unit_files(root);
  if (!files) return std::unexpected(std::move(files.error()));
  // The list is made, and its memory first touched, on one thread while the others load.
  std::vector<CodeUnit> units;
  Slots slots(files->size(), nullptr);
  std::optional<Error> failed;
  registry::run_side_by_side([&] { units.resize(files->size()); },
                             [&] {
                               failed = load_files(*files, [&](std::size_t i, CodeUnit&& unit) {
                                 slots.take(i, std::move(unit));
                               });
                             });
  if (failed) return std::unexpected(std::move(*failed));

  std::vector<std::size_t> targets(slots.units.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < slots.units.size(); ++i) {
    targets[i] = kept;
    kept += slots.units[i] ? 1 : 0;
  }
  (void)registry::run_parallel_pass(slots.units.size(), registry::OnFailure::kRunEvery,
                                    [&](std::size_t i) -> Result<void> {
                                      auto& unit = slots.units[i];
                                      if (!unit) return {};
                                      units[targets[i]] = std::move(*unit);
                                      unit.reset();
                                      return {};
                                    });
  units.resize(kept);
  return units;
}

}  // namespace loader
}  // namespace vemo
