#pragma once

// The module functions of _native.

#include "python/binding/python_api.h"

#include <span>

namespace vemo::python {

// Their entries, in the order the module adds them.
std::span<PyMethodDef> module_functions();

}  // namespace vemo::python
