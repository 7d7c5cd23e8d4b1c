#pragma once

// The failure of every reader of Python input: one of a few kinds, each with one text. Only the
// text reaches Python, as the text of a ValueError; no key path or position is ever added, so
// the text a caller sees is the innermost one.

#include "python/binding/python_api.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace vemo::python {

enum class ReadErrorKind : std::uint8_t {
  kPython,           // an exception raised by the object's own methods or by a conversion
  kMessage,          // a fixed text of the readers
  kUnsupportedType,  // "unsupported type {}"
  kUnexpectedType,   // "unexpected type: ..." (a cast failure)
  kKeyNotText,       // "dict keys must have type str"
  kSequenceLength,   // "expected sequence of length {}, got {}"
  kEnumShape,        // neither a text nor a one-key mapping where an enumeration was expected
};

struct ReadError {
  ReadErrorKind kind;
  std::string text;
};

// A value read from Python, or the failure that ended the read.
template <typename T>
using FromPy = std::expected<T, ReadError>;

// Success or the failure that ended a read.
using ReadStep = FromPy<void>;

namespace read_errors {

// The pending Python exception, taken and cleared: "<class __qualname__>: <str()>", with
// "<exception str() failed>" in place of the text when str() fails.
ReadError python_error();
ReadError message(std::string text);
// "unsupported type <type __qualname__>", or "unsupported type unknown".
ReadError unsupported_type(PyObject* obj);
// "unexpected type: '<type>' object is not an instance of '<expected>'", or
// "unexpected type: 'None' is not an instance of '<expected>'" for None.
ReadError not_instance(PyObject* obj, const char* expected);
ReadError key_not_text();
ReadError sequence_length(std::size_t expected, std::size_t actual);
ReadError enum_not_text_or_mapping();
ReadError enum_not_one_key();
// A mapping whose len() promises a pair that its keys() or values() lacks.
ReadError mapping_length_mismatch(Py_ssize_t length, Py_ssize_t keys, Py_ssize_t values);
// "duplicate field `<name>`".
ReadError duplicate_field(std::string_view name);

}  // namespace read_errors

inline std::unexpected<ReadError> fail(ReadError error) { return std::unexpected(std::move(error)); }

}  // namespace vemo::python
