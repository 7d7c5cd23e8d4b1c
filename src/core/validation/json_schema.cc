#include "core/validation/json_schema.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string_view>
#include <utility>
#include <variant>

#include "core/types/fixed_length_class.h"
#include "core/types/json_text.h"
#include "core/types/json_view.h"

namespace vemo::validation {

using nlohmann::json;

namespace {

// The seven JSON Schema type names, in the order a description lists them.
enum TypeBit : std::uint8_t {
  kArray = 1 << 0,
  kBoolean = 1 << 1,
  kInteger = 1 << 2,
  kNull = 1 << 3,
  kNumber = 1 << 4,
  kObject = 1 << 5,
  kString = 1 << 6,
};

constexpr std::pair<std::string_view, TypeBit> kTypeNames[] = {
    {"array", kArray},   {"boolean", kBoolean}, {"integer", kInteger}, {"null", kNull},
    {"number", kNumber}, {"object", kObject},   {"string", kString},
};

// Keywords that only annotate: they are accepted and assert nothing.
constexpr std::string_view kAnnotations[] = {"$schema",     "$id",     "$comment", "title",
                                             "description", "default", "format",   "examples",
                                             "definitions", "$defs"};

bool is_annotation(std::string_view keyword) {
  if (keyword.starts_with("x-")) return true;
  for (auto name : kAnnotations) {
    if (keyword == name) return true;
  }
  return false;
}

// The JSON Schema types a value is of. A float without a fractional part is an integer, as the
// draft says.
template <typename View>
std::uint8_t types_of(JsonKind kind, View value) {
  switch (kind) {
    case JsonKind::kNull:
      return kNull;
    case JsonKind::kBoolean:
      return kBoolean;
    case JsonKind::kSigned:
    case JsonKind::kUnsigned:
      return kInteger | kNumber;
    case JsonKind::kFloat: {
      const double d = value.floating();
      return std::isfinite(d) && std::trunc(d) == d ? kInteger | kNumber : kNumber;
    }
    case JsonKind::kString:
      return kString;
    case JsonKind::kArray:
      return kArray;
    case JsonKind::kObject:
      return kObject;
  }
  return 0;
}

std::string quoted_type_names(std::uint8_t types) {
  std::string out;
  for (const auto& [name, bit] : kTypeNames) {
    if (!(types & bit)) continue;
    if (!out.empty()) out += ", ";
    fmt::format_to(std::back_inserter(out), "\"{}\"", name);
  }
  return out;
}

}  // namespace

struct JsonSchema::Node {
  struct Pattern {
    std::string source;
    std::regex regex;
    std::optional<FixedLengthClass> fixed;  // the same test, when the pattern has that form

    bool matches(std::string_view text) const {
      if (fixed) return fixed->matches(text);
      return std::regex_search(text.begin(), text.end(), regex);
    }
  };

  // What every value passes through first; the rarer assertions follow.
  std::optional<std::size_t> ref;
  std::uint8_t types = 0;  // no `type` keyword when 0
  bool single_type = false;
  std::vector<std::pair<std::string, std::size_t>> properties;
  std::optional<std::size_t> additional_properties;
  std::optional<std::size_t> items;
  std::optional<std::vector<json>> enum_values;
  // The values in ascending order when all of them are texts, for looking a text up.
  std::optional<std::vector<std::string>> enum_texts;
  std::optional<json> const_value;
  std::unique_ptr<const Pattern> pattern;  // held apart: it is large and seldom set
  bool checks_value = false;               // any of enum, const and pattern
};

namespace {

using Node = JsonSchema::Node;
using CompileResult = std::expected<std::size_t, std::string>;

// Compiles sub-schemas into a flat list. A sub-schema reached through `$ref` is compiled once
// and shared, and its index is taken before its members are compiled, so a reference cycle
// ends at that index.
class Compiler {
 public:
  explicit Compiler(const json& root) : root_(root) {}

  CompileResult compile(const json& schema, const std::string& pointer) {
    if (schema.is_boolean() && schema.get<bool>()) return add_node();
    if (!schema.is_object()) return fail(pointer, "a schema must be an object or true");
    const std::size_t index = add_node();
    for (const auto& [keyword, value] : schema.items()) {
      auto done = compile_keyword(index, keyword, value, pointer + "/" + keyword);
      if (!done) return std::unexpected(std::move(done.error()));
    }
    return index;
  }

  // The compiled nodes, finished for evaluation: each marks whether it checks a value's content,
  // and every reference to a node that does nothing but refer on (a `$ref` alone, or the index
  // claimed for a referenced schema) points at what it finally names, since evaluating such a
  // node is evaluating its target.
  std::vector<Node> take_nodes() {
    auto forwards = [](const Node& node) {
      return node.ref && node.types == 0 && !node.enum_values && !node.const_value &&
             !node.pattern && node.properties.empty() && !node.additional_properties && !node.items;
    };
    auto final_target = [&](std::size_t index) {
      // A cycle of such nodes is left as it is.
      for (std::size_t steps = 0; forwards(nodes_[index]) && steps < nodes_.size(); ++steps) {
        index = *nodes_[index].ref;
      }
      return index;
    };
    for (Node& node : nodes_) {
      node.checks_value = node.enum_values || node.const_value || node.pattern;
      if (node.ref) node.ref = final_target(*node.ref);
      for (auto& [name, child] : node.properties) child = final_target(child);
      if (node.additional_properties)
        node.additional_properties = final_target(*node.additional_properties);
      if (node.items) node.items = final_target(*node.items);
    }
    return std::move(nodes_);
  }

 private:
  std::size_t add_node() {
    nodes_.emplace_back();
    return nodes_.size() - 1;
  }

  static std::unexpected<std::string> fail(const std::string& pointer, std::string_view what) {
    return std::unexpected(fmt::format("{} at '{}'", what, pointer));
  }

  std::expected<void, std::string> compile_keyword(std::size_t index, const std::string& keyword,
                                                   const json& value, const std::string& pointer) {
    if (is_annotation(keyword)) return {};
    if (keyword == "type") return compile_type(index, value, pointer);
    if (keyword == "enum") {
      if (!value.is_array()) return fail(pointer, "enum must be an array");
      nodes_[index].enum_values = value.get<std::vector<json>>();
      if (std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_string(); })) {
        auto& texts = nodes_[index].enum_texts.emplace(value.get<std::vector<std::string>>());
        std::sort(texts.begin(), texts.end());
      }
      return {};
    }
    if (keyword == "const") {
      nodes_[index].const_value = value;
      return {};
    }
    if (keyword == "pattern") return compile_pattern(index, value, pointer);
    if (keyword == "$ref") return compile_ref(index, value, pointer);
    if (keyword == "properties") return compile_properties(index, value, pointer);
    if (keyword == "additionalProperties" || keyword == "items") {
      auto child = compile(value, pointer);
      if (!child) return std::unexpected(std::move(child.error()));
      (keyword == "items" ? nodes_[index].items : nodes_[index].additional_properties) = *child;
      return {};
    }
    return fail(pointer, "unsupported keyword");
  }

  std::expected<void, std::string> compile_type(std::size_t index, const json& value,
                                                const std::string& pointer) {
    const json names = value.is_array() ? value : json::array({value});
    std::uint8_t types = 0;
    for (const auto& name : names) {
      const TypeBit* found = nullptr;
      for (const auto& [text, bit] : kTypeNames) {
        if (name.is_string() && name.get_ref<const std::string&>() == text) found = &bit;
      }
      if (!found) return fail(pointer, "unknown type name");
      types |= *found;
    }
    if (types == 0) return fail(pointer, "type lists no name");
    nodes_[index].types = types;
    nodes_[index].single_type = !value.is_array() || names.size() == 1;
    return {};
  }

  std::expected<void, std::string> compile_pattern(std::size_t index, const json& value,
                                                   const std::string& pointer) {
    if (!value.is_string()) return fail(pointer, "pattern must be a string");
    const auto& source = value.get_ref<const std::string&>();
    try {
      nodes_[index].pattern = std::make_unique<const Node::Pattern>(Node::Pattern{
          source, std::regex(source, std::regex::ECMAScript), FixedLengthClass::parse(source)});
    } catch (const std::regex_error&) {
      return fail(pointer, "pattern does not compile");
    }
    return {};
  }

  std::expected<void, std::string> compile_ref(std::size_t index, const json& value,
                                               const std::string& pointer) {
    if (!value.is_string() || !value.get_ref<const std::string&>().starts_with("#")) {
      return fail(pointer, "only references into this document are supported");
    }
    const std::string target = value.get_ref<const std::string&>().substr(1);
    if (auto known = refs_.find(target); known != refs_.end()) {
      nodes_[index].ref = known->second;
      return {};
    }
    const json* referenced = nullptr;
    try {
      const json::json_pointer target_pointer(target);
      if (root_.contains(target_pointer)) referenced = &root_.at(target_pointer);
    } catch (const json::exception&) {
    }
    if (!referenced) return fail(pointer, "reference names nothing");
    // Claim the index first, so that a reference back to this target finds it.
    const std::size_t target_index = add_node();
    refs_.emplace(target, target_index);
    auto compiled = compile(*referenced, target);
    if (!compiled) return std::unexpected(std::move(compiled.error()));
    nodes_[target_index].ref = *compiled;
    nodes_[index].ref = target_index;
    return {};
  }

  std::expected<void, std::string> compile_properties(std::size_t index, const json& value,
                                                      const std::string& pointer) {
    if (!value.is_object()) return fail(pointer, "properties must be an object");
    for (const auto& [name, sub_schema] : value.items()) {
      auto child = compile(sub_schema, pointer + "/" + name);
      if (!child) return std::unexpected(std::move(child.error()));
      nodes_[index].properties.emplace_back(name, *child);
    }
    return {};
  }

  const json& root_;
  std::vector<Node> nodes_;
  std::map<std::string, std::size_t> refs_;  // pointer of a referenced schema -> its node
};

// One step of the path from the document root to the value under test.
using PathStep = std::variant<std::string_view, std::size_t>;

// Equality of JSON values as "enum" and "const" want it: numbers compare by value, whatever
// their kind (1 equals 1.0), so this is not json_equal.
bool equals(const json& expected, JsonConstRef instance) { return expected == instance.value(); }

bool equals(const json& expected, JsonTapeRef instance) {
  // Texts and non-negative integers compare directly; anything else as the generic value.
  if (instance.kind() == JsonKind::kString) {
    return expected.is_string() && expected.get_ref<const std::string&>() == instance.string();
  }
  if (instance.kind() == JsonKind::kUnsigned && expected.is_number_unsigned()) {
    return expected.get_ref<const json::number_unsigned_t&>() == instance.unsigned_integer();
  }
  return expected == instance.take_json();
}

std::string text_of(const json& value) { return json_text::print_compact(value); }
std::string text_of(JsonConstRef value) { return text_of(value.value()); }
std::string text_of(JsonTapeRef value) { return text_of(value.take_json()); }

template <typename View>
class Evaluator {
 public:
  explicit Evaluator(const std::vector<Node>& nodes) : nodes_(nodes) {}

  void evaluate(std::size_t index, View instance) {
    const Node& node = nodes_[index];
    if (node.ref) evaluate(*node.ref, instance);
    const JsonKind kind = instance.kind();
    if (node.types != 0 && (node.types & types_of(kind, instance)) == 0)
      report_type(node, instance);
    if (node.checks_value) check_value(node, instance);
    if (kind == JsonKind::kObject) evaluate_members(node, instance);
    if (kind == JsonKind::kArray && node.items) {
      const std::size_t size = instance.size();
      for (std::size_t i = 0; i < size; ++i) {
        path_.emplace_back(i);
        evaluate(*node.items, instance.element(i));
        path_.pop_back();
      }
    }
  }

  std::vector<SchemaError> take_errors() { return std::move(errors_); }

 private:
  void report_type(const Node& node, View instance) {
    report(node.single_type ? fmt::format("{} is not of type {}", text_of(instance),
                                          quoted_type_names(node.types))
                            : fmt::format("{} is not of types {}", text_of(instance),
                                          quoted_type_names(node.types)));
  }

  // The assertions on the value itself, after its type: enum, const and pattern.
  void check_value(const Node& node, View instance) {
    if (node.enum_values && !contains(node, instance)) {
      report(fmt::format("{} is not one of {}", text_of(instance), candidates(*node.enum_values)));
    }
    if (node.const_value && !equals(*node.const_value, instance)) {
      report(fmt::format("{} was expected", text_of(*node.const_value)));
    }
    if (node.pattern && instance.kind() == JsonKind::kString &&
        !node.pattern->matches(instance.string())) {
      report(fmt::format("{} does not match \"{}\"", text_of(instance), node.pattern->source));
    }
  }

  // The schema's properties and the instance's members both come in ascending byte order of
  // their names, so one merge pairs them.
  void evaluate_members(const Node& node, View instance) {
    if (node.properties.empty() && !node.additional_properties) return;
    auto property = node.properties.begin();
    const auto properties_end = node.properties.end();
    (void)instance.for_each_member([&](std::string_view name, View value) -> ReadStatus {
      int order = -1;
      while (property != properties_end && (order = compare_keys(property->first, name)) < 0) {
        ++property;
      }
      if (property != properties_end && order == 0) {
        path_.emplace_back(name);
        evaluate(property->second, value);
        path_.pop_back();
      }
      return {};
    });
    if (!node.additional_properties) return;
    (void)instance.for_each_member([&](std::string_view name, View value) -> ReadStatus {
      if (is_listed(node, name)) return {};
      path_.emplace_back(name);
      evaluate(*node.additional_properties, value);
      path_.pop_back();
      return {};
    });
  }

  static bool is_listed(const Node& node, std::string_view name) {
    for (const auto& [listed, child] : node.properties) {
      if (listed == name) return true;
    }
    return false;
  }

  static bool contains(const Node& node, View instance) {
    if (node.enum_texts) {
      // A text equals only a text.
      if (instance.kind() != JsonKind::kString) return false;
      const std::string_view text = instance.string();
      const auto found =
          std::lower_bound(node.enum_texts->begin(), node.enum_texts->end(), text,
                           [](const std::string& a, std::string_view b) { return a < b; });
      return found != node.enum_texts->end() && *found == text;
    }
    for (const auto& value : *node.enum_values) {
      if (equals(value, instance)) return true;
    }
    return false;
  }

  // "a", "b" or "c"; beyond three values: "a", "b" or N other candidates.
  static std::string candidates(const std::vector<json>& values) {
    if (values.empty()) return {};
    if (values.size() > 3) {
      return fmt::format("{}, {} or {} other candidates", text_of(values[0]), text_of(values[1]),
                         values.size() - 2);
    }
    std::string out = text_of(values[0]);
    for (std::size_t i = 1; i < values.size(); ++i) {
      out += (i + 1 == values.size()) ? " or " : ", ";
      out += text_of(values[i]);
    }
    return out;
  }

  void report(std::string description) { errors_.push_back({std::move(description), pointer()}); }

  std::string pointer() const {
    json::json_pointer out;
    for (const auto& step : path_) {
      if (const auto* name = std::get_if<std::string_view>(&step)) {
        out /= std::string(*name);
      } else {
        out /= std::get<std::size_t>(step);
      }
    }
    return out.to_string();
  }

  const std::vector<Node>& nodes_;
  std::vector<PathStep> path_;
  std::vector<SchemaError> errors_;
};

template <typename View>
std::vector<SchemaError> evaluate(const std::vector<Node>& nodes, View instance) {
  Evaluator<View> evaluator(nodes);
  evaluator.evaluate(0, instance);
  return evaluator.take_errors();
}

}  // namespace

JsonSchema::JsonSchema(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}
JsonSchema::JsonSchema(JsonSchema&&) noexcept = default;
JsonSchema& JsonSchema::operator=(JsonSchema&&) noexcept = default;
JsonSchema::~JsonSchema() = default;

std::expected<JsonSchema, std::string> JsonSchema::compile(const json& schema) {
  Compiler compiler(schema);
  auto root = compiler.compile(schema, "");
  if (!root) return std::unexpected(std::move(root.error()));
  return JsonSchema(compiler.take_nodes());
}

std::vector<SchemaError> JsonSchema::validate(const json& instance) const {
  return evaluate(nodes_, JsonConstRef(instance));
}

std::vector<SchemaError> JsonSchema::validate(JsonTapeRef instance) const {
  return evaluate(nodes_, instance);
}

}  // namespace vemo::validation
