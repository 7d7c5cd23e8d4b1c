#pragma once

// Free-form Python input as generic JSON values: the `extensions` of a unit, the `details` of
// the stage records and free-form call arguments.

#include "python/binding/python_api.h"

#include <nlohmann/json.hpp>

#include "python/convert/read_error.h"

namespace vemo::python {

// Any JSON-like object, tested in a fixed order: None, bool, int (the signed and unsigned
// 64-bit ranges; "JSON number out of range" up to 128 bits, the conversion's OverflowError
// beyond), list or tuple, dict, str, bytes and bytearray (refused), float (NaN and the
// infinities become null), set or frozenset, any other Sequence, Mapping or dataclass
// instance; anything else is "unsupported type {}".
FromPy<nlohmann::json> read_free_form_value(PyObject* obj);

// A mapping or dataclass instance whose keys are texts (text rule) and whose values are read
// by read_free_form_value; a key met twice keeps its last value.
FromPy<nlohmann::json::object_t> read_free_form_object(PyObject* obj);

// Where an int lies, for the readers that give its range their own texts.
enum class IntRange { kSigned64, kUnsigned64, kUnsigned128, kSigned128, kBeyond };

// The range of an int and, within 64 bits, its value (in `value` or `unsigned_value`).
// kBeyond leaves the conversion's OverflowError pending.
struct IntReading {
  IntRange range;
  std::int64_t value = 0;
  std::uint64_t unsigned_value = 0;
};
FromPy<IntReading> read_int_range(PyObject* obj);

}  // namespace vemo::python
