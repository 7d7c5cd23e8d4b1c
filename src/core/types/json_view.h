#pragma once

// The read-only view of a parsed JSON value that the record readers are written against, so
// that any parser able to offer these few operations can feed them. JsonRef is the view over
// nlohmann::json; since readers consume their input, it lets texts and objects be moved out.
//
// A view offers: kind(); boolean(), signed_integer(), unsigned_integer(), floating() for the
// scalar kinds; string() and take_string(); size() and element(i) for arrays;
// for_each_member(fn) for objects, calling fn(key, value view) in ascending byte order of the
// keys and stopping at the first error fn returns; take_object() and take_json() for an
// object or any value whole, as a generic value.
//
// JsonConstRef is a read-only view over a nlohmann::json for code that only inspects a value
// (the schema check and the structure rules): the same operations without the takes, plus
// find_member.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/error/error.h"

namespace vemo {

enum class JsonKind : std::uint8_t {
  kNull,
  kBoolean,
  kSigned,    // a negative integer
  kUnsigned,  // a non-negative integer
  kFloat,
  kString,
  kArray,
  kObject,
};

// What the readers need to tell a view from other arguments.
template <typename V>
concept JsonValueView = requires(const V& v) {
  { v.kind() } -> std::same_as<JsonKind>;
};

// The byte order of two member names (negative, zero or positive): the order in which views
// give an object's members. Most names differ in their first byte, which is compared here
// inline.
inline int compare_keys(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a.front() != b.front()) {
    return static_cast<unsigned char>(a.front()) < static_cast<unsigned char>(b.front()) ? -1 : 1;
  }
  return a.compare(b);
}

// Success or the error that ends a read.
using ReadStatus = std::expected<void, JsonError>;

// The view's kind of a generic value.
inline JsonKind kind_of(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
    // Byte arrays come from neither the parser nor the Python codec; seen as null, no reader
    // touches their bytes.
    case nlohmann::json::value_t::binary:
      return JsonKind::kNull;
    case nlohmann::json::value_t::boolean:
      return JsonKind::kBoolean;
    case nlohmann::json::value_t::number_integer:
      return value.get_ref<const nlohmann::json::number_integer_t&>() < 0 ? JsonKind::kSigned
                                                                          : JsonKind::kUnsigned;
    case nlohmann::json::value_t::number_unsigned:
      return JsonKind::kUnsigned;
    case nlohmann::json::value_t::number_float:
      return JsonKind::kFloat;
    case nlohmann::json::value_t::string:
      return JsonKind::kString;
    case nlohmann::json::value_t::array:
      return JsonKind::kArray;
    case nlohmann::json::value_t::object:
      return JsonKind::kObject;
  }
  return JsonKind::kNull;
}

// The non-negative integer a generic value of kind kUnsigned holds.
inline std::uint64_t unsigned_of(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get_ref<const nlohmann::json::number_unsigned_t&>();
  return static_cast<std::uint64_t>(value.get_ref<const nlohmann::json::number_integer_t&>());
}

// The accessors that JsonRef and JsonConstRef share, over a nlohmann::json or a const one.
template <typename Json>
class GenericValueRef {
 public:
  JsonKind kind() const { return kind_of(*value_); }
  bool boolean() const { return value_->template get_ref<const bool&>(); }
  // REQUIRES: kind() is kSigned.
  std::int64_t signed_integer() const {
    return value_->template get_ref<const nlohmann::json::number_integer_t&>();
  }
  // REQUIRES: kind() is kUnsigned.
  std::uint64_t unsigned_integer() const { return unsigned_of(*value_); }
  double floating() const { return value_->template get_ref<const double&>(); }

  std::string_view string() const { return value_->template get_ref<const std::string&>(); }

  std::size_t size() const { return value_->size(); }

 protected:
  explicit GenericValueRef(Json& value) : value_(&value) {}

  Json* value_;
};

class JsonRef : public GenericValueRef<nlohmann::json> {
 public:
  explicit JsonRef(nlohmann::json& value) : GenericValueRef(value) {}

  std::string take_string() { return std::move(value_->get_ref<std::string&>()); }

  JsonRef element(std::size_t i) { return JsonRef((*value_)[i]); }

  template <typename Fn>
  ReadStatus for_each_member(Fn&& fn) {
    for (auto& [key, value] : value_->get_ref<nlohmann::json::object_t&>()) {
      if (auto status = fn(std::string_view(key), JsonRef(value)); !status) return status;
    }
    return {};
  }

  // REQUIRES: kind() is kObject.
  nlohmann::json::object_t take_object() {
    return std::move(value_->get_ref<nlohmann::json::object_t&>());
  }
  nlohmann::json take_json() { return std::move(*value_); }
};

class JsonConstRef : public GenericValueRef<const nlohmann::json> {
 public:
  explicit JsonConstRef(const nlohmann::json& value) : GenericValueRef(value) {}

  JsonConstRef element(std::size_t i) const { return JsonConstRef((*value_)[i]); }

  template <typename Fn>
  ReadStatus for_each_member(Fn&& fn) const {
    for (const auto& [key, value] : value_->get_ref<const nlohmann::json::object_t&>()) {
      if (auto status = fn(std::string_view(key), JsonConstRef(value)); !status) return status;
    }
    return {};
  }

  // The member named `key` of an object; nothing when there is none or this is no object.
  std::optional<JsonConstRef> find_member(std::string_view key) const {
    if (!value_->is_object()) return std::nullopt;
    const auto found = value_->find(key);
    if (found == value_->end()) return std::nullopt;
    return JsonConstRef(*found);
  }

  const nlohmann::json& value() const { return *value_; }
};

}  // namespace vemo
