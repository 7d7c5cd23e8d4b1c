// The result records as Python dicts: one generic writer walks the descriptions of
// result_fields.h.

#include "python/convert/result_to_py.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/convert/error_to_py.h"
#include "python/convert/field_key.h"
#include "python/convert/json_value.h"
#include "python/convert/result_fields.h"

namespace vemo::python {

std::string_view name_of(ValidationIssueKind kind) { return to_text(kind); }

std::string_view name_of(ChecksumStatus status) {
  // The status's underlying value indexes this table, so the enumerators must run from 0 to 6 in
  // this order; the value 2, for example, is written as "missing_path".
  static constexpr std::array<std::string_view, 7> kNames = {
      "match", "mismatch", "missing_path", "missing_checksum", "missing_file", "skipped",
      "io_error"};
  return kNames[static_cast<std::size_t>(status)];
}

std::string_view name_of(FileType type) {
  static constexpr std::array<std::string_view, 2> kNames = {"source", "converted"};
  return kNames[static_cast<std::size_t>(type)];
}

std::string_view name_of(ChangeType type) {
  static constexpr std::array<std::string_view, 3> kNames = {"modified", "removed", "added"};
  return kNames[static_cast<std::size_t>(type)];
}

namespace {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsList : std::false_type {};
template <typename T>
struct IsList<std::vector<T>> : std::true_type {};

template <typename T>
struct IsTextMap : std::false_type {};
// Any comparator qualifies, so a map ordered by std::less<> is written just like one ordered by
// the default.
template <typename V, typename Compare>
struct IsTextMap<std::map<std::string, V, Compare>> : std::true_type {};

// An enumeration without a name_of overload is not a NamedEnum, so it falls to the last branch of
// write_value and stops the build at its static_assert.
template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires(E value) { name_of(value); };

// Declared ahead because write_value and write_result call each other for records nested inside
// records.
template <ResultRecord R>
Converted write_result(const R& record);

template <typename T>
Converted write_value(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return new_str(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return new_bool(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return new_int(value);
  } else if constexpr (std::is_integral_v<T>) {
    return new_uint(value);
  } else if constexpr (NamedEnum<T>) {
    return new_str(name_of(value));
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    return json_to_py(value);
  } else if constexpr (IsOptional<T>::value) {
    // A kWhenAbsent field never gets here with an empty optional, since write_field returns before
    // writing it; a kNever field's empty optional becomes None.
    return value ? write_value(*value) : Converted(new_none());
  } else if constexpr (IsList<T>::value) {
    return list_of(value, [](const auto& element) { return write_value(element); });
  } else if constexpr (IsTextMap<T>::value) {
    DictBuilder dict;
    // The map iterates in ascending key order, so a map holding "b" and "a" inserts "a" into the
    // dict first.
    for (const auto& [name, entry] : value) dict.set(new_str(name), write_value(entry));
    return std::move(dict).finish();
  } else {
    static_assert(ResultRecord<T>, "a result member of a type without a writer");
    return write_result(value);
  }
}

template <ResultRecord R, std::size_t I>
void write_field(const R& record, DictBuilder& dict) {
  // field is a constant expression, so its left_out picks the branch at compile time and each
  // static_assert checks the member type of one field.
  constexpr auto field = std::get<I>(ResultInfo<R>::fields);
  const auto& member = record.*field.member;
  using M = std::remove_cvref_t<decltype(member)>;
  if constexpr (field.left_out == LeftOut::kWhenAbsent) {
    static_assert(IsOptional<M>::value, "only an optional value can be absent");
    if (!member) return;
  } else if constexpr (field.left_out == LeftOut::kWhenEmpty) {
    static_assert(IsList<M>::value, "only a list can be empty");
    if (member.empty()) return;
  }
  // Reached only when the field is written; the key object comes from field_key for this record
  // and index, not from a new str built from field.name.
  dict.set(Ref::borrow(field_key<ResultInfo<R>, I>()), write_value(member));
}

// The comma fold runs write_field left to right, so the dict's keys follow the tuple order of
// ResultInfo.
template <ResultRecord R, std::size_t... I>
void write_fields(const R& record, DictBuilder& dict, std::index_sequence<I...>) {
  (write_field<R, I>(record, dict), ...);
}

template <ResultRecord R>
Converted write_result(const R& record) {
  DictBuilder dict;
  constexpr std::size_t kCount = std::tuple_size_v<decltype(ResultInfo<R>::fields)>;
  write_fields(record, dict, std::make_index_sequence<kCount>{});
  return std::move(dict).finish();
}

}  // namespace

// Defines the non-template overloads declared in result_to_py.h; each one forwards to the generic
// writer.
#define VEMO_RESULT_TO_PY(Type) \
  Converted to_py(const Type& record) { return write_result(record); }

VEMO_RESULT_TO_PY(TraceEntry)
VEMO_RESULT_TO_PY(ErrorInfo)
VEMO_RESULT_TO_PY(BatchFailure)
VEMO_RESULT_TO_PY(BatchResult)
VEMO_RESULT_TO_PY(ValidationResult)
VEMO_RESULT_TO_PY(ChecksumValidation)
VEMO_RESULT_TO_PY(SqlFileChanges)
VEMO_RESULT_TO_PY(bindings::BindingsDiff)
VEMO_RESULT_TO_PY(script_io::ScriptIoDiff)

#undef VEMO_RESULT_TO_PY

Converted texts_to_py(const std::vector<std::string>& texts) { return write_value(texts); }

}  // namespace vemo::python
