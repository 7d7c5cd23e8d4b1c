#pragma once

// Unit files by name: the registry directory and the file of an id, new ids, listing the files,
// the id a file name gives, and the normalisation of the file paths a document names.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.h"
#include "core/types/records.h"

namespace vemo::registry {

// <root>/registry.
std::filesystem::path registry_dir(const std::filesystem::path& root);

// The longest file name, in bytes, that the file systems we run on accept (NAME_MAX).
inline constexpr std::size_t kMaxFileNameBytes = 255;

// <root>/registry/<id>.json. Every id that becomes a path goes through here: an id that is
// empty or holds "/", "\" or NUL would name a file outside the registry directory, or one the
// loader never lists, one that is not valid UTF-8 a file that no reader loads, and one whose
// file name would be longer than kMaxFileNameBytes (an id of more than 250 bytes) could never
// be stored; each is refused with InvalidPath.
[[nodiscard]] Result<std::filesystem::path> unit_file_path(
    const std::filesystem::path& root, std::string_view id,
    Error::Where where = Error::Where::current());

// A new unit id: a random UUID version 4, hyphenated, lower case (36 characters).
std::string generate_id();

}  // namespace vemo::registry

namespace vemo::paths {

// The entries of a directory listed by list_json_names, their names packed in one text.
class JsonFileNames {
 public:
  explicit JsonFileNames(const std::filesystem::path& dir);

  std::size_t size() const { return ends_.size(); }
  // REQUIRES: i < size(). `dir` joined with name i.
  std::filesystem::path path(std::size_t i) const;

  void add(std::string_view name) {
    names_.append(name);
    ends_.push_back(names_.size());
  }

 private:
  std::string prefix_;  // the directory and one separator
  std::string names_;
  std::vector<std::size_t> ends_;
};

// The entries of `dir` whose file-name extension is exactly "json" (case-sensitive; a name whose
// only dot is its first character has none), in the order the directory listing gives them:
// never sorted, and not tested for being regular files. IoError when the directory cannot be
// listed.
[[nodiscard]] Result<JsonFileNames> list_json_names(const std::filesystem::path& dir);

// The same, each as `dir` joined with its name.
[[nodiscard]] Result<std::vector<std::filesystem::path>> list_json_files(
    const std::filesystem::path& dir);

// Whether the system would take `path` for a shorter one: it reads a path only up to the first
// NUL byte. No file has a name holding NUL, so every call here that hands a caller's path to
// the system refuses such a path with nul_path_error() instead of cutting it short.
bool holds_nul(const std::filesystem::path& path);

// Why a path holding NUL names no file: EINVAL, "file name contained an unexpected NUL byte".
OsError nul_path_error();

// Whether an entry of any kind is at `path` (following symbolic links): false when it, or a
// directory on its way, does not exist; IoError with the operating system's text when its
// status cannot be read for another reason (a symbolic-link loop, a name too long, a parent
// that may not be searched), and with nul_path_error() when the path holds NUL.
[[nodiscard]] Result<bool> entry_exists(const std::filesystem::path& path,
                                        Error::Where where = Error::Where::current());

// The unit files of the registry directory `dir` as list_json_files gives them, or none when the
// directory does not exist. The IoError of entry_exists or of the listing otherwise: a registry
// that cannot be examined is never taken for an empty one.
[[nodiscard]] Result<std::vector<std::filesystem::path>> list_registry_files(
    const std::filesystem::path& dir);

// The same as names (list_json_names).
[[nodiscard]] Result<JsonFileNames> list_registry_names(const std::filesystem::path& dir);

// The id a unit file's name gives: its stem ("a.b.json" gives "a.b"). ValidationError "Cannot
// derive ID from filename: <path>" when the path has no file name or its stem is not valid
// UTF-8.
[[nodiscard]] Result<std::string> id_from_path(const std::filesystem::path& path,
                                               Error::Where where = Error::Where::current());

// The path as text for messages: bytes that are not UTF-8 become U+FFFD.
std::string display_path(const std::filesystem::path& path);

// The text without one leading "./"; anything else is kept as it is.
std::string normalize_path(std::string_view text);

// Normalises the paths of files.artifacts, files.converted, files.snapshot and files.source.
// Returns whether one of them changed. Other paths of the document are not touched.
bool normalize_unit_paths(CodeUnit& unit);

}  // namespace vemo::paths
