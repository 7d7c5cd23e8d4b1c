/*
 * Converts a generic JSON value into new Python objects: arrays recurse through list_of and
 * objects through json_object_to_py and DictBuilder. A failed object creation ends the call as a
 * Fault, and a refused dict insertion travels up as a ConvertError.
 */
#include "python/convert/json_value.h"

namespace vemo::python {

Converted json_object_to_py(const nlohmann::json::object_t& object) {
  DictBuilder dict;
  // Keys come out in object_t's iteration order; the key str is created before DictBuilder checks
  // for an earlier failure.
  for (const auto& [key, member] : object) dict.set(new_str(key), json_to_py(member));
  return std::move(dict).finish();
}

// Parsed values, and values read from Python, nest at most json_text::kMaxDepth deep, so the
// recursion is bounded.
Converted json_to_py(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
      return new_none();
    case Type::boolean:
      return new_bool(value.get<bool>());
    case Type::number_integer:
      // number_integer holds a signed value and number_unsigned an unsigned one, so each 64-bit
      // range is covered by its own constructor.
      return new_int(value.get<std::int64_t>());
    case Type::number_unsigned:
      return new_uint(value.get<std::uint64_t>());
    case Type::number_float:
      return new_float(value.get<double>());
    case Type::string:
      return new_str(value.get_ref<const std::string&>());
    case Type::array:
      return list_of(value, [](const nlohmann::json& element) { return json_to_py(element); });
    case Type::object:
      return json_object_to_py(value.get_ref<const nlohmann::json::object_t&>());
    case Type::binary:
    case Type::discarded:
      break;
  }
  // Binary and discarded values are outside what documents hold, so meeting one ends the call as a
  // Fault instead of returning a ConvertError.
  throw Fault("a JSON value of a kind that documents never hold");
}

}  // namespace vemo::python
