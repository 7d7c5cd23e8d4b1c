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

#include <cstddef>
#include <cstdint>
#include <expected>
#include <concepts>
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

// Success or the error that ends a read.
using ReadStatus = std::expected<void, JsonError>;

class JsonRef {
 public:
  explicit JsonRef(nlohmann::json& value) : value_(&value) {}

  JsonKind kind() const {
    switch (value_->type()) {
      case nlohmann::json::value_t::null:
      case nlohmann::json::value_t::discarded:
      // Byte arrays come from neither the parser nor the Python codec; seen as null, no
      // reader touches their bytes.
      case nlohmann::json::value_t::binary:
        return JsonKind::kNull;
      case nlohmann::json::value_t::boolean:
        return JsonKind::kBoolean;
      case nlohmann::json::value_t::number_integer:
        return value_->get_ref<const nlohmann::json::number_integer_t&>() < 0
                   ? JsonKind::kSigned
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

  bool boolean() const { return value_->get_ref<const bool&>(); }
  // REQUIRES: kind() is kSigned.
  std::int64_t signed_integer() const {
    return value_->get_ref<const nlohmann::json::number_integer_t&>();
  }
  // REQUIRES: kind() is kUnsigned.
  std::uint64_t unsigned_integer() const {
    if (value_->is_number_unsigned()) {
      return value_->get_ref<const nlohmann::json::number_unsigned_t&>();
    }
    return static_cast<std::uint64_t>(
        value_->get_ref<const nlohmann::json::number_integer_t&>());
  }
  double floating() const { return value_->get_ref<const double&>(); }

  std::string_view string() const { return value_->get_ref<const std::string&>(); }
  std::string take_string() { return std::move(value_->get_ref<std::string&>()); }

  std::size_t size() const { return value_->size(); }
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

 private:
  nlohmann::json* value_;
};

}  // namespace vemo
