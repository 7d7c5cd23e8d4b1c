#pragma once

// Callables that let the tests reach the binding layer where no public callable does: a fault
// thrown inside a call, the argument binder on a longer parameter list, and each direct
// extraction. Functions of the test-only module _native_test_probes.

#include "python/binding/python_api.h"

#include <span>

namespace vemo::python {

std::span<PyMethodDef> binding_probes();

}  // namespace vemo::python
