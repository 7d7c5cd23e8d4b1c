/*
 * Substitutes binding values into a code unit's name and path fields, and compares a script's
 * declared binding names with the ones a caller supplies. apply_bindings builds the longest-first
 * name list once, then runs substitute over each field that is present. substitute walks the text
 * left to right and replaces the longest name that matches at each position; otherwise it copies
 * one whole UTF-8 character, so a multi-byte character is never split. validate_bindings checks
 * the kind first, then reads the declared names in set order and the supplied names in map order,
 * so each diff list comes out sorted.
 */
#include "core/bindings/bindings.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

namespace vemo::bindings {
namespace {

// The binding names that can match, longest first. Names of equal length never match at the
// same position, so their order among themselves does not matter.
std::vector<std::string_view> names_longest_first(const BindingMap& bindings) {
  std::vector<std::string_view> names;
  names.reserve(bindings.size());
  for (const auto& [name, value] : bindings) {
    // Empty names are dropped because an empty name matches at every position, and substitute
    // would then add nothing to pos and never finish.
    if (!name.empty()) names.push_back(name);
  }
  // The map order would put "DB" before "DB_NAME". Sorting by length lets matching_name try
  // "DB_NAME" first, so "DB_NAME.x" is replaced whole rather than as "DB" followed by a literal
  // "_NAME".
  std::stable_sort(names.begin(), names.end(),
                   [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  return names;
}

// The length of the UTF-8 character at `pos`; an ill-formed sequence counts as the bytes that
// make it up, at least one.
std::size_t character_length(std::string_view text, std::size_t pos) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto index = static_cast<std::int32_t>(pos);
  const auto length = static_cast<std::int32_t>(text.size());
  UChar32 c = 0;
  // U8_NEXT moves index past the character, or past the bytes of an ill-formed sequence while
  // setting c negative. The difference from pos is therefore the number of bytes to copy.
  U8_NEXT(bytes, index, length, c);
  (void)c;
  return static_cast<std::size_t>(index) - pos;
}

std::optional<std::string_view> matching_name(std::string_view rest,
                                              std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    // The first hit is the longest because the names arrive longest first.
    if (rest.starts_with(name)) return name;
  }
  return std::nullopt;
}

void substitute_field(std::optional<std::string>& field, std::span<const std::string_view> names,
                      const BindingMap& bindings) {
  if (field) *field = substitute(*field, names, bindings);
}

// True when the text is empty or holds only Unicode white space. Ill-formed UTF-8 is not blank.
bool is_blank(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t index = 0; index < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, index, length, c);
    // A negative c marks an ill-formed sequence. On empty text the loop never runs, so the result
    // is true.
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

std::set<std::string_view> declared_names(const CodeUnit& script) {
  std::set<std::string_view> names;
  // A script with no binding list declares nothing, so every supplied key becomes extra.
  if (!script.script_bindings) return names;
  for (const ScriptBinding& binding : *script.script_bindings) {
    // Unnamed bindings are skipped, and the set merges duplicate declarations so each name is
    // reported once.
    if (binding.name) names.insert(*binding.name);
  }
  return names;
}

}  // namespace

void apply_bindings(CodeUnit& unit, const BindingMap& bindings) {
  const std::vector<std::string_view> names = names_longest_first(bindings);
  // With no usable names, the unit is left exactly as it was.
  if (names.empty()) return;
  if (auto& source = unit.source) {
    // Only the source side has a package slot.
    for (auto* field : {&source->canonical_name, &source->database, &source->name, &source->package,
                        &source->schema}) {
      substitute_field(*field, names, bindings);
    }
  }
  if (auto& target = unit.target) {
    for (auto* field :
         {&target->canonical_name, &target->database, &target->name, &target->schema}) {
      substitute_field(*field, names, bindings);
    }
  }
  if (unit.script_metadata) {
    for (ScriptIoEntry& entry : unit.script_metadata->io) {
      // IO entries without a path are skipped; their other fields are never touched.
      if (!entry.path) continue;
      substitute_field(entry.path->source, names, bindings);
      substitute_field(entry.path->target, names, bindings);
    }
  }
}

std::string substitute(std::string_view text, std::span<const std::string_view> names,
                       const BindingMap& bindings) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (auto name = matching_name(text.substr(pos), names)) {
      // find cannot fail here because every name came from the keys of bindings. The value goes
      // straight into out and is not scanned again.
      out += bindings.find(*name)->second;
      pos += name->size();
    } else {
      const std::size_t length = character_length(text, pos);
      out.append(text.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

Result<void> require_script(const CodeUnit& unit, std::string_view operation) {
  if (unit.kind == Kind::kScript) return {};
  return std::unexpected(
      Error::validation(fmt::format("{} expects a code unit with kind=script, got {}", operation,
                                    describe_optional_kind(unit.kind))));
}

Result<BindingsDiff> validate_bindings(const CodeUnit& script, const BindingMap& provided) {
  // The kind check comes first, so a non-script gets the error even when nothing is supplied.
  if (auto checked = require_script(script, "validate_bindings"); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  const std::set<std::string_view> declared = declared_names(script);
  BindingsDiff diff;
  for (std::string_view name : declared) {
    const auto value = provided.find(name);
    if (value == provided.end()) {
      diff.missing.emplace_back(name);
    } else if (is_blank(value->second)) {
      diff.empty.emplace_back(name);
    }
  }
  // Map keys iterate in ascending order, so extra stays sorted without a separate sort.
  for (const auto& [name, value] : provided) {
    if (!declared.contains(name)) diff.extra.push_back(name);
  }
  return diff;
}

}  // namespace vemo::bindings
