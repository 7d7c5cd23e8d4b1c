#pragma once

// The structured form of an error, and the table of error codes, as Python objects.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/error/error.h"
#include "python/convert/py_objects.h"

namespace vemo::python {

// {"location": str, "message": str} (written in result_to_py.cc).
Converted to_py(const TraceEntry& entry);

// {"code": int, "message": str, "trace": [TraceEntry dicts], "details": ...}, the error first
// in the trace; "details" only when the error has details (written in result_to_py.cc).
Converted to_py(const ErrorInfo& info);

// A list of (name, code) tuples in the table's order.
Converted error_codes_to_py(const std::vector<std::pair<std::string, std::int32_t>>& table);

}  // namespace vemo::python
