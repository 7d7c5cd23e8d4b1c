#pragma once

// Callables through which the tests reach the Python object codec: every record and
// enumeration reader, the call-argument readers and the result writers, each handing back what
// it read as plain objects. Functions of the test-only module _native_test_probes.

#include "python/binding/python_api.h"

#include <span>

namespace vemo::python {

std::span<PyMethodDef> codec_probes();

}  // namespace vemo::python
