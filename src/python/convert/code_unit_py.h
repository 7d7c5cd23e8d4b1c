#pragma once

// The code unit, its nested records and its enumerations between Python objects and the
// records of core/types/records.h.
//
// from_py<T> reads one borrowed object, with the interpreter lock held, into a new T: a
// document record (a dict, another collections.abc.Mapping or a dataclass instance, at every
// level) or an enumeration (a str, or a mapping whose one key is the text).
// The first failure, in the mapping's key order and then in list order, ends the whole read
// and is returned as it is. Nesting deeper than the JSON parser accepts fails.
//
// to_py writes a record as a new dict (keys in declaration order, absent optional fields left
// out), or fails only when the host refuses an insertion.

#include "python/binding/python_api.h"

#include <vector>

#include "core/types/record_fields.h"
#include "python/convert/py_objects.h"
#include "python/convert/read_error.h"

namespace vemo::python {

// Instantiated for what the module's callables read (code_unit_py.cc): CodeUnit, and the
// ScriptIoPath and ScriptIoDirection of a provided reference.
template <typename T>
FromPy<T> from_py(PyObject* obj);

// Instantiated for CodeUnit (code_unit_py.cc).
template <DocumentRecord R>
Converted to_py(const R& record);

// The units returned by find_all and find_by_object: a new list of dicts, in order.
Converted code_units_to_py(const std::vector<CodeUnit>& units);

}  // namespace vemo::python
