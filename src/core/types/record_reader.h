#pragma once

// Reading records from a viewed JSON value (json_view.h), driven by the field tables.
// - A record is read from an object by key or, unless it keeps an `extra` map, from an array
//   by position; any other value is refused with "struct <Name>".
// - Members are walked in ascending key order and the first failure ends the read, so of
//   several faults the one whose key sorts first is reported.
// - An optional field takes null as absent; a defaulted field hands null to its kind's reader,
//   which refuses it. Fields no member or position reaches keep their default.
// - Unrecognised members are dropped unread, or kept in `extra` where the record has one.
// Values are consumed: texts and free-form objects are moved out of the view.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/types/json_view.h"
#include "core/types/record_fields.h"
#include "core/types/value_description.h"

namespace vemo::json_reader {

template <typename T, typename View>
ReadResult<T> read_value(View v);

template <DocumentRecord R, typename View>
ReadResult<R> read_record(View v);

// The hand-over of a member's value, set aside when its key was read, to its field's reader.
template <typename View>
ReadResult<View> take_field_value(std::optional<View>& pending) {
  if (!pending) return std::unexpected(read_error::message("value is missing"));
  return *std::exchange(pending, std::nullopt);
}

template <DocumentEnum E, typename View>
ReadResult<E> read_enum(View v) {
  switch (v.kind()) {
    case JsonKind::kString: {
      if (auto value = enum_from_text<E>(v.string())) return *value;
      return std::unexpected(read_error::unknown_variant(v.string(), enum_expectation<E>()));
    }
    case JsonKind::kObject: {
      // The tagged form: a single member whose key is the text and whose value is null.
      if (v.size() != 1) {
        return std::unexpected(read_error::invalid_value(describe::map(), "map with a single key"));
      }
      std::optional<E> result;
      auto status = v.for_each_member([&](std::string_view key, View value) -> ReadStatus {
        result = enum_from_text<E>(key);
        if (!result) {
          return std::unexpected(read_error::unknown_variant(key, enum_expectation<E>()));
        }
        if (value.kind() != JsonKind::kNull) {
          return std::unexpected(read_error::invalid_type(value, "unit"));
        }
        return {};
      });
      if (!status) return std::unexpected(std::move(status.error()));
      return *result;
    }
    case JsonKind::kNull:
    case JsonKind::kBoolean:
    case JsonKind::kSigned:
    case JsonKind::kUnsigned:
    case JsonKind::kFloat:
    case JsonKind::kArray:
      break;
  }
  return std::unexpected(read_error::invalid_type(v, "string or map"));
}

template <typename View>
ReadResult<std::int64_t> read_integer(View v) {
  constexpr std::string_view kExpected = "i64";
  switch (v.kind()) {
    case JsonKind::kSigned:
      return v.signed_integer();
    case JsonKind::kUnsigned: {
      const std::uint64_t value = v.unsigned_integer();
      if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::unexpected(
            read_error::invalid_value(describe::unsigned_integer(value), kExpected));
      }
      return static_cast<std::int64_t>(value);
    }
    default:
      return std::unexpected(read_error::invalid_type(v, kExpected));
  }
}

template <typename View>
ReadResult<Timestamp> read_timestamp(View v) {
  if (v.kind() != JsonKind::kString) {
    return std::unexpected(
        read_error::invalid_type(v, "an RFC 3339 formatted date and time string"));
  }
  auto parsed = parse_timestamp(v.string());
  if (!parsed) return std::unexpected(read_error::message(std::move(parsed.error())));
  return *parsed;
}

template <typename T, typename View>
ReadResult<T> read_checksum(View v) {
  if (v.kind() != JsonKind::kString) {
    return std::unexpected(read_error::invalid_type(v, "a string"));
  }
  auto checked = T::from_str(v.string());
  if (!checked) return std::unexpected(read_error::message(std::move(checked.error().message)));
  return std::move(*checked);
}

template <typename E, typename View>
ReadResult<std::vector<E>> read_list(View v) {
  if (v.kind() != JsonKind::kArray) {
    return std::unexpected(read_error::invalid_type(v, "a sequence"));
  }
  const std::size_t n = v.size();
  std::vector<E> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto element = read_value<E>(v.element(i));
    if (!element) return std::unexpected(std::move(element.error()));
    out.push_back(std::move(*element));
  }
  return out;
}

// The reader of one field kind; the value is consumed.
template <typename T, typename View>
ReadResult<T> read_value(View v) {
  constexpr FieldKind kind = kFieldKind<T>;
  if constexpr (kind == FieldKind::kText) {
    if (v.kind() != JsonKind::kString) {
      return std::unexpected(read_error::invalid_type(v, "a string"));
    }
    return v.take_string();
  } else if constexpr (kind == FieldKind::kBoolean) {
    if (v.kind() != JsonKind::kBoolean) {
      return std::unexpected(read_error::invalid_type(v, "a boolean"));
    }
    return v.boolean();
  } else if constexpr (kind == FieldKind::kInteger) {
    return read_integer(v);
  } else if constexpr (kind == FieldKind::kTimestamp) {
    return read_timestamp(v);
  } else if constexpr (kind == FieldKind::kEnumeration) {
    return read_enum<T>(v);
  } else if constexpr (kind == FieldKind::kChecksum) {
    return read_checksum<T>(v);
  } else if constexpr (kind == FieldKind::kFreeFormObject) {
    if (v.kind() != JsonKind::kObject) {
      return std::unexpected(read_error::invalid_type(v, "a map"));
    }
    return v.take_object();
  } else if constexpr (kind == FieldKind::kList) {
    return read_list<ListElement<T>>(v);
  } else {
    return read_record<T>(v);
  }
}

// Reads one field's value into the record: null is absent for an optional field.
template <typename F, typename View>
ReadStatus read_field(const F& f, typename F::Record& record, View v) {
  if constexpr (F::kOptional) {
    if (v.kind() == JsonKind::kNull) {
      (record.*f.member).reset();
      return {};
    }
  }
  auto value = read_value<typename F::Value>(v);
  if (!value) return std::unexpected(std::move(value.error()));
  record.*f.member = std::move(*value);
  return {};
}

// The fields of R as runtime tables: names in order, and one reader per field.
template <DocumentRecord R, typename View>
struct FieldTable {
  using Reader = ReadStatus (*)(R&, View);
  static constexpr std::size_t kCount = kFieldCount<R>;

  template <std::size_t... I>
  static constexpr std::array<std::string_view, kCount> make_names(std::index_sequence<I...>) {
    return {std::get<I>(RecordInfo<R>::fields).name...};
  }
  template <std::size_t... I>
  static constexpr std::array<Reader, kCount> make_readers(std::index_sequence<I...>) {
    return {[](R& record, View v) {
      return read_field(std::get<I>(RecordInfo<R>::fields), record, v);
    }...};
  }

  static constexpr auto names = make_names(std::make_index_sequence<kCount>{});
  static constexpr auto readers = make_readers(std::make_index_sequence<kCount>{});
};

template <DocumentRecord R, typename View>
ReadResult<R> read_object(View v) {
  using Table = FieldTable<R, View>;
  R record{};
  // Members come in ascending key order and the names are in the same order, so one cursor
  // walks both.
  std::size_t next = 0;
  auto status = v.for_each_member([&](std::string_view key, View value) -> ReadStatus {
    int order = -1;
    while (next < Table::kCount && (order = compare_keys(Table::names[next], key)) < 0) ++next;
    if (next < Table::kCount && order == 0) {
      std::optional<View> pending = value;
      auto taken = take_field_value(pending);
      if (!taken) return std::unexpected(std::move(taken.error()));
      return Table::readers[next++](record, *taken);
    }
    if constexpr (RecordWithExtra<R>) {
      auto& extra = record.*RecordInfo<R>::extra;
      extra.emplace_hint(extra.end(), std::string(key), value.take_json());
    }
    return {};
  });
  if (!status) return std::unexpected(std::move(status.error()));
  return record;
}

template <DocumentRecord R, typename View>
ReadResult<R> read_array(View v) {
  using Table = FieldTable<R, View>;
  R record{};
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < Table::kCount && i < n; ++i) {
    if (auto status = Table::readers[i](record, v.element(i)); !status) {
      return std::unexpected(std::move(status.error()));
    }
  }
  if (n > Table::kCount) {
    return std::unexpected(read_error::invalid_length(n, "fewer elements in array"));
  }
  return record;
}

template <DocumentRecord R, typename View>
ReadResult<R> read_record(View v) {
  if (v.kind() == JsonKind::kObject) return read_object<R>(v);
  if constexpr (kPositional<R>) {
    if (v.kind() == JsonKind::kArray) return read_array<R>(v);
  }
  static const std::string expected = "struct " + std::string(RecordInfo<R>::name);
  return std::unexpected(read_error::invalid_type(v, expected));
}

}  // namespace vemo::json_reader
