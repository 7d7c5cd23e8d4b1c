#pragma once

// The document schema that this library carries, code-unit.schema.json (draft 2020-12), and
// its evaluator, compiled once per process.

#include <string_view>

#include "core/validation/json_schema.h"

namespace vemo::validation {

// The schema's JSON text, exactly as carried.
std::string_view embedded_schema_text();

// The compiled schema, built on first use under a once-only guard that any thread may enter;
// afterwards shared read-only. Aborts the process if the carried text fails to parse or to
// compile, which a test rules out.
const JsonSchema& compiled_schema();

}  // namespace vemo::validation
