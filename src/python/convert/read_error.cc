/*
 * Builds the ReadError values the readers return, each a kind paired with its message text.
 * python_error turns the pending Python exception into the text "TypeName: message" and leaves no
 * exception set. The others format fixed texts, naming an object's type by its __qualname__ when
 * needed.
 */
#include "python/convert/read_error.h"

#include <fmt/format.h>

#include "python/binding/object_text.h"
#include "python/binding/ref.h"

namespace vemo::python {
namespace read_errors {

ReadError python_error() {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  // Fetching takes the exception and clears it, so the readers can go on calling the C API
  // afterwards.
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) {
    // With nothing pending, a fixed SystemError text stands in for the missing exception.
    return {ReadErrorKind::kPython, "SystemError: attempted to fetch exception but none was set"};
  }
  // Normalizing makes value an instance of type, so str() gives its message; the Refs then release
  // all three.
  PyErr_NormalizeException(&type, &value, &traceback);
  Ref type_ref = Ref::steal(type), value_ref = Ref::steal(value), tb_ref = Ref::steal(traceback);
  // A ValueError raised with "bad" becomes "ValueError: bad".
  std::string name = str_attr_or(type, "__qualname__", "<unknown>");
  return {ReadErrorKind::kPython, name + ": " + str_or(value, "<exception str() failed>")};
}

ReadError message(std::string text) { return {ReadErrorKind::kMessage, std::move(text)}; }

ReadError unsupported_type(PyObject* obj) {
  // An instance of a class Foo gives "unsupported type Foo".
  auto* type = reinterpret_cast<PyObject*>(Py_TYPE(obj));
  return {ReadErrorKind::kUnsupportedType,
          "unsupported type " + str_attr_or(type, "__qualname__", "unknown")};
}

ReadError not_instance(PyObject* obj, const char* expected) {
  // None is worded without "object".
  if (obj == Py_None) {
    return {ReadErrorKind::kUnexpectedType,
            fmt::format("unexpected type: 'None' is not an instance of '{}'", expected)};
  }
  auto* type = reinterpret_cast<PyObject*>(Py_TYPE(obj));
  return {ReadErrorKind::kUnexpectedType,
          fmt::format("unexpected type: '{}' object is not an instance of '{}'",
                      str_attr_or(type, "__qualname__", "unknown"), expected)};
}

ReadError key_not_text() { return {ReadErrorKind::kKeyNotText, "dict keys must have type str"}; }

ReadError sequence_length(std::size_t expected, std::size_t actual) {
  return {ReadErrorKind::kSequenceLength,
          fmt::format("expected sequence of length {}, got {}", expected, actual)};
}

ReadError enum_not_text_or_mapping() {
  return {ReadErrorKind::kEnumShape, "expected either a str or dict for enum"};
}

ReadError enum_not_one_key() {
  return {ReadErrorKind::kEnumShape, "expected tagged enum dict to have exactly 1 key"};
}

// A mapping whose len() says 3 while keys() gives 2 and values() gives 3 is reported with all
// three counts.
ReadError mapping_length_mismatch(Py_ssize_t length, Py_ssize_t keys, Py_ssize_t values) {
  return message(fmt::format(
      "mapping length mismatch: len() is {}, but keys() gives {} and values() gives {}", length,
      keys, values));
}

ReadError duplicate_field(std::string_view name) {
  return message(fmt::format("duplicate field `{}`", name));
}

}  // namespace read_errors
}  // namespace vemo::python
