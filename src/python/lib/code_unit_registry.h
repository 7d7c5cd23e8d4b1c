#pragma once

// The class CodeUnitRegistry: each instance owns one registry value for its life.

#include "python/binding/python_api.h"

namespace vemo::python {

// The class object (borrowed), created on first use and kept for the process; null with the
// Python error set when it cannot be created.
PyObject* code_unit_registry_class();

}  // namespace vemo::python
