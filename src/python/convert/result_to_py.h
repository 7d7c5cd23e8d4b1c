#pragma once

// The result records of the registry as new Python dicts, keys in a fixed order.

#include "core/registry/batch_result.h"
#include "python/convert/py_objects.h"

namespace vemo::python {

// {"id": str, "error": ErrorInfo dict}.
Converted to_py(const BatchFailure& failure);

// {"succeeded": [str], "failed": [BatchFailure dicts], "sideEffectIds": [str]}.
Converted to_py(const BatchResult& result);

// A new list of str.
Converted texts_to_py(const std::vector<std::string>& texts);

}  // namespace vemo::python
