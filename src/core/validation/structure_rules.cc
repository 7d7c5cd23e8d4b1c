#include "core/validation/structure_rules.h"

#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/types/json_path.h"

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

constexpr FieldCondition kKindObjectOrScript[] = {{"kind", kObjectOrScript}};
constexpr FieldCondition kKindNotReference[] = {{"kind", kNotReference}};
constexpr FieldCondition kKindEtl[] = {{"kind", kEtl}};
constexpr FieldCondition kKindScript[] = {{"kind", kScript}};
constexpr FieldCondition kKindDatabaseObject[] = {{"kind", kDatabaseObject}};
constexpr FieldCondition kFormatDbt[] = {{"format", kDbt}};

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

constexpr FieldCondition kConvertedScript[] = {{"codeStatus.conversion.status", kCompleted},
                                               {"kind", kScript}};
constexpr RequiredWhenRule kRequiredWhen = {"/properties/target", "format", kConvertedScript};

constexpr std::string_view kPartCloudStages[] = {"testing", "deployment"};
constexpr AllowedFieldsRule kAllowedFields = {"/properties/parts/items/properties/cloudStatus",
                                              kPartCloudStages};

const json kNull;

using Reached = std::vector<std::pair<InstancePath, const json*>>;

// Splits on `separator`, dropping empty pieces.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

const json* member_of(const json& value, std::string_view name) {
  return json_path::step(value, name);
}

// Present: the member exists and is neither null nor an empty array.
bool has_present_member(const json& value, std::string_view name) {
  const json* member = member_of(value, name);
  return member && !member->is_null() && !(member->is_array() && member->empty());
}

const json* walk_steps(const json& root, const InstancePath& path, std::size_t count) {
  const json* at = &root;
  for (std::size_t i = 0; i < count && at; ++i) {
    if (const auto* name = std::get_if<std::string>(&path[i])) {
      at = member_of(*at, *name);
    } else {
      const std::size_t index = std::get<std::size_t>(path[i]);
      at = at->is_array() && index < at->size() ? &(*at)[index] : nullptr;
    }
  }
  return at;
}

// REQUIRES: the field has no empty segment.
const json* walk_field(const json& from, std::string_view dotted_field) {
  return json_path::find(from, json_path::split(dotted_field));
}

// The field's value as seen from `path`: looked up from the deepest enclosing value outwards,
// the first one that has it deciding.
const json* look_up(const json& document, const InstancePath& path, std::string_view field) {
  for (std::size_t k = path.size() + 1; k-- > 0;) {
    const json* base = walk_steps(document, path, k);
    if (!base) continue;
    if (const json* found = walk_field(*base, field)) return found;
  }
  return nullptr;
}

std::optional<std::string_view> string_of(const json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  return value->get_ref<const std::string&>();
}

bool is_one_of(std::string_view text, std::span<const std::string_view> values) {
  for (auto value : values) {
    if (value == text) return true;
  }
  return false;
}

std::string member_path(const InstancePath& path, std::string_view member) {
  if (path.empty()) return std::string(member);
  return fmt::format("{}.{}", render_instance_path(path), member);
}

void check_allowed_when(const json& document, const AllowedWhenRule& rule,
                        std::vector<std::string>& findings) {
  for (const auto& [path, value] : resolve_schema_path(document, rule.schema_path)) {
    if (!has_present_member(*value, rule.member)) continue;
    for (const auto& condition : rule.conditions) {
      auto found = string_of(look_up(document, path, condition.field));
      if (!found || is_one_of(*found, condition.values)) continue;
      findings.push_back(fmt::format("{} is not allowed when {} is '{}' (allowed values: {})",
                                     member_path(path, rule.member), condition.field, *found,
                                     fmt::join(condition.values, ", ")));
    }
  }
}

void check_required_when(const json& document, const RequiredWhenRule& rule,
                         std::vector<std::string>& findings) {
  for (const auto& [path, value] : resolve_schema_path(document, rule.schema_path)) {
    if (has_present_member(*value, rule.member)) continue;
    std::vector<std::string> held;
    for (const auto& condition : rule.conditions) {
      auto found = string_of(look_up(document, path, condition.field));
      if (!found || !is_one_of(*found, condition.values)) break;
      held.push_back(fmt::format("{} is '{}'", condition.field, *found));
    }
    if (held.size() != rule.conditions.size()) continue;
    findings.push_back(fmt::format("{} is required when {}", member_path(path, rule.member),
                                   fmt::join(held, " and ")));
  }
}

void check_allowed_fields(const json& document, const AllowedFieldsRule& rule,
                          std::vector<std::string>& findings) {
  for (const auto& [path, value] : resolve_schema_path(document, rule.schema_path)) {
    if (!value->is_object()) continue;
    for (const auto& [name, member] : value->items()) {  // ascending byte order of names
      if (is_one_of(name, rule.members)) continue;
      findings.push_back(fmt::format("{}.{} is not allowed (allowed fields: {})",
                                     render_instance_path(path), name,
                                     fmt::join(rule.members, ", ")));
    }
  }
}

bool is_non_empty_array(const json* value) { return value && value->is_array() && !value->empty(); }

bool is_non_empty_string(const json* value) {
  auto text = string_of(value);
  return text && !text->empty();
}

void check_etl(const json& document, std::vector<std::string>& findings) {
  if (is_non_empty_array(walk_field(document, "dependencies.dependsOn"))) {
    findings.emplace_back(
        "etl code units must not have root-level dependencies.dependsOn \u2014 use "
        "parts[].dependencies instead");
  }
  if (is_non_empty_array(member_of(document, "issues"))) {
    findings.emplace_back(
        "etl code units must not have root-level issues \u2014 use parts[].issues instead");
  }
}

// Member existence only: any value, null included, counts.
void check_database_object(const json& document, std::vector<std::string>& findings) {
  constexpr std::string_view kSides[] = {"source", "target"};
  constexpr std::string_view kSideMembers[] = {"objectType", "name"};
  auto complete = [&](std::string_view side) {
    const json* value = member_of(document, side);
    return value && member_of(*value, "objectType") && member_of(*value, "name");
  };
  if (!complete("source") && !complete("target")) {
    findings.emplace_back(
        "databaseObject must have at least one complete side (source or target) with "
        "objectType and name");
  }
  for (auto side : kSides) {
    const json* value = member_of(document, side);
    if (!value) continue;
    for (auto member : kSideMembers) {
      if (member_of(*value, member)) continue;
      findings.push_back(
          fmt::format("databaseObject with present {} must set {}.{}", side, side, member));
    }
  }
}

void check_script(const json& document, std::vector<std::string>& findings) {
  auto all_set = [&](std::initializer_list<std::string_view> fields) {
    for (auto field : fields) {
      if (!is_non_empty_string(walk_field(document, field))) return false;
    }
    return true;
  };
  if (all_set({"source.platform", "source.format", "files.source.path"})) return;
  if (all_set({"target.format", "files.converted.path"})) return;
  findings.emplace_back(
      "script must have at least one complete side: a source with "
      "platform/format/files.source.path, or a target with format/files.converted.path");
}

void check_kind(const json& document, std::vector<std::string>& findings) {
  auto kind = string_of(member_of(document, "kind"));
  if (!kind) return;
  if (*kind == "etl") check_etl(document, findings);
  if (*kind == "databaseObject") check_database_object(document, findings);
  if (*kind == "script") check_script(document, findings);
}

}  // namespace

std::span<const AllowedWhenRule> allowed_when_rules() { return kAllowedWhen; }
const RequiredWhenRule& required_when_rule() { return kRequiredWhen; }
const AllowedFieldsRule& allowed_fields_rule() { return kAllowedFields; }

Reached resolve_schema_path(const json& document, std::string_view schema_path) {
  Reached reached{{InstancePath{}, &document}};
  const auto pieces = split(schema_path, '/');
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    Reached next;
    if (pieces[i] == "properties" && i + 1 < pieces.size()) {
      const std::string name(pieces[++i]);
      for (auto& [path, value] : reached) {
        const json* member = member_of(*value, name);
        path.emplace_back(name);
        next.emplace_back(std::move(path), member ? member : &kNull);
      }
    } else if (pieces[i] == "items") {
      for (const auto& [path, value] : reached) {
        if (!value->is_array()) continue;
        for (std::size_t index = 0; index < value->size(); ++index) {
          InstancePath element = path;
          element.emplace_back(index);
          next.emplace_back(std::move(element), &(*value)[index]);
        }
      }
    }
    reached = std::move(next);
  }
  return reached;
}

std::string render_instance_path(const InstancePath& path) {
  std::string out;
  for (const auto& step : path) {
    if (const auto* name = std::get_if<std::string>(&step)) {
      if (!out.empty()) out += '.';
      out += *name;
    } else {
      fmt::format_to(std::back_inserter(out), "[{}]", std::get<std::size_t>(step));
    }
  }
  return out;
}

std::vector<std::string> structure_findings(const json& document) {
  std::vector<std::string> findings;
  for (const auto& rule : kAllowedWhen) check_allowed_when(document, rule, findings);
  check_required_when(document, kRequiredWhen, findings);
  check_allowed_fields(document, kAllowedFields, findings);
  check_kind(document, findings);
  return findings;
}

}  // namespace vemo::validation
