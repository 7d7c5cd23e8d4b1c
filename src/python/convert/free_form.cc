/*
 * Reads free-form Python values straight into nlohmann::json. read_free_form_value sorts by type,
 * and read_array and read_free_form_object recurse through it behind a Nesting guard per level.
 * read_int_range places an int in a range by comparing it with two 128-bit bounds created once per
 * process; buffered_value.cc uses it too.
 */
#include "python/convert/free_form.h"

#include <cmath>
#include <string>

#include "python/binding/process_wide.h"
#include "python/binding/ref.h"
#include "python/convert/read_rules.h"

namespace vemo::python {
namespace {

// The bound is parsed from its decimal text on first use and then served from its slot; if it
// cannot be created, get_or_fault receives the given text.
PyObject* int_bound(ProcessWide& slot, const char* decimal) {
  return slot.get_or_fault([decimal] { return PyLong_FromString(decimal, nullptr, 10); },
                           "an integer bound could not be created");
}

// 2**128, the first int beyond the unsigned 128-bit range.
PyObject* past_unsigned_128() {
  static ProcessWide slot;
  return int_bound(slot, "340282366920938463463374607431768211456");
}

// -2**127, the smallest signed 128-bit value.
PyObject* smallest_signed_128() {
  static ProcessWide slot;
  return int_bound(slot, "-170141183460469231731687303715884105728");
}

FromPy<nlohmann::json> read_array(PyObject* obj) {
  Nesting nesting;
  if (!nesting.status()) return fail(nesting.status().error());
  auto elements = read_each<nlohmann::json>(obj, &read_free_form_value);
  if (!elements) return fail(std::move(elements.error()));
  return nlohmann::json(std::move(*elements));
}

FromPy<nlohmann::json> read_object_value(PyObject* obj) {
  auto object = read_free_form_object(obj);
  if (!object) return fail(std::move(object.error()));
  return nlohmann::json(std::move(*object));
}

// Same split as buffer_int (non-negative values unsigned), but a 128-bit int fails as "JSON number
// out of range".
FromPy<nlohmann::json> read_int(PyObject* obj) {
  auto reading = read_int_range(obj);
  if (!reading) return fail(std::move(reading.error()));
  switch (reading->range) {
    case IntRange::kSigned64:
      if (reading->value >= 0) return nlohmann::json(static_cast<std::uint64_t>(reading->value));
      return nlohmann::json(reading->value);
    case IntRange::kUnsigned64:
      return nlohmann::json(reading->unsigned_value);
    case IntRange::kUnsigned128:
    case IntRange::kSigned128:
      return fail(read_errors::message("JSON number out of range"));
    case IntRange::kBeyond:
      break;
  }
  return fail(read_errors::python_error());
}

}  // namespace

FromPy<IntReading> read_int_range(PyObject* obj) {
  Ref exact = Ref::steal(PyNumber_Index(obj));  // an exact int, whatever the subclass does
  if (!exact) return fail(read_errors::python_error());
  int overflow = 0;
  // overflow is 0 within the signed 64-bit range, positive above it and negative below it.
  const long long value = PyLong_AsLongLongAndOverflow(exact.get(), &overflow);
  // A result of -1 is a failure only when an error is pending; -1 itself is a valid value.
  if (value == -1 && PyErr_Occurred()) return fail(read_errors::python_error());
  if (overflow == 0) return IntReading{IntRange::kSigned64, value};
  if (overflow > 0) {
    // 2**63 overflows the signed range but fits here, giving kUnsigned64 with 9223372036854775808.
    const unsigned long long unsigned_value = PyLong_AsUnsignedLongLong(exact.get());
    if (!PyErr_Occurred()) return IntReading{IntRange::kUnsigned64, 0, unsigned_value};
    // The unsigned conversion's OverflowError is cleared before the comparison, which would
    // otherwise run with it pending.
    PyErr_Clear();
    // 2**100 lies below 2**128, so it is kUnsigned128; 2**128 itself falls through to kBeyond.
    const int below = PyObject_RichCompareBool(exact.get(), past_unsigned_128(), Py_LT);
    if (below < 0) return fail(read_errors::python_error());
    if (below == 1) return IntReading{IntRange::kUnsigned128};
  } else {
    // -2**100 is at least -2**127, so it is kSigned128; -2**127 - 1 falls through to kBeyond.
    const int within = PyObject_RichCompareBool(exact.get(), smallest_signed_128(), Py_GE);
    if (within < 0) return fail(read_errors::python_error());
    if (within == 1) return IntReading{IntRange::kSigned128};
  }
  // Beyond 128 bits: the conversion's own OverflowError is the failure.
  PyLong_AsLongLong(exact.get());
  return IntReading{IntRange::kBeyond};
}

FromPy<nlohmann::json::object_t> read_free_form_object(PyObject* obj) {
  Nesting nesting;
  if (!nesting.status()) return fail(nesting.status().error());
  auto items = MappingItems::open(obj);
  if (!items) return fail(std::move(items.error()));
  nlohmann::json::object_t object;
  // Keys must be texts under read_text, and a key met twice keeps its last value through
  // insert_or_assign.
  auto step = read_items(*items, &read_text, &read_free_form_value,
                         [&](std::string key, nlohmann::json value) {
                           object.insert_or_assign(std::move(key), std::move(value));
                         });
  if (!step) return fail(std::move(step.error()));
  return object;
}

FromPy<nlohmann::json> read_free_form_value(PyObject* obj) {
  // None, True and False by identity first: bool is a subclass of int.
  if (obj == Py_None) return nlohmann::json(nullptr);
  // Identity tests come first because bool is an int subclass and would otherwise be read as 0 or
  // 1.
  if (obj == Py_True || obj == Py_False) return nlohmann::json(obj == Py_True);
  if (PyLong_Check(obj)) return read_int(obj);
  if (PyList_Check(obj) || PyTuple_Check(obj)) return read_array(obj);
  if (PyDict_Check(obj)) return read_object_value(obj);
  if (PyUnicode_Check(obj)) {
    auto text = read_text(obj);
    if (!text) return fail(std::move(text.error()));
    return nlohmann::json(std::move(*text));
  }
  // bytes and bytearray are refused with different texts.
  if (PyBytes_Check(obj)) {
    return fail(read_errors::message("invalid type: byte array, expected any valid JSON value"));
  }
  if (PyByteArray_Check(obj)) return fail(read_errors::not_instance(obj, "bytes"));
  if (PyFloat_Check(obj)) {
    const double value = PyFloat_AsDouble(obj);
    if (value == -1.0 && PyErr_Occurred()) return fail(read_errors::python_error());
    // NaN, inf and -inf all become null.
    if (!std::isfinite(value)) return nlohmann::json(nullptr);
    return nlohmann::json(value);
  }
  // The abstract tests come after the concrete ones, so list, tuple, dict and str subclasses never
  // reach them.
  if (PyAnySet_Check(obj)) return read_array(obj);
  if (is_abc_sequence(obj)) return read_array(obj);
  if (is_abc_mapping(obj)) return read_object_value(obj);
  if (dataclass_fields(obj)) return read_object_value(obj);
  return fail(read_errors::unsupported_type(obj));
}

}  // namespace vemo::python
