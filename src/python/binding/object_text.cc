/*
 * Reads str() or a str-valued attribute as UTF-8 text for messages. On any failure it clears the
 * Python error and returns the caller's fallback, so building a message never leaves an error
 * pending.
 */
#include "python/binding/object_text.h"

#include "python/binding/ref.h"

namespace vemo::python {

namespace {

std::string utf8_or(PyObject* text, std::string_view fallback) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) {
    PyErr_Clear();
    return std::string(fallback);
  }
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

std::string str_or(PyObject* obj, std::string_view fallback) {
  Ref text = Ref::steal(PyObject_Str(obj));
  if (!text) {
    PyErr_Clear();
    return std::string(fallback);
  }
  return utf8_or(text.get(), fallback);
}

std::string str_attr_or(PyObject* obj, const char* attr, std::string_view fallback) {
  Ref value = Ref::steal(PyObject_GetAttrString(obj, attr));
  // A missing attribute and an attribute that is not a str both give the fallback.
  if (!value || !PyUnicode_Check(value.get())) {
    PyErr_Clear();
    return std::string(fallback);
  }
  return utf8_or(value.get(), fallback);
}

std::string type_qualname(PyObject* obj) {
  return str_attr_or(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__qualname__", "<unknown>");
}

}  // namespace vemo::python
