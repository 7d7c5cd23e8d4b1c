#pragma once

// Bindings: tokens in a script's or reference's object names and file paths that the caller's
// environment replaces at run time. This module substitutes caller-supplied values into a unit
// and diffs a script's declared binding names against the ones a caller supplies. Nothing here
// reads or writes the registry; every function runs on the caller's thread and shares nothing.

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.h"
#include "core/types/records.h"

namespace vemo::bindings {

// Binding name to value. Names are compared byte for byte and matched literally: the name
// "${DB}" replaces the token "${DB}", the name "DB" every occurrence of the letters DB.
using BindingMap = std::map<std::string, std::string, std::less<>>;

// Each list holds binding names in ascending byte order.
struct BindingsDiff {
  std::vector<std::string> missing{};  // declared, not provided
  std::vector<std::string> extra{};    // provided, not declared
  std::vector<std::string> empty{};    // declared and provided with a blank value
  bool operator==(const BindingsDiff&) const = default;
};

// Substitutes `bindings` into the name slots of both sides (`canonicalName`, `database`, `name`,
// `schema`, and the source's `package`) and into `path.source` / `path.target` of every
// `scriptMetadata.IO` entry. Absent fields stay absent; no other field is touched. A binding
// with an empty name matches nothing.
void apply_bindings(CodeUnit& unit, const BindingMap& bindings);

// One left-to-right pass over `text`: at each position the first of `names` (longest first) that
// the rest of the text starts with is replaced by its value from `bindings`; otherwise one whole
// UTF-8 character is copied. Inserted values are never scanned again.
// REQUIRES: every name is non-empty and a key of `bindings`.
[[nodiscard]] std::string substitute(std::string_view text, std::span<const std::string_view> names,
                                     const BindingMap& bindings);

// Succeeds when `unit` is a script; otherwise ValidationError "<operation> expects a code unit
// with kind=script, got <kind>", the kind as "None" or "Some(Etl)". The check of both diffs.
[[nodiscard]] Result<void> require_script(const CodeUnit& unit, std::string_view operation);

// Compares the names declared in `script.scriptBindings` with the keys of `provided`; a declared
// name whose value is empty or only Unicode white space is `empty`. ValidationError when the
// unit's kind is not script.
[[nodiscard]] Result<BindingsDiff> validate_bindings(const CodeUnit& script,
                                                     const BindingMap& provided);

}  // namespace vemo::bindings
