#pragma once

// The module _native: its name, and the start-up that fills a new module object.

#include "python/binding/python_api.h"

#include "python/binding/ref.h"

namespace vemo::python {

// The module's own name, which its classes and functions carry as __module__ whatever name the
// package imports it under.
inline constexpr const char* kModuleName = "_native";

// Adds the module's names in their fixed order, each also appended to __all__. The first
// failing step ends the start-up with its exception set.
[[nodiscard]] PyResult<void> module_init(PyObject* module);

// Adds `value` to `module` under `name` (a str) and appends the name to the module's __all__,
// which is created as an empty list when the module has none.
[[nodiscard]] PyResult<void> add_name(PyObject* module, PyObject* name, PyObject* value);

}  // namespace vemo::python
