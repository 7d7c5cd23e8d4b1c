/*
 * Builds registry paths and validates ids, and lists the ".json" names of a directory into one
 * packed string with end offsets. It tests entries with stat, telling "absent" apart from failure.
 * It turns names into ids and display text by walking UTF-8 with ICU's U8_NEXT. It also strips a
 * leading "./" from the file paths a unit names.
 */
#include "core/storage/paths.h"

#include <dirent.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unicode/utf8.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "core/types/json_text.h"

namespace vemo {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kJsonExtension = ".json";

}  // namespace

namespace registry {

fs::path registry_dir(const fs::path& root) { return root / "registry"; }

Result<fs::path> unit_file_path(const fs::path& root, std::string_view id, Error::Where where) {
  std::string name(id);
  name += ".json";
  // The name is built first so the length test counts ".json": an id of 251 bytes gives 256 > 255
  // and is refused. The three-byte string_view puts NUL among the searched characters, which a
  // plain literal would end before.
  if (id.empty() || id.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
      name.size() > kMaxFileNameBytes || !json_text::is_valid_utf8(id)) {
    return std::unexpected(Error::invalid_path(std::string(id), where));
  }
  return registry_dir(root) / name;
}

std::string generate_id() {
  uuid_t uuid;
  uuid_generate_random(uuid);
  // uuid_unparse_lower writes 36 characters and a terminating NUL, hence 37 bytes here and 36
  // taken.
  char text[37];
  uuid_unparse_lower(uuid, text);
  return std::string(text, 36);
}

}  // namespace registry

namespace paths {

namespace {

constexpr std::string_view kPrefix = "./";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD; nothing when `strict` and a
// sequence is ill-formed.
std::optional<std::string> utf8_text(std::string_view bytes, bool strict) {
  std::string text;
  text.reserve(bytes.size());
  const auto length = static_cast<std::int32_t>(bytes.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past one sequence and gives a negative c when it is ill-formed; well-formed
    // bytes are copied unchanged.
    U8_NEXT(bytes.data(), i, length, c);
    if (c >= 0) {
      text.append(bytes.substr(start, i - start));
    } else if (strict) {
      return std::nullopt;
    } else {
      text.append(kReplacementCharacter);
    }
  }
  return text;
}

void normalize_entry_path(std::optional<std::string>& path, bool& changed) {
  // Only one prefix goes: "././a" becomes "./a". `changed` is only ever set, never cleared, so it
  // gathers over several entries.
  if (!path || !path->starts_with(kPrefix)) return;
  path->erase(0, kPrefix.size());
  changed = true;
}

template <typename Entry>
void normalize_entry(std::optional<Entry>& entry, bool& changed) {
  if (entry) normalize_entry_path(entry->path, changed);
}

}  // namespace

// Joining an empty part leaves the directory with a trailing separator, so path(i) only appends
// the name.
JsonFileNames::JsonFileNames(const fs::path& dir) : prefix_((dir / "").native()) {}

fs::path JsonFileNames::path(std::size_t i) const {
  // Name i spans [ends_[i-1], ends_[i]): "a.json" and "bb.json" give ends 6 and 13, so path(1)
  // takes 7 bytes from offset 6.
  const std::size_t start = i == 0 ? 0 : ends_[i - 1];
  std::string path;
  path.reserve(prefix_.size() + ends_[i] - start);
  path.append(prefix_).append(names_, start, ends_[i] - start);
  return fs::path(std::move(path));
}

Result<JsonFileNames> list_json_names(const fs::path& dir) {
  // Read with readdir, names only: the paths are built later, where the files are opened.
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(dir.c_str()), &::closedir);
  if (!stream) return std::unexpected(Error::io(OsError::last()));
  JsonFileNames names(dir);
  for (;;) {
    // readdir returns null both at the end and on failure; errno, cleared before each call, tells
    // the two apart.
    errno = 0;
    const dirent* entry = ::readdir(stream.get());
    if (!entry) break;
    const std::string_view name(entry->d_name);
    // The extension is what follows the last dot, unless that dot begins the name.
    if (name.size() <= kJsonExtension.size() || !name.ends_with(kJsonExtension)) continue;
    names.add(name);
  }
  if (errno != 0) return std::unexpected(Error::io(OsError::last()));
  return names;
}

namespace {

Result<std::vector<fs::path>> paths_of(Result<JsonFileNames> names) {
  if (!names) return std::unexpected(std::move(names.error()));
  std::vector<fs::path> files;
  files.reserve(names->size());
  for (std::size_t i = 0; i < names->size(); ++i) files.push_back(names->path(i));
  return files;
}

}  // namespace

Result<std::vector<fs::path>> list_json_files(const fs::path& dir) {
  return paths_of(list_json_names(dir));
}

bool holds_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

OsError nul_path_error() {
  return OsError::custom("file name contained an unexpected NUL byte",
                         std::errc::invalid_argument);
}

Result<bool> entry_exists(const fs::path& path, Error::Where where) {
  if (holds_nul(path)) return std::unexpected(Error::io(nul_path_error(), where));
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return true;
  // A missing entry or a non-directory on the way means absent; any other stat failure becomes an
  // IoError.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return std::unexpected(Error::io(OsError::last(), where));
}

Result<JsonFileNames> list_registry_names(const fs::path& dir) {
  auto exists = entry_exists(dir);
  if (!exists) return std::unexpected(std::move(exists.error()));
  // A missing directory gives an empty listing, not an error.
  if (!*exists) return JsonFileNames(dir);
  return list_json_names(dir);
}

Result<std::vector<fs::path>> list_registry_files(const fs::path& dir) {
  return paths_of(list_registry_names(dir));
}

Result<std::string> id_from_path(const fs::path& path, Error::Where where) {
  std::optional<std::string> id;
  // The stem drops only the last extension; strict decoding turns a non-UTF-8 stem into the
  // validation error.
  if (path.has_filename()) id = utf8_text(path.stem().native(), true);
  if (!id) {
    return std::unexpected(Error::validation(
        fmt::format("Cannot derive ID from filename: {}", display_path(path)), where));
  }
  return std::move(*id);
}

// Non-strict decoding never returns nothing, so the dereference always holds a value.
std::string display_path(const fs::path& path) { return *utf8_text(path.native(), false); }

std::string normalize_path(std::string_view text) {
  if (text.starts_with(kPrefix)) text.remove_prefix(kPrefix.size());
  return std::string(text);
}

bool normalize_unit_paths(CodeUnit& unit) {
  bool changed = false;
  if (unit.files) {
    normalize_entry(unit.files->artifacts, changed);
    normalize_entry(unit.files->converted, changed);
    normalize_entry(unit.files->snapshot, changed);
    normalize_entry(unit.files->source, changed);
  }
  return changed;
}

}  // namespace paths
}  // namespace vemo
