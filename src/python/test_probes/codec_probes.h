#pragma once

// Hidden callables through which the tests reach the Python object codec before the public
// methods use it. Added with the other test hooks.

#include "python/binding/python_api.h"

#include <span>

namespace vemo::python {

std::span<PyMethodDef> codec_probes();

}  // namespace vemo::python
