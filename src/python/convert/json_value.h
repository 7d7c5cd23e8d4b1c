#pragma once

// Generic JSON values as Python objects: null None, true and false bool, integers int over
// the signed and unsigned 64-bit ranges, floats float, arrays list, objects dict with keys in
// the value's (ascending byte) order.

#include <nlohmann/json.hpp>

#include "python/convert/py_objects.h"

namespace vemo::python {

Converted json_to_py(const nlohmann::json& value);
Converted json_object_to_py(const nlohmann::json::object_t& object);

}  // namespace vemo::python
