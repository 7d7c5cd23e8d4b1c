/*
 * Checks a document against the fixed structure rules through a generic View, so the same
 * templates serve nlohmann JSON (through JsonConstRef) and a parsed tape. findings_of runs the
 * allowed-when rules, the one required-when rule, the allowed-fields rule and then the per-kind
 * checks, appending messages to one vector. Each schema-path rule uses for_each_reached to list
 * the values its path reaches with their instance paths, and look_up to read a condition field
 * relative to that position. One InstancePath buffer is shared by all rules and cleared before
 * each walk; a missing member travels as an empty optional.
 */
#include "core/validation/structure_rules.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>
#include <utility>

#include "core/types/json_view.h"

namespace vemo::validation {

using nlohmann::json;

namespace {

constexpr std::string_view kObjectOrScript[] = {"databaseObject", "script"};
constexpr std::string_view kNotReference[] = {"databaseObject", "script", "etl"};
constexpr std::string_view kEtl[] = {"etl"};
constexpr std::string_view kScript[] = {"script"};
constexpr std::string_view kDatabaseObject[] = {"databaseObject"};
constexpr std::string_view kDbt[] = {"dbt"};
constexpr std::string_view kCompleted[] = {"completed"};

// FieldCondition and the rules hold spans, so these arrays and the value lists above need static
// storage, which namespace-scope constexpr gives them.
constexpr FieldCondition kKindObjectOrScript[] = {{"kind", kObjectOrScript}};
constexpr FieldCondition kKindNotReference[] = {{"kind", kNotReference}};
constexpr FieldCondition kKindEtl[] = {{"kind", kEtl}};
constexpr FieldCondition kKindScript[] = {{"kind", kScript}};
constexpr FieldCondition kKindDatabaseObject[] = {{"kind", kDatabaseObject}};
constexpr FieldCondition kFormatDbt[] = {{"format", kDbt}};

// An empty schema path is the document root. The order of this table is the order of its findings;
// for example "files" present with kind "reference" yields "files is not allowed when kind is
// 'reference' (allowed values: databaseObject, script, etl)".
constexpr AllowedWhenRule kAllowedWhen[] = {
    {"", "cloudStatus", kKindObjectOrScript},
    {"", "codeStatus", kKindNotReference},
    {"", "files", kKindNotReference},
    {"", "issues", kKindNotReference},
    {"", "parts", kKindEtl},
    {"", "planning", kKindNotReference},
    {"", "scriptBindings", kKindScript},
    {"", "scriptMetadata", kKindScript},
    {"", "signature", kKindDatabaseObject},
    {"/properties/codeStatus", "stabilization", kKindEtl},
    {"/properties/parts/items/properties/target", "modelName", kFormatDbt},
    {"/properties/source", "format", kKindObjectOrScript},
    {"/properties/target", "format", kKindObjectOrScript},
};

// Both conditions must hold before target.format is required.
constexpr FieldCondition kConvertedScript[] = {{"codeStatus.conversion.status", kCompleted},
                                               {"kind", kScript}};
constexpr RequiredWhenRule kRequiredWhen = {"/properties/target", "format", kConvertedScript};

constexpr std::string_view kPartCloudStages[] = {"testing", "deployment"};
constexpr AllowedFieldsRule kAllowedFields = {"/properties/parts/items/properties/cloudStatus",
                                              kPartCloudStages};

// Shared null that resolve_schema_path points to for a reached value that is missing; it lives for
// the whole program, so the returned pointers stay usable.
const json kNull;

// A value the rules look at, or nothing where the generic value would hold null for a member that
// is missing: the rules treat the two alike.
template <typename View>
using Maybe = std::optional<View>;

// The next non-empty piece of `path` split on "/", taken off its front; empty when none is left.
std::string_view next_piece(std::string_view& path) {
  while (!path.empty()) {
    // std::min turns npos into the remaining length, so the last piece is taken whole. For
    // "/properties/target" the first pass yields the empty piece before the leading slash and
    // loops on; the next calls return "properties", then "target".
    const std::size_t slash = std::min(path.find('/'), path.size());
    const std::string_view piece = path.substr(0, slash);
    path.remove_prefix(std::min(slash + 1, path.size()));
    if (!piece.empty()) return piece;
  }
  return {};
}

template <typename View>
Maybe<View> member_of(const Maybe<View>& value, std::string_view name) {
  // An empty input stays empty, so chained lookups through missing members need no checks of their
  // own.
  return value ? value->find_member(name) : std::nullopt;
}

template <typename View>
bool is_kind(const Maybe<View>& value, JsonKind kind) {
  return value && value->kind() == kind;
}

// Present: the member exists and is neither null nor an empty array.
template <typename View>
bool has_present_member(const Maybe<View>& value, std::string_view name) {
  const Maybe<View> member = member_of(value, name);
  // A member holding null or [] counts as absent, so {"files": []} satisfies an allowed-when rule
  // on files.
  return member && member->kind() != JsonKind::kNull &&
         !(member->kind() == JsonKind::kArray && member->size() == 0);
}

template <typename View>
Maybe<View> walk_steps(View root, const InstancePath& path, std::size_t count) {
  Maybe<View> at = root;
  // Walks only the first `count` steps so look_up can test each prefix; it stops once a step
  // misses, and an index step on a non-array or past the end yields nothing.
  for (std::size_t i = 0; i < count && at; ++i) {
    if (const auto* name = std::get_if<std::string>(&path[i])) {
      at = at->find_member(*name);
    } else {
      const std::size_t index = std::get<std::size_t>(path[i]);
      at = at->kind() == JsonKind::kArray && index < at->size() ? Maybe<View>(at->element(index))
                                                                : std::nullopt;
    }
  }
  return at;
}

// The members named by the dot-separated pieces of `dotted_field` (empty pieces included), one
// inside the other.
template <typename View>
Maybe<View> walk_field(View from, std::string_view dotted_field) {
  Maybe<View> at = from;
  for (;;) {
    const std::size_t dot = dotted_field.find('.');
    // The first pass uses `from` itself; later passes run only after the previous lookup found
    // something, so `at` is never empty here. With "a..b" the middle piece is the empty member
    // name.
    at = at->find_member(dotted_field.substr(0, dot));
    if (!at || dot == std::string_view::npos) return at;
    dotted_field.remove_prefix(dot + 1);
  }
}

// The field's value as seen from `path`: looked up from the deepest enclosing value outwards,
// the first one that has it deciding.
template <typename View>
Maybe<View> look_up(View document, const InstancePath& path, std::string_view field) {
  // Tries the prefixes of `path` from the whole path down to the root. At path "target" with field
  // "codeStatus.conversion.status", it first looks for target.codeStatus.conversion.status and
  // then for root.codeStatus.conversion.status.
  for (std::size_t k = path.size() + 1; k-- > 0;) {
    const Maybe<View> base = walk_steps(document, path, k);
    // A prefix is missing when the reached value itself is absent, such as a document with no
    // "target".
    if (!base) continue;
    if (Maybe<View> found = walk_field(*base, field)) return found;
  }
  return std::nullopt;
}

template <typename View>
std::optional<std::string_view> string_of(const Maybe<View>& value) {
  // A missing or non-string field reads as none: allowed-when then skips the condition and
  // required-when treats it as not holding.
  if (!is_kind(value, JsonKind::kString)) return std::nullopt;
  return value->string();
}

bool is_one_of(std::string_view text, std::span<const std::string_view> values) {
  for (auto value : values) {
    if (value == text) return true;
  }
  return false;
}

// At the root this is the bare member; at parts, 0, target with member modelName it is
// "parts[0].target.modelName".
std::string member_path(const InstancePath& path, std::string_view member) {
  if (path.empty()) return std::string(member);
  return fmt::format("{}.{}", render_instance_path(path), member);
}

// Calls fn(instance path, value) for each value that the rest of a schema path reaches from
// `value` at `path`, in order: the elements of an array one after another, each followed to the
// end of the path before the next.
template <typename View, typename Fn>
void visit_reached(const Maybe<View>& value, std::string_view rest, InstancePath& path, Fn&& fn) {
  const std::string_view piece = next_piece(rest);
  // The end of the schema path reached: fn receives the value, which may be empty when a named
  // member was missing.
  if (piece.empty()) {
    fn(std::as_const(path), value);
  } else if (piece == "properties") {
    const std::string_view name = next_piece(rest);
    // "properties" with no following name reaches nothing; any piece other than "properties" or
    // "items" also ends the walk without calling fn.
    if (name.empty()) return;
    path.emplace_back(std::string(name));
    // Recurses even when the member is missing, so fn still runs at the end with an empty value.
    visit_reached(member_of(value, name), rest, path, fn);
    path.pop_back();
  } else if (piece == "items") {
    if (!is_kind(value, JsonKind::kArray)) return;
    const std::size_t size = value->size();
    for (std::size_t index = 0; index < size; ++index) {
      // Each index is pushed before and popped after its descent, so `path` always names the value
      // being visited.
      path.emplace_back(index);
      visit_reached(Maybe<View>(value->element(index)), rest, path, fn);
      path.pop_back();
    }
  }
}

// The values a schema path reaches in `document`, each with its instance path, in order.
template <typename View, typename Fn>
void for_each_reached(View document, std::string_view schema_path, InstancePath& path, Fn&& fn) {
  // The buffer is shared by every rule, so it must start empty for each walk.
  path.clear();
  visit_reached(Maybe<View>(document), schema_path, path, fn);
}

template <typename View>
void check_allowed_when(View document, const AllowedWhenRule& rule, InstancePath& at,
                        std::vector<std::string>& findings) {
  for_each_reached(
      document, rule.schema_path, at, [&](const InstancePath& path, const Maybe<View>& value) {
        // Only values that hold the member are checked, and each failing condition gives its own
        // finding.
        if (!has_present_member(value, rule.member)) return;
        for (const auto& condition : rule.conditions) {
          auto found = string_of(look_up(document, path, condition.field));
          if (!found || is_one_of(*found, condition.values)) continue;
          findings.push_back(fmt::format("{} is not allowed when {} is '{}' (allowed values: {})",
                                         member_path(path, rule.member), condition.field, *found,
                                         fmt::join(condition.values, ", ")));
        }
      });
}

template <typename View>
void check_required_when(View document, const RequiredWhenRule& rule, InstancePath& at,
                         std::vector<std::string>& findings) {
  for_each_reached(
      document, rule.schema_path, at, [&](const InstancePath& path, const Maybe<View>& value) {
        if (has_present_member(value, rule.member)) return;
        std::vector<std::string> held;
        for (const auto& condition : rule.conditions) {
          auto found = string_of(look_up(document, path, condition.field));
          // Stops at the first condition that does not hold; the shorter `held` then ends this
          // value without a finding.
          if (!found || !is_one_of(*found, condition.values)) break;
          held.push_back(fmt::format("{} is '{}'", condition.field, *found));
        }
        // With all conditions holding at a value lacking format, the finding reads "target.format
        // is required when codeStatus.conversion.status is 'completed' and kind is 'script'".
        if (held.size() != rule.conditions.size()) return;
        findings.push_back(fmt::format("{} is required when {}", member_path(path, rule.member),
                                       fmt::join(held, " and ")));
      });
}

template <typename View>
void check_allowed_fields(View document, const AllowedFieldsRule& rule, InstancePath& at,
                          std::vector<std::string>& findings) {
  for_each_reached(document, rule.schema_path, at,
                   [&](const InstancePath& path, const Maybe<View>& value) {
                     // Missing and non-object values are skipped, so an absent cloudStatus yields
                     // nothing.
                     if (!is_kind(value, JsonKind::kObject)) return;
                     // Members come in ascending byte order of their names.
                     (void)value->for_each_member([&](std::string_view name, View) -> ReadStatus {
                       if (is_one_of(name, rule.members)) return {};
                       findings.push_back(fmt::format("{}.{} is not allowed (allowed fields: {})",
                                                      render_instance_path(path), name,
                                                      fmt::join(rule.members, ", ")));
                       return {};
                     });
                   });
}

template <typename View>
bool is_non_empty_array(const Maybe<View>& value) {
  return is_kind(value, JsonKind::kArray) && value->size() != 0;
}

template <typename View>
bool is_non_empty_string(const Maybe<View>& value) {
  auto text = string_of(value);
  return text && !text->empty();
}

template <typename View>
void check_etl(View document, std::vector<std::string>& findings) {
  // Only a non-empty array is rejected; an empty, null or missing dependsOn passes.
  if (is_non_empty_array(walk_field(document, "dependencies.dependsOn"))) {
    findings.emplace_back(
        "etl code units must not have root-level dependencies.dependsOn \u2014 use "
        "parts[].dependencies instead");
  }
  if (is_non_empty_array(document.find_member("issues"))) {
    findings.emplace_back(
        "etl code units must not have root-level issues \u2014 use parts[].issues instead");
  }
}

// Member existence only: any value, null included, counts.
template <typename View>
void check_database_object(View document, std::vector<std::string>& findings) {
  constexpr std::string_view kSides[] = {"source", "target"};
  constexpr std::string_view kSideMembers[] = {"objectType", "name"};
  auto complete = [&](std::string_view side) {
    const Maybe<View> value = document.find_member(side);
    // Existence only: {"objectType": null, "name": null} makes the side complete.
    return member_of(value, "objectType") && member_of(value, "name");
  };
  if (!complete("source") && !complete("target")) {
    findings.emplace_back(
        "databaseObject must have at least one complete side (source or target) with "
        "objectType and name");
  }
  // Each side that is present must hold both members. A lone source holding only name yields the
  // at-least-one-side finding plus "databaseObject with present source must set
  // source.objectType".
  for (auto side : kSides) {
    const Maybe<View> value = document.find_member(side);
    if (!value) continue;
    for (auto member : kSideMembers) {
      if (member_of(value, member)) continue;
      findings.push_back(
          fmt::format("databaseObject with present {} must set {}.{}", side, side, member));
    }
  }
}

template <typename View>
void check_script(View document, std::vector<std::string>& findings) {
  auto all_set = [&](std::initializer_list<std::string_view> fields) {
    for (auto field : fields) {
      // Each field must be a non-empty string; a missing, null or non-string value fails the side.
      if (!is_non_empty_string(walk_field(document, field))) return false;
    }
    return true;
  };
  // Either side complete is enough; the target side is only checked when the source side is not.
  if (all_set({"source.platform", "source.format", "files.source.path"})) return;
  if (all_set({"target.format", "files.converted.path"})) return;
  findings.emplace_back(
      "script must have at least one complete side: a source with "
      "platform/format/files.source.path, or a target with format/files.converted.path");
}

template <typename View>
void check_kind(View document, std::vector<std::string>& findings) {
  auto kind = string_of(document.find_member("kind"));
  // A missing or non-string kind skips every per-kind check; kinds other than these three have
  // none.
  if (!kind) return;
  if (*kind == "etl") check_etl(document, findings);
  if (*kind == "databaseObject") check_database_object(document, findings);
  if (*kind == "script") check_script(document, findings);
}

template <typename View>
std::vector<std::string> findings_of(View document) {
  std::vector<std::string> findings;
  // The same buffer serves every rule since each walk clears it first.
  InstancePath path;  // reused by every rule
  for (const auto& rule : kAllowedWhen) check_allowed_when(document, rule, path, findings);
  check_required_when(document, kRequiredWhen, path, findings);
  check_allowed_fields(document, kAllowedFields, path, findings);
  check_kind(document, findings);
  return findings;
}

}  // namespace

// Views onto the static tables above; they stay valid for the life of the program.
std::span<const AllowedWhenRule> allowed_when_rules() { return kAllowedWhen; }
const RequiredWhenRule& required_when_rule() { return kRequiredWhen; }
const AllowedFieldsRule& allowed_fields_rule() { return kAllowedFields; }

std::vector<std::pair<InstancePath, const json*>> resolve_schema_path(
    const json& document, std::string_view schema_path) {
  std::vector<std::pair<InstancePath, const json*>> reached;
  InstancePath at;
  for_each_reached(JsonConstRef(document), schema_path, at,
                   [&](const InstancePath& path, const Maybe<JsonConstRef>& value) {
                     // A missing reached value maps to the shared null, so every entry holds a
                     // usable pointer.
                     reached.emplace_back(path, value ? &value->value() : &kNull);
                   });
  return reached;
}

std::string render_instance_path(const InstancePath& path) {
  std::string out;
  for (const auto& step : path) {
    if (const auto* name = std::get_if<std::string>(&step)) {
      // No dot before the first name; an index is appended directly, so a path starting with an
      // index renders as "[0]".
      if (!out.empty()) out += '.';
      out += *name;
    } else {
      fmt::format_to(std::back_inserter(out), "[{}]", std::get<std::size_t>(step));
    }
  }
  return out;
}

std::vector<std::string> structure_findings(const json& document) {
  return findings_of(JsonConstRef(document));
}

// Both overloads run the same templates, so a document gives the same findings whether held as
// JSON or as a tape.
std::vector<std::string> structure_findings(JsonTapeRef document) { return findings_of(document); }

}  // namespace vemo::validation
