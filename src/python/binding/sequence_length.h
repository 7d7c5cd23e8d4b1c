#pragma once

// What the length of a sequence is worth before its elements are read.

#include "python/binding/python_api.h"

namespace vemo::python {

// Whether obj is a list, tuple or str of the exact type, whose len() is the number of elements
// it holds, so that room for them may be reserved up front. The length of any other sequence, a
// subclass of these included, is whatever its own __len__ claims, however large: room for such
// elements grows only as they are read.
inline bool holds_its_length(PyObject* obj) {
  return PyList_CheckExact(obj) || PyTuple_CheckExact(obj) || PyUnicode_CheckExact(obj);
}

}  // namespace vemo::python
