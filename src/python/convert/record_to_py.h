#pragma once

// Writing document records as new Python objects, driven by the field tables of
// core/types/record_fields.h: one dict per record with its keys in declaration (ascending
// byte) order, absent optional fields left out, defaulted fields always written, and the
// `extra` entries of CodeStatus and CloudStatus after the named keys, in byte order. Include
// this only where converters are instantiated (code_unit_py.cc, the test probes).

#include "python/binding/python_api.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/types/record_fields.h"
#include "python/convert/field_key.h"
#include "python/convert/json_value.h"
#include "python/convert/py_objects.h"

namespace vemo::python::record_writing {

template <DocumentRecord R>
Converted write_record(const R& record);

template <typename T>
Converted write_value(const T& value) {
  constexpr FieldKind kind = kFieldKind<T>;
  if constexpr (kind == FieldKind::kText) {
    return new_str(value);
  } else if constexpr (kind == FieldKind::kBoolean) {
    return new_bool(value);
  } else if constexpr (kind == FieldKind::kInteger) {
    return new_int(value);
  } else if constexpr (kind == FieldKind::kTimestamp) {
    return new_str(format_timestamp(value));
  } else if constexpr (kind == FieldKind::kEnumeration) {
    return new_str(enum_text(value));
  } else if constexpr (kind == FieldKind::kChecksum) {
    return new_str(value.str());
  } else if constexpr (kind == FieldKind::kFreeFormObject) {
    return json_object_to_py(value);
  } else if constexpr (kind == FieldKind::kList) {
    return list_of(value, [](const auto& element) { return write_value(element); });
  } else {
    return write_record(value);
  }
}

template <DocumentRecord R, std::size_t I>
void write_field(const R& record, DictBuilder& dict) {
  const auto& f = std::get<I>(RecordInfo<R>::fields);
  using F = std::remove_cvref_t<decltype(f)>;
  const auto& member = record.*f.member;
  if constexpr (F::kOptional) {
    if (member) dict.set(Ref::borrow(field_key<RecordInfo<R>, I>()), write_value(*member));
  } else {
    dict.set(Ref::borrow(field_key<RecordInfo<R>, I>()), write_value(member));
  }
}

template <DocumentRecord R, std::size_t... I>
void write_fields(const R& record, DictBuilder& dict, std::index_sequence<I...>) {
  (write_field<R, I>(record, dict), ...);
}

template <DocumentRecord R>
Converted write_record(const R& record) {
  DictBuilder dict;
  write_fields(record, dict, std::make_index_sequence<kFieldCount<R>>{});
  if constexpr (RecordWithExtra<R>) {
    for (const auto& [key, value] : record.*RecordInfo<R>::extra) {
      dict.set(new_str(key), json_to_py(value));
    }
  }
  return std::move(dict).finish();
}

}  // namespace vemo::python::record_writing
