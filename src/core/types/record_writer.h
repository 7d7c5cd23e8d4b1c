#pragma once

// Writing records as generic JSON values, driven by the field tables: fields in declaration
// order (which is the byte order of their names), absent optional fields left out, every
// other field written even at its default, `extra` entries falling among the named keys in
// byte order. Writing checks nothing: a record is written as held; check_record tells
// beforehand whether the JSON text of what would be written reads back.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/types/json_text.h"
#include "core/types/record_fields.h"

namespace vemo::json_writer {

template <typename T>
nlohmann::json write_value(const T& value) {
  constexpr FieldKind kind = kFieldKind<T>;
  if constexpr (kind == FieldKind::kText || kind == FieldKind::kBoolean) {
    return value;
  } else if constexpr (kind == FieldKind::kInteger) {
    // Non-negative integers are held unsigned, as the parser holds them.
    if (value >= 0) return static_cast<std::uint64_t>(value);
    return value;
  } else if constexpr (kind == FieldKind::kTimestamp) {
    return format_timestamp(value);
  } else if constexpr (kind == FieldKind::kEnumeration) {
    return std::string(enum_text(value));
  } else if constexpr (kind == FieldKind::kChecksum) {
    return value.str();
  } else if constexpr (kind == FieldKind::kFreeFormObject) {
    return value;
  } else if constexpr (kind == FieldKind::kList) {
    nlohmann::json::array_t out;
    out.reserve(value.size());
    for (const auto& element : value) out.push_back(write_value(element));
    return out;
  } else {
    return value.to_json_value();
  }
}

template <DocumentRecord R>
nlohmann::json write_record(const R& record) {
  nlohmann::json::object_t out;
  for_each_field<R>([&](const auto& f) {
    using F = std::remove_cvref_t<decltype(f)>;
    const auto& member = record.*f.member;
    if constexpr (F::kOptional) {
      if (member) out.emplace_hint(out.end(), std::string(f.name), write_value(*member));
    } else {
      out.emplace_hint(out.end(), std::string(f.name), write_value(member));
    }
  });
  if constexpr (RecordWithExtra<R>) {
    for (const auto& [key, value] : record.*RecordInfo<R>::extra) out.insert_or_assign(key, value);
  }
  return out;
}

// The check of json_text::check_printable applied to what write_value and write_record would
// make of a value standing in `enclosing` containers, without making it: texts, free-form
// objects and `extra` entries are checked where they stand. The records and lists themselves
// nest only a few levels, far below the limit, so only the free-form values can pass it.
template <typename T>
std::expected<void, JsonError> check_value(const T& value, std::size_t enclosing);

template <DocumentRecord R>
std::expected<void, JsonError> check_record(const R& record, std::size_t enclosing) {
  std::expected<void, JsonError> checked;
  for_each_field<R>([&](const auto& f) {
    using F = std::remove_cvref_t<decltype(f)>;
    const auto& member = record.*f.member;
    if (!checked) return;
    if constexpr (F::kOptional) {
      if (member) checked = check_value(*member, enclosing + 1);
    } else {
      checked = check_value(member, enclosing + 1);
    }
  });
  if constexpr (RecordWithExtra<R>) {
    // The entries are members of the record's own object.
    if (checked) checked = json_text::check_printable(record.*RecordInfo<R>::extra, enclosing);
  }
  return checked;
}

template <typename T>
std::expected<void, JsonError> check_value(const T& value, std::size_t enclosing) {
  constexpr FieldKind kind = kFieldKind<T>;
  if constexpr (kind == FieldKind::kText) {
    return json_text::check_printable_text(value);
  } else if constexpr (kind == FieldKind::kFreeFormObject) {
    return json_text::check_printable(value, enclosing);
  } else if constexpr (kind == FieldKind::kList) {
    for (const auto& element : value) {
      if (auto checked = check_value(element, enclosing + 1); !checked) return checked;
    }
    return {};
  } else if constexpr (kind == FieldKind::kRecord) {
    return check_record(value, enclosing);
  } else {
    // Booleans, integers, timestamps, enumerations and checksums print as fixed ASCII forms.
    return {};
  }
}

}  // namespace vemo::json_writer
