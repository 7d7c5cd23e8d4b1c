#pragma once

// Hidden callables that let the tests reach the binding layer where no public callable does
// yet: a fault thrown inside a call, the argument binder on a longer parameter list, and each
// direct extraction. The module adds them only when the environment asks for them.

#include "python/binding/python_api.h"

#include <span>

namespace vemo::python {

std::span<PyMethodDef> test_hooks();

}  // namespace vemo::python
