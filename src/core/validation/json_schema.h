#pragma once

// A JSON Schema evaluator for the keywords the document schema uses: `type`, `enum`, `const`,
// `pattern`, `properties`, `additionalProperties`, `items` and local `$ref`s. `format`, titles,
// descriptions, defaults and `x-` members are annotations and assert nothing. A keyword outside
// this set is refused when compiling rather than silently ignored.

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/types/json_tape.h"

namespace vemo::validation {

// One violation: the evaluator's description of it and the JSON Pointer of the offending value
// in the document ("/source/format"; the empty text for the root).
struct SchemaError {
  std::string description;
  std::string instance_pointer;

  bool operator==(const SchemaError&) const = default;
};

class JsonSchema {
 public:
  // Compiles `schema`. Fails with a text naming the first keyword or value that cannot be
  // compiled: an unknown keyword, a malformed type or pattern, a `$ref` that is not a pointer
  // into this document or names nothing.
  [[nodiscard]] static std::expected<JsonSchema, std::string> compile(const nlohmann::json& schema);

  // Every violation of `instance`, depth first in the order of the schema's members. Safe to
  // call from several threads at once.
  std::vector<SchemaError> validate(const nlohmann::json& instance) const;
  // The same for a document parsed into a tape.
  std::vector<SchemaError> validate(JsonTapeRef instance) const;

  JsonSchema(JsonSchema&&) noexcept;
  JsonSchema& operator=(JsonSchema&&) noexcept;
  ~JsonSchema();

  struct Node;  // one compiled sub-schema

 private:
  explicit JsonSchema(std::vector<Node> nodes);

  std::vector<Node> nodes_;  // the root first; sub-schemas refer to each other by index
};

}  // namespace vemo::validation
