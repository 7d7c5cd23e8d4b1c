#pragma once

// Reading document records and enumerations from Python objects, driven by the field tables
// of core/types/record_fields.h. Include this only where readers are instantiated
// (code_unit_py.cc, the test probes); callers use from_py<T> from code_unit_py.h.
//
// A record is read by the mapping rule, its pairs in the mapping's own order: every key must
// be a str, an unknown key is dropped unread (CodeStatus and CloudStatus keep it in `extra`),
// a key met twice fails with "duplicate field `{}`", an optional field takes None as absent,
// a defaulted field hands None to its kind's reader, and the first failure ends the read.
// Every key not met keeps the field's default.

#include "python/binding/python_api.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/types/enums.h"
#include "core/types/record_fields.h"
#include "python/convert/buffered_value.h"
#include "python/convert/free_form.h"
#include "python/convert/read_rules.h"

namespace vemo::python::record_reading {

template <typename T>
FromPy<T> read_value(PyObject* obj);

// An enumeration value from its text, or from a mapping whose one key is its text (the value
// beside the key is fetched and ignored).
template <DocumentEnum E>
FromPy<E> read_enum(PyObject* obj) {
  std::string text;
  if (PyUnicode_Check(obj)) {
    auto read = read_text(obj);
    if (!read) return fail(std::move(read.error()));
    text = std::move(*read);
  } else if (PyDict_Check(obj) || is_abc_mapping(obj)) {
    const Py_ssize_t size = PyObject_Size(obj);
    if (size < 0) return fail(read_errors::python_error());
    if (size != 1) return fail(read_errors::enum_not_one_key());
    Ref keys = Ref::steal(PyMapping_Keys(obj));
    if (!keys) return fail(read_errors::python_error());
    if (PyList_Size(keys.get()) < 1) return fail(read_errors::enum_not_one_key());
    // A reference of our own: the item access may empty the list keys() handed out.
    Ref key = Ref::borrow(PyList_GetItem(keys.get(), 0));
    if (!PyUnicode_Check(key.get())) return fail(read_errors::key_not_text());
    if (!Ref::steal(PyObject_GetItem(obj, key.get()))) return fail(read_errors::python_error());
    auto read = read_text(key.get());
    if (!read) return fail(std::move(read.error()));
    text = std::move(*read);
  } else {
    return fail(read_errors::enum_not_text_or_mapping());
  }
  if (auto value = enum_from_text<E>(text)) return *value;
  return fail(read_errors::message(
      fmt::format("unknown variant `{}`, expected {}", text, enum_expectation<E>())));
}

template <typename E>
FromPy<std::vector<E>> read_list(PyObject* obj) {
  Nesting nesting;
  if (!nesting.status()) return fail(nesting.status().error());
  return read_each<E>(obj, [](PyObject* element) { return read_value<E>(element); });
}

template <DocumentRecord R>
FromPy<R> read_record(PyObject* obj);

// The reader of one field kind.
template <typename T>
FromPy<T> read_value(PyObject* obj) {
  constexpr FieldKind kind = kFieldKind<T>;
  if constexpr (kind == FieldKind::kText) {
    return read_text(obj);
  } else if constexpr (kind == FieldKind::kBoolean) {
    return read_truth(obj);
  } else if constexpr (kind == FieldKind::kInteger) {
    return read_integer(obj);
  } else if constexpr (kind == FieldKind::kTimestamp) {
    return read_timestamp(obj);
  } else if constexpr (kind == FieldKind::kEnumeration) {
    return read_enum<T>(obj);
  } else if constexpr (kind == FieldKind::kChecksum) {
    return read_checksum<T>(obj);
  } else if constexpr (kind == FieldKind::kFreeFormObject) {
    return read_free_form_object(obj);
  } else if constexpr (kind == FieldKind::kList) {
    return read_list<ListElement<T>>(obj);
  } else {
    return read_record<T>(obj);
  }
}

// Reads one field's value into the record: None is absent for an optional field.
template <typename F>
ReadStep read_field(const F& f, typename F::Record& record, PyObject* obj) {
  if constexpr (F::kOptional) {
    if (obj == Py_None) {
      (record.*f.member).reset();
      return {};
    }
  }
  auto value = read_value<typename F::Value>(obj);
  if (!value) return fail(std::move(value.error()));
  record.*f.member = std::move(*value);
  return {};
}

// The fields of R as runtime tables: names in declaration (ascending byte) order, and one
// reader per field.
template <DocumentRecord R>
struct FieldTable {
  using Reader = ReadStep (*)(R&, PyObject*);
  static constexpr std::size_t kCount = kFieldCount<R>;

  template <std::size_t... I>
  static constexpr std::array<std::string_view, kCount> make_names(std::index_sequence<I...>) {
    return {std::get<I>(RecordInfo<R>::fields).name...};
  }
  template <std::size_t... I>
  static constexpr std::array<Reader, kCount> make_readers(std::index_sequence<I...>) {
    return {[](R& record, PyObject* obj) {
      return read_field(std::get<I>(RecordInfo<R>::fields), record, obj);
    }...};
  }

  static constexpr auto names = make_names(std::make_index_sequence<kCount>{});
  static constexpr auto readers = make_readers(std::make_index_sequence<kCount>{});

  // The index of the field named `key`, or kCount.
  static std::size_t find(std::string_view key) {
    const auto* it = std::lower_bound(names.begin(), names.end(), key);
    return it != names.end() && *it == key ? static_cast<std::size_t>(it - names.begin())
                                           : kCount;
  }
};

// The unknown keys of a section, each value taken apart when its key is visited and converted
// once the last key has been read.
template <DocumentRecord R>
class KeptEntries {
 public:
  ReadStep keep(std::string_view key, PyObject* value) {
    std::string name(key);  // copied before the value's own code may run
    auto buffered = buffer_value(value);
    if (!buffered) return fail(std::move(buffered.error()));
    entries_.emplace_back(std::move(name), std::move(*buffered));
    return {};
  }

  ReadStep move_into(R& record) {
    auto& extra = record.*RecordInfo<R>::extra;
    for (auto& [key, buffered] : entries_) {
      auto value = buffered_to_json(buffered);
      if (!value) return fail(std::move(value.error()));
      extra.insert_or_assign(std::move(key), std::move(*value));
    }
    return {};
  }

 private:
  std::vector<std::pair<std::string, BufferedValue>> entries_;
};

// Records without `extra` drop unknown keys.
struct DroppedEntries {
  ReadStep keep(std::string_view, PyObject*) { return {}; }
};

template <DocumentRecord R>
FromPy<R> read_record(PyObject* obj) {
  using Table = FieldTable<R>;
  Nesting nesting;
  if (!nesting.status()) return fail(nesting.status().error());
  auto items = MappingItems::open(obj);
  if (!items) return fail(std::move(items.error()));
  R record{};
  std::array<bool, Table::kCount> seen{};
  std::conditional_t<RecordWithExtra<R>, KeptEntries<R>, DroppedEntries> kept;
  for (Py_ssize_t i = 0; i < items->size(); ++i) {
    // Held while the value is read, which may run the caller's code: `key` views its text.
    const auto key_object = items->key(i);
    if (!key_object) return fail(key_object.error());
    auto key = read_key(key_object->get());
    if (!key) return fail(std::move(key.error()));
    const std::size_t index = Table::find(*key);
    if (index < Table::kCount && seen[index]) {
      return fail(read_errors::duplicate_field(Table::names[index]));
    }
    // A dataclass instance's value is looked up even for a key that is dropped.
    auto value = items->value(i);
    if (!value) return fail(std::move(value.error()));
    if (index == Table::kCount) {
      if (auto step = kept.keep(*key, value->get()); !step) return fail(std::move(step.error()));
      continue;
    }
    seen[index] = true;
    if (auto step = Table::readers[index](record, value->get()); !step) {
      return fail(std::move(step.error()));
    }
  }
  if constexpr (RecordWithExtra<R>) {
    if (auto step = kept.move_into(record); !step) return fail(std::move(step.error()));
  }
  return record;
}

}  // namespace vemo::python::record_reading
