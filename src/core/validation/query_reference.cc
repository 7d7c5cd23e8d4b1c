#include "core/validation/query_reference.h"

#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "core/types/json_text.h"
#include "core/validation/code_unit_schema.h"

namespace vemo::validation {
namespace {

using nlohmann::json;

// The lines before the field rows: the filter language and the table's heading.
constexpr std::string_view kHead = R"(VEMO Code Unit Registry — Query Reference
==========================================

SYNTAX
  The --where flag accepts a SQL WHERE expression (Quillmore dialect).
  Pass the expression directly, without the WHERE keyword.
  Strings must be single-quoted. Fields use dot-notation for nested access.

OPERATORS
  Comparison:  =  !=  <>  <  <=  >  >=
  Pattern:     LIKE, ILIKE (% = any chars, _ = one char)
  Range:       BETWEEN ... AND ...
  Logical:     IN (...), AND,  OR,  NOT
  Values:      NULL, TRUE, FALSE

QUERYABLE FIELDS
  Field                                          Type        Allowed Values / Description
  ───────────────────────────────────────────────────────────────────────────────────────────────
)";

// The lines after the field rows.
constexpr std::string_view kTail = R"(
EXAMPLES
  source.objectType = 'table'
  source.name ILIKE 'usp_%'
  source.objectType IN ('table', 'view', 'materializedView')
  codeStatus.conversion.status = 'completed' AND planning.wave <= 3
  files.converted IS NOT NULL
)";

constexpr std::string_view kDefinitionPrefix = "#/definitions/";

// The member `name` of `node`, or nullptr when `node` is no object or lacks it.
const json* member(const json& node, const std::string& name) {
  if (!node.is_object()) return nullptr;
  auto found = node.find(name);
  return found == node.end() ? nullptr : &*found;
}

// The text of the member `name` of `node`, empty when it is absent or no string.
std::string_view text_member(const json& node, const std::string& name) {
  const json* value = member(node, name);
  if (value == nullptr || !value->is_string()) return {};
  return value->get_ref<const std::string&>();
}

// The node that `node` stands for: the definition its "$ref" points to, or `node` itself.
const json& resolve(const json& schema, const json& node) {
  std::string_view target = text_member(node, "$ref");
  if (!target.starts_with(kDefinitionPrefix)) return node;
  const json* definitions = member(schema, "definitions");
  if (definitions == nullptr) return node;
  const json* definition =
      member(*definitions, std::string(target.substr(kDefinitionPrefix.size())));
  return definition != nullptr ? *definition : node;
}

bool hidden(const json& node) {
  const json* help = member(node, "x-query-help");
  return help != nullptr && *help == false;
}

const json* enum_values(const json& node) {
  const json* values = member(node, "enum");
  return values != nullptr && values->is_array() ? values : nullptr;
}

// The node's "type" when it is one name; a list of names, or none, reads as "object".
std::string type_name(const json& node) {
  std::string_view type = text_member(node, "type");
  return std::string(type.empty() ? "object" : type);
}

std::string enum_description(const json& values, std::string_view description) {
  std::string out;
  std::string_view separator;
  for (const auto& value : values) {
    out += separator;
    out += value.is_string() ? value.get_ref<const std::string&>()
                             : json_text::print_compact(value);
    separator = ", ";
  }
  if (!description.empty()) fmt::format_to(std::back_inserter(out), " ({})", description);
  return out;
}

// The item's member names as "{a, b}", or its type when it has no "properties".
std::string item_description(const json& item) {
  const json* properties = member(item, "properties");
  if (properties == nullptr || !properties->is_object()) return type_name(item);
  std::string out = "{";
  std::string_view separator;
  for (const auto& [name, property] : properties->items()) {
    out += separator;
    out += name;
    separator = ", ";
  }
  return out + "}";
}

std::string row_description(const json& schema, const json& node, std::string_view type) {
  std::string_view description = text_member(node, "description");
  if (const json* values = enum_values(node)) return enum_description(*values, description);
  const json* items = member(node, "items");
  if (type == "array" && items != nullptr) {
    return fmt::format("{}; items: {}", description, item_description(resolve(schema, *items)));
  }
  return std::string(description);
}

// Appends the rows of `properties` (an object of property schemas) and of all below them.
void append_rows(const json& schema, const json& properties, const std::string& prefix,
                 std::string& out) {
  for (const auto& [name, property] : properties.items()) {
    const json& node = resolve(schema, property);
    if (hidden(property) || hidden(node)) continue;
    std::string path = prefix + name;
    std::string type = enum_values(node) != nullptr ? "enum" : type_name(node);
    fmt::format_to(std::back_inserter(out), "  {:<47}{:<12}{}\n", path, type,
                   row_description(schema, node, type));
    const json* nested = member(node, "properties");
    if (type == "object" && nested != nullptr && nested->is_object()) {
      append_rows(schema, *nested, path + ".", out);
    }
  }
}

}  // namespace

std::string build_query_reference(const json& schema) {
  std::string out(kHead);
  const json* properties = member(schema, "properties");
  if (properties != nullptr && properties->is_object()) append_rows(schema, *properties, "", out);
  out += kTail;
  return out;
}

std::string_view query_reference_text() {
  // Built under the once-only guard of a local static; afterwards only read.
  static const std::string text =
      build_query_reference(parse_embedded_schema(embedded_schema_text()));
  return text;
}

}  // namespace vemo::validation
