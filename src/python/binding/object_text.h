#pragma once

// Texts read from Python objects for messages. These never fail: where Python cannot give the
// text, the caller's fallback stands in and the Python error is cleared.

#include "python/binding/python_api.h"

#include <string>
#include <string_view>

namespace vemo::python {

// str(obj) as UTF-8.
std::string str_or(PyObject* obj, std::string_view fallback);

// getattr(obj, attr) when it is a str.
std::string str_attr_or(PyObject* obj, const char* attr, std::string_view fallback);

// The qualified name of obj's type ("int", "PosixPath").
std::string type_qualname(PyObject* obj);

}  // namespace vemo::python
