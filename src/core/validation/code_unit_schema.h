#pragma once

// The document schema that this library carries, code-unit.schema.json (draft 2020-12), and
// its evaluator, compiled once per process.

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/validation/json_schema.h"

namespace vemo::validation {

// The schema's JSON text, exactly as carried.
std::string_view embedded_schema_text();

// The compiled schema, built on first use under a once-only guard that any thread may enter;
// afterwards shared read-only. Throws the InternalFault of compile_embedded_schema if the
// carried text fails to parse or to compile, which a test rules out; a later call tries again.
const JsonSchema& compiled_schema();

// `text` parsed as the embedded schema is. Throws an InternalFault whose message begins
// "embedded schema is valid JSON", followed by the reason, if it does not parse.
nlohmann::json parse_embedded_schema(std::string_view text);

// `text` parsed and compiled as the embedded schema is. Throws an InternalFault whose message
// begins "embedded schema is valid JSON" or "embedded schema compiles", followed by the reason.
JsonSchema compile_embedded_schema(std::string_view text);

}  // namespace vemo::validation
