#pragma once

// The module functions of _native.

#include "python/binding/python_api.h"

#include <span>

namespace vemo::python {

// Their entries, in the order of the module's function table; start-up adds them in an order
// of its own (module.cc).
std::span<PyMethodDef> module_functions();

}  // namespace vemo::python
