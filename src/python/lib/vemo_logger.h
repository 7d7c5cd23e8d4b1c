#pragma once

// The class VemoLogger: each instance owns one unified logger.

#include "python/binding/python_api.h"

namespace vemo::python {

// The class object (borrowed), created on first use and kept for the process; null with the
// Python error set when it cannot be created.
PyObject* vemo_logger_class();

}  // namespace vemo::python
