/*
 * Reads an arbitrary Python value in two passes. buffer_value sorts the object by type into a
 * BufferedValue tree, and buffer_int, buffer_sequence, buffer_mapping and buffer_bytes_like
 * recurse back through it. buffered_to_json later walks that tree into nlohmann::json, and
 * mapping_to_json applies the key rules through key_text. Each container level takes a Nesting
 * guard before any child is read. Failures are ReadError values returned through FromPy, and a
 * pending Python exception is fetched into one by read_errors::python_error.
 */
#include "python/convert/buffered_value.h"

#include <cmath>

#include <fmt/format.h>

#include "core/types/json_text.h"
#include "python/binding/object_text.h"
#include "python/binding/ref.h"
#include "python/convert/free_form.h"
#include "python/convert/read_rules.h"

namespace vemo::python {
namespace {

using Kind = BufferedValue::Kind;

// Classifies the int with read_int_range and stores it by range; 128-bit and larger ints are never
// buffered.
FromPy<BufferedValue> buffer_int(PyObject* obj) {
  auto reading = read_int_range(obj);
  if (!reading) return fail(std::move(reading.error()));
  BufferedValue out;
  switch (reading->range) {
    case IntRange::kSigned64:
      // A non-negative value in the signed range is stored as kUnsigned, so 5 is kUnsigned 5; only
      // negative values are kSigned, the same split read_int in free_form.cc makes.
      if (reading->value >= 0) {
        out.kind = Kind::kUnsigned;
        out.unsigned_value = static_cast<std::uint64_t>(reading->value);
      } else {
        out.kind = Kind::kSigned;
        out.signed_value = reading->value;
      }
      return out;
    case IntRange::kUnsigned64:
      out.kind = Kind::kUnsigned;
      out.unsigned_value = reading->unsigned_value;
      return out;
    // An int past 64 bits but within 128 fails with its decimal digits and width: 2**64 gives
    // "invalid type: integer `18446744073709551616` as u128, expected any value".
    case IntRange::kUnsigned128:
    case IntRange::kSigned128: {
      const char* width = reading->range == IntRange::kUnsigned128 ? "u128" : "i128";
      Ref decimal = Ref::steal(PyNumber_ToBase(obj, 10));
      // When the decimal text cannot be made, that Python error becomes the failure instead.
      if (!decimal) return fail(read_errors::python_error());
      return fail(read_errors::message(fmt::format(
          "invalid type: integer `{}` as {}, expected any value", str_or(decimal.get(), "?"),
          width)));
    }
    // kBeyond leaves read_int_range's OverflowError pending, which the python_error after the
    // switch fetches.
    case IntRange::kBeyond:
      break;
  }
  return fail(read_errors::python_error());
}

// The Nesting guard spans the reads of all elements; a failing status ends the read before any
// element is taken.
FromPy<BufferedValue> buffer_sequence(PyObject* obj) {
  Nesting nesting;
  if (!nesting.status()) return fail(nesting.status().error());
  // Each element goes back through buffer_value, so nested containers are buffered to any depth
  // the guard allows.
  auto elements = read_each<BufferedValue>(obj, &buffer_value);
  if (!elements) return fail(std::move(elements.error()));
  BufferedValue out;
  out.kind = Kind::kSequence;
  out.elements = std::move(*elements);
  return out;
}

// Keeps the pairs as a vector in the mapping's key order, duplicates included; keys are checked
// and duplicates resolved only in stage 2 by mapping_to_json.
FromPy<BufferedValue> buffer_mapping(PyObject* obj) {
  Nesting nesting;
  if (!nesting.status()) return fail(nesting.status().error());
  auto items = MappingItems::open(obj);
  if (!items) return fail(std::move(items.error()));
  BufferedValue out;
  out.kind = Kind::kMapping;
  // Reserves the count MappingItems reports as readable before any pair is read.
  out.members.reserve(static_cast<std::size_t>(items->readable()));
  auto step =
      read_items(*items, &buffer_value, &buffer_value, [&](BufferedValue key, BufferedValue value) {
        out.members.emplace_back(std::move(key), std::move(value));
      });
  if (!step) return fail(std::move(step.error()));
  return out;
}

// The size comes from the C API rather than a terminator, so a NUL byte inside a str or bytes is
// copied too.
FromPy<BufferedValue> buffer_bytes_like(PyObject* obj, Kind kind) {
  BufferedValue out;
  out.kind = kind;
  Py_ssize_t size = 0;
  if (kind == Kind::kText) {
    // Fails for a str that has no UTF-8 form, such as one holding a lone surrogate.
    const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
    if (data == nullptr) return fail(read_errors::python_error());
    out.bytes.assign(data, static_cast<std::size_t>(size));
  } else {
    char* data = nullptr;
    if (PyBytes_AsStringAndSize(obj, &data, &size) < 0) return fail(read_errors::python_error());
    out.bytes.assign(data, static_cast<std::size_t>(size));
  }
  return out;
}

// A float in plain decimal notation, never with an exponent, in the fewest digits that read
// back, ".0" added to a whole number: 1e23 is "100000000000000000000000.0". NaN, inf and -inf
// stay as they are.
std::string plain_decimal(double value) {
  std::string text = json_text::format_double_plain(value);
  if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
  return text;
}

// How a key of another kind than text is named in the key errors.
std::string describe_key(const BufferedValue& key) {
  // Names the kind and, for scalars, the value; a text key never reaches this from key_text, which
  // returns texts first.
  switch (key.kind) {
    case Kind::kNull:
      return "unit value";
    case Kind::kBoolean:
      return fmt::format("boolean `{}`", key.boolean);
    case Kind::kUnsigned:
      return fmt::format("integer `{}`", key.unsigned_value);
    case Kind::kSigned:
      return fmt::format("integer `{}`", key.signed_value);
    case Kind::kFloat:
      return fmt::format("floating point `{}`", plain_decimal(key.floating));
    case Kind::kText:
      return "string";
    case Kind::kBytes:
      return "byte array";
    case Kind::kSequence:
      return "sequence";
    case Kind::kMapping:
      return "map";
  }
  // Reached only by a kind value outside the enumerators.
  return "unit value";
}

// Any failure of the strict decode is cleared so no exception is left pending, and it counts as
// not UTF-8.
bool valid_utf8(const std::string& bytes) {
  Ref decoded = Ref::steal(PyUnicode_DecodeUTF8(bytes.data(), std::ssize(bytes), "strict"));
  if (!decoded) PyErr_Clear();
  return static_cast<bool>(decoded);
}

// The first key of a mapping must be a text; later keys may also be byte strings holding UTF-8.
FromPy<std::string> key_text(const BufferedValue& key, bool first) {
  if (key.kind == Kind::kText) return key.bytes;
  if (key.kind == Kind::kBytes) {
    // {b"a": 1} fails at its first key, while {"a": 1, b"b": 2} is accepted because b"b" is valid
    // UTF-8.
    if (first) return fail(read_errors::message("invalid type: byte array, expected a string key"));
    if (valid_utf8(key.bytes)) return key.bytes;
    return fail(read_errors::message("invalid value: byte array, expected a string"));
  }
  // A first key of 3 gives "invalid type: integer `3`, expected a string key"; the same key later
  // in the mapping drops the " key" suffix.
  return fail(read_errors::message(fmt::format("invalid type: {}, expected a string{}",
                                               describe_key(key), first ? " key" : "")));
}

FromPy<nlohmann::json> mapping_to_json(const BufferedValue& value) {
  nlohmann::json::object_t object;
  bool first = true;
  for (const auto& [key, member] : value.members) {
    // std::exchange hands true to the first member only and false to every later one.
    auto text = key_text(key, std::exchange(first, false));
    if (!text) return fail(std::move(text.error()));
    auto converted = buffered_to_json(member);
    if (!converted) return fail(std::move(converted.error()));
    // A key text met twice keeps its last value; object_t orders its keys by their own comparison,
    // not by the mapping's order.
    object.insert_or_assign(std::move(*text), std::move(*converted));
  }
  return nlohmann::json(std::move(object));
}

}  // namespace

// Tests are ordered: identity for None and the bools, then the concrete builtins and their
// subclasses, and the abstract Sequence, Mapping and dataclass checks last.
FromPy<BufferedValue> buffer_value(PyObject* obj) {
  BufferedValue out;
  // None, True and False by identity first: bool is a subclass of int.
  if (obj == Py_None) return out;
  if (obj == Py_True || obj == Py_False) {
    out.kind = Kind::kBoolean;
    out.boolean = obj == Py_True;
    return out;
  }
  // PyLong_Check also accepts int subclasses; True and False were already taken above.
  if (PyLong_Check(obj)) return buffer_int(obj);
  if (PyList_Check(obj) || PyTuple_Check(obj)) return buffer_sequence(obj);
  if (PyDict_Check(obj)) return buffer_mapping(obj);
  if (PyUnicode_Check(obj)) return buffer_bytes_like(obj, Kind::kText);
  if (PyBytes_Check(obj)) return buffer_bytes_like(obj, Kind::kBytes);
  // bytearray is refused here even though bytes is buffered.
  if (PyByteArray_Check(obj)) return fail(read_errors::not_instance(obj, "bytes"));
  if (PyFloat_Check(obj)) {
    out.kind = Kind::kFloat;
    out.floating = PyFloat_AsDouble(obj);
    // -1.0 counts as a failure only when an error is also pending, so a real -1.0 is kept.
    if (out.floating == -1.0 && PyErr_Occurred()) return fail(read_errors::python_error());
    return out;
  }
  // Sets and frozensets are buffered like sequences, in their iteration order.
  if (PyAnySet_Check(obj) || is_abc_sequence(obj)) return buffer_sequence(obj);
  // A dataclass instance is read as a mapping through MappingItems.
  if (is_abc_mapping(obj) || dataclass_fields(obj)) return buffer_mapping(obj);
  return fail(read_errors::unsupported_type(obj));
}

FromPy<nlohmann::json> buffered_to_json(const BufferedValue& value) {
  switch (value.kind) {
    case Kind::kNull:
      return nlohmann::json(nullptr);
    case Kind::kBoolean:
      return nlohmann::json(value.boolean);
    case Kind::kUnsigned:
      return nlohmann::json(value.unsigned_value);
    case Kind::kSigned:
      return nlohmann::json(value.signed_value);
    case Kind::kFloat:
      // NaN and the infinities become null here, not in stage 1, so a non-finite key still names
      // its value in describe_key.
      if (!std::isfinite(value.floating)) return nlohmann::json(nullptr);
      return nlohmann::json(value.floating);
    case Kind::kText:
      return nlohmann::json(value.bytes);
    case Kind::kBytes:
      // Byte strings survive stage 1 so they can serve as later mapping keys, but as values they
      // fail here.
      return fail(read_errors::message("invalid type: byte array, expected any valid JSON value"));
    case Kind::kSequence: {
      nlohmann::json::array_t elements;
      elements.reserve(value.elements.size());
      for (const auto& element : value.elements) {
        auto converted = buffered_to_json(element);
        if (!converted) return fail(std::move(converted.error()));
        elements.push_back(std::move(*converted));
      }
      return nlohmann::json(std::move(elements));
    }
    case Kind::kMapping:
      return mapping_to_json(value);
  }
  return nlohmann::json(nullptr);
}

}  // namespace vemo::python
