#pragma once

// Reading one field path of a record's JSON value (json_writer::write_record) without building
// the value: the path walks the record's fields by their JSON names, then, inside free-form
// objects and `extra` entries, the generic value by member names (json_path::find with members
// only, unless array indexes are asked for). What is found is handed over as written: texts,
// enumerations, timestamps and checksum texts as their text, integers and booleans as they are, and
// nested records and lists as the generic value the writer makes of them.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/types/json_path.h"
#include "core/types/record_fields.h"
#include "core/types/record_writer.h"

namespace vemo::record_path {

// Nothing at the path: a member the value does not have, an absent optional field, or a step
// into a value that is not an object.
struct Absent {};

namespace detail {

template <typename Fn>
using Visited = std::invoke_result_t<Fn&, Absent>;

template <DocumentRecord R, typename Segment, typename Fn>
Visited<Fn> visit_record(const R& record, std::span<const Segment> path, Fn& fn,
                         json_path::Arrays arrays);

template <typename Segment, typename Fn>
Visited<Fn> visit_json(const nlohmann::json& value, std::span<const Segment> path, Fn& fn,
                       json_path::Arrays arrays) {
  const nlohmann::json* found = json_path::find(value, path, arrays);
  return found ? fn(*found) : fn(Absent{});
}

template <typename Segment, typename Fn>
Visited<Fn> visit_members(const nlohmann::json::object_t& members, std::span<const Segment> path,
                          Fn& fn, json_path::Arrays arrays) {
  const auto member = members.find(std::string_view(path.front()));
  if (member == members.end()) return fn(Absent{});
  return visit_json(member->second, path.subspan(1), fn, arrays);
}

// The value of a field; `path` is what follows the field's name.
template <typename T, typename Segment, typename Fn>
Visited<Fn> visit_value(const T& value, std::span<const Segment> path, Fn& fn,
                        json_path::Arrays arrays) {
  constexpr FieldKind kind = kFieldKind<T>;
  if constexpr (kind == FieldKind::kRecord) {
    return visit_record(value, path, fn, arrays);
  } else if constexpr (kind == FieldKind::kFreeFormObject) {
    if (path.empty()) return fn(nlohmann::json(value));
    return visit_members(value, path, fn, arrays);
  } else if constexpr (kind == FieldKind::kList) {
    if (path.empty()) return fn(json_writer::write_value(value));
    const auto index = arrays == json_path::Arrays::kIndexes
                           ? json_path::array_index(std::string_view(path.front()), value.size())
                           : std::nullopt;
    if (!index) return fn(Absent{});
    return visit_value(value[*index], path.subspan(1), fn, arrays);
  } else {
    // Nothing but an object has members.
    if (!path.empty()) return fn(Absent{});
    if constexpr (kind == FieldKind::kText) {
      return fn(std::string_view(value));
    } else if constexpr (kind == FieldKind::kBoolean) {
      return fn(static_cast<bool>(value));
    } else if constexpr (kind == FieldKind::kInteger) {
      return fn(static_cast<std::int64_t>(value));
    } else if constexpr (kind == FieldKind::kTimestamp) {
      const std::string text = format_timestamp(value);
      return fn(std::string_view(text));
    } else if constexpr (kind == FieldKind::kEnumeration) {
      return fn(std::string_view(enum_text(value)));
    } else if constexpr (kind == FieldKind::kChecksum) {
      return fn(std::string_view(value.str()));
    } else {
      return fn(json_writer::write_value(value));
    }
  }
}

template <DocumentRecord R, typename Segment, typename Fn>
Visited<Fn> visit_record(const R& record, std::span<const Segment> path, Fn& fn,
                         json_path::Arrays arrays) {
  if (path.empty()) {
    return fn(json_writer::write_record(record));
  }
  const std::string_view name(path.front());
  const auto rest = path.subspan(1);
  // The writer lets an `extra` entry stand over a named field of the same key.
  if constexpr (RecordWithExtra<R>) {
    const auto& extra = record.*RecordInfo<R>::extra;
    if (const auto entry = extra.find(name); entry != extra.end()) {
      return visit_json(entry->second, rest, fn, arrays);
    }
  }
  std::optional<Visited<Fn>> visited;
  for_each_field<R>([&](const auto& field) {
    if (visited || field.name != name) return;
    const auto& member = record.*field.member;
    if constexpr (std::remove_cvref_t<decltype(field)>::kOptional) {
      visited.emplace(member ? visit_value(*member, rest, fn, arrays) : fn(Absent{}));
    } else {
      visited.emplace(visit_value(member, rest, fn, arrays));
    }
  });
  if (!visited) return fn(Absent{});
  return std::move(*visited);
}

}  // namespace detail

// Calls `fn` with what `path` (member names, each a std::string or std::string_view; array
// indexes too under Arrays::kIndexes, as json_path::find takes them) reaches in the JSON value
// of `record`, and returns its result. `fn` takes Absent,
// const nlohmann::json& (values held as generic JSON, and nested records and lists as written),
// std::string_view, bool and std::int64_t (written unsigned when not negative). An empty path
// reaches the record's whole value.
template <DocumentRecord R, typename Segment, typename Fn>
detail::Visited<Fn> visit(const R& record, std::span<const Segment> path, Fn&& fn,
                          json_path::Arrays arrays = json_path::Arrays::kMembersOnly) {
  return detail::visit_record(record, path, fn, arrays);
}

namespace detail {

// What a visit hands over, as the generic value the written document holds there.
struct AsWrittenJson {
  std::optional<nlohmann::json> operator()(Absent) const { return std::nullopt; }
  std::optional<nlohmann::json> operator()(const nlohmann::json& value) const { return value; }
  std::optional<nlohmann::json> operator()(std::string_view text) const {
    return nlohmann::json(std::string(text));
  }
  std::optional<nlohmann::json> operator()(bool value) const { return nlohmann::json(value); }
  std::optional<nlohmann::json> operator()(std::int64_t value) const {
    if (value >= 0) return nlohmann::json(static_cast<std::uint64_t>(value));
    return nlohmann::json(value);
  }
};

}  // namespace detail

// A copy of what json_path::find(json_writer::write_record(record), path, arrays) finds, without
// writing the record; nothing where it finds nothing.
template <DocumentRecord R, typename Segment>
std::optional<nlohmann::json> find_json(const R& record, std::span<const Segment> path,
                                        json_path::Arrays arrays) {
  return visit(record, path, detail::AsWrittenJson{}, arrays);
}

}  // namespace vemo::record_path
