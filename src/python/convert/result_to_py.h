#pragma once

// The result records of the registry as new Python dicts, keys in a fixed order.

#include "core/registry/batch_result.h"
#include "python/convert/py_objects.h"

namespace vemo::bindings {
struct BindingsDiff;
}  // namespace vemo::bindings

namespace vemo::script_io {
struct ScriptIoDiff;
}  // namespace vemo::script_io

namespace vemo::python {

// {"id": str, "error": ErrorInfo dict}.
Converted to_py(const BatchFailure& failure);

// {"succeeded": [str], "failed": [BatchFailure dicts], "sideEffectIds": [str]}.
Converted to_py(const BatchResult& result);

// {"missing": [str], "extra": [str], "empty": [str]}, in the engine's (sorted) order.
Converted to_py(const bindings::BindingsDiff& diff);

// {"missing": [str], "extra": [str], "direction_mismatch": [str]}.
Converted to_py(const script_io::ScriptIoDiff& diff);

// A new list of str.
Converted texts_to_py(const std::vector<std::string>& texts);

}  // namespace vemo::python
