#pragma once

// The rules every reader of Python input follows: how an object is accessed as a record (a
// dataclass instance, a dict or another collections.abc.Mapping), how keys, texts, truth
// values, integers, lists, checksums and timestamps are read, and how deep input may nest.
// Readers run with the interpreter lock held; they keep no reference to the object read, but
// its own methods (keys(), len(), __index__, ...) may run Python code.

#include "python/binding/python_api.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/types/timestamp.h"
#include "python/binding/ref.h"
#include "python/binding/sequence_length.h"
#include "python/convert/read_error.h"

namespace vemo::python {

// One level of container nesting, held for the scope of its read. Deep or cyclic input fails
// with "recursion limit exceeded" beyond json_text::kMaxDepth levels, the limit that the JSON
// parser applies to the same documents, or with Python's RecursionError when the interpreter's
// own limit comes first; never with an overflow of the C stack.
class Nesting {
 public:
  Nesting();
  ~Nesting();
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

  // Success, or the failure to enter the level (then nothing is held).
  const ReadStep& status() const { return status_; }

 private:
  ReadStep status_;
};

// isinstance(obj, collections.abc.Mapping / Sequence). An exception raised by the test goes to
// the unraisable-exception hook and counts as false.
bool is_abc_mapping(PyObject* obj);
bool is_abc_sequence(PyObject* obj);

// The attribute __dataclass_fields__ of obj, or an empty Ref when looking it up fails in any
// way (the exception is dropped).
Ref dataclass_fields(PyObject* obj);

// The key and value pairs of an object read as a record, taken by the mapping rule: for a
// dataclass instance the names of its __dataclass_fields__ that live on the instance (not the
// ClassVar and InitVar pseudo-fields) and each value looked up in its __dict__ when asked for;
// for a mapping its keys() and values() taken once each. Both are kept as tuples of our own,
// so the caller's code that a read runs cannot empty or replace them.
class MappingItems {
 public:
  // Fails with the cast failure naming "Mapping" for anything else.
  static FromPy<MappingItems> open(PyObject* obj);

  // The number of pairs: a mapping's len(), which its keys() or values() may not honour.
  Py_ssize_t size() const { return size_; }
  // The pairs that can be read, at most size(): what is worth reserving room for.
  Py_ssize_t readable() const;
  // The i-th key, held by a reference of its own (i below size()). A pair that keys() or
  // values() lacks fails with the text naming the three lengths.
  FromPy<Ref> key(Py_ssize_t i) const;
  // The i-th value (new reference), once key(i) succeeded; for a dataclass instance a key
  // missing from __dict__ fails with KeyError.
  FromPy<Ref> value(Py_ssize_t i) const;

 private:
  Py_ssize_t key_count() const { return PyTuple_Size(keys_.get()); }
  // A dataclass instance's values are looked up by key: one for each key.
  Py_ssize_t value_count() const { return values_ ? PyTuple_Size(values_.get()) : key_count(); }

  Ref keys_;
  Ref values_;         // a mapping's values
  Ref instance_dict_;  // a dataclass instance's __dict__
  Py_ssize_t size_ = 0;
};

// Reads the pairs of `items` in order: each key with `read_key`, then its value, looked up then,
// with `read_value` (each an object to a FromPy), and hands the two to `add`. Stops at the first
// failure.
template <typename ReadKey, typename ReadValue, typename Add>
ReadStep read_items(const MappingItems& items, ReadKey&& read_key, ReadValue&& read_value,
                    Add&& add) {
  for (Py_ssize_t i = 0; i < items.size(); ++i) {
    auto key_object = items.key(i);
    if (!key_object) return fail(std::move(key_object.error()));
    auto key = read_key(key_object->get());
    if (!key) return fail(std::move(key.error()));
    auto item = items.value(i);
    if (!item) return fail(std::move(item.error()));
    auto value = read_value(item->get());
    if (!value) return fail(std::move(value.error()));
    add(std::move(*key), std::move(*value));
  }
  return {};
}

// The text of a str (or subclass) key, or "dict keys must have type str". The view lives as
// long as the key object: hold a reference to the key while the view is in use.
FromPy<std::string_view> read_key(PyObject* key);

// The UTF-8 text of a str; the cast failure naming "str" for anything else.
FromPy<std::string> read_text(PyObject* obj);
// bool(obj).
FromPy<bool> read_truth(PyObject* obj);
// An int (bool included) or any object with __index__, within the signed 64-bit range.
FromPy<std::int64_t> read_integer(PyObject* obj);
// An RFC 3339 text, held as the same instant in UTC.
FromPy<Timestamp> read_timestamp(PyObject* obj);

// Calls `each` on the elements of a list, tuple or other collections.abc.Sequence (length
// taken once, elements by index), or else of a set or frozenset in its iteration order; the
// cast failure naming "Sequence" for anything else. Stops at the first failure. `size_hint`
// receives the number of elements of an exact list, tuple or str before the first one.
ReadStep for_each_element(PyObject* obj, const std::function<void(std::size_t)>& size_hint,
                          const std::function<ReadStep(PyObject*)>& each);

// Reads every element of `obj`, taken as for_each_element takes them, with `read` (an object to
// FromPy<T>), in order. Stops at the first failure.
template <typename T, typename Read>
FromPy<std::vector<T>> read_each(PyObject* obj, Read&& read) {
  std::vector<T> out;
  auto step = for_each_element(
      obj, [&](std::size_t size) { out.reserve(size); },
      [&](PyObject* element) -> ReadStep {
        auto value = read(element);
        if (!value) return fail(std::move(value.error()));
        out.push_back(std::move(*value));
        return {};
      });
  if (!step) return fail(std::move(step.error()));
  return out;
}

// The checksum rule: a text that passes Checksum::from_str.
template <typename Checksum>
FromPy<Checksum> read_checksum(PyObject* obj) {
  auto text = read_text(obj);
  if (!text) return fail(std::move(text.error()));
  auto checked = Checksum::from_str(*text);
  if (!checked) return fail(read_errors::message(std::move(checked.error().message)));
  return std::move(*checked);
}

}  // namespace vemo::python
