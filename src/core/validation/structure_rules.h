#pragma once

// The rules that the schema states only as annotations (x-allowed-when, x-required-when,
// x-allowed-fields) and the per-kind structure rules it does not state at all. They are fixed
// data of this module, equal to the schema's annotations and never read from the schema at run
// time. Every rule reports a message for each finding; the caller files them as per-kind
// structure issues.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/types/json_tape.h"

namespace vemo::validation {

// A value that a rule asks about: a dotted field, and the values that satisfy it.
struct FieldCondition {
  std::string_view field;
  std::span<const std::string_view> values;
};

// A rule on `member` of the objects that `schema_path` reaches, under `conditions`.
struct MemberRule {
  std::string_view schema_path;  // empty: the document root
  std::string_view member;
  std::span<const FieldCondition> conditions;
};

// The member may be present only while each condition holds.
using AllowedWhenRule = MemberRule;
// The member must be present once all conditions hold.
using RequiredWhenRule = MemberRule;

// The objects that `schema_path` reaches may hold only `members`.
struct AllowedFieldsRule {
  std::string_view schema_path;
  std::span<const std::string_view> members;
};

std::span<const AllowedWhenRule> allowed_when_rules();
const RequiredWhenRule& required_when_rule();
const AllowedFieldsRule& allowed_fields_rule();

// A step from a value to one of its members (by name) or elements (by index).
using InstanceStep = std::variant<std::string, std::size_t>;
using InstancePath = std::vector<InstanceStep>;

// The values of `document` that a schema path such as "/properties/parts/items/properties/
// target" reaches, with their paths. "properties/<name>" steps into a member (null when the
// value is no object or lacks it); "items" into every element of an array (other values drop
// out); any other piece, or "properties" without a name, reaches nothing. The pointers refer
// into `document`, or to a shared null.
std::vector<std::pair<InstancePath, const nlohmann::json*>> resolve_schema_path(
    const nlohmann::json& document, std::string_view schema_path);

// "parts[0].target": names joined with ".", each index as "[i]" after its predecessor.
std::string render_instance_path(const InstancePath& path);

// The findings of the allowed-when rules, the required-when rule, the allowed-fields rule and
// the per-kind rules, in that order.
std::vector<std::string> structure_findings(const nlohmann::json& document);
// The same for a document parsed into a tape.
std::vector<std::string> structure_findings(JsonTapeRef document);

}  // namespace vemo::validation
