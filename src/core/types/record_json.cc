// The JSON entry points of every record, all driven by the field tables.

#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/types/json_text.h"
#include "core/types/json_view.h"
#include "core/types/record_fields.h"
#include "core/types/record_list.h"
#include "core/types/record_reader.h"
#include "core/types/record_writer.h"

namespace vemo {
namespace {

// Declaration order must be the byte order of the JSON names: the writer relies on it for the
// key order and the object reader for its single walk.
template <DocumentRecord R>
constexpr bool names_ascending() {
  // The names come from the reader's table for JsonRef, the same view from_json_object reads with.
  // So this checks the order that read_object actually walks.
  const auto& names = json_reader::FieldTable<R, JsonRef>::names;
  for (std::size_t i = 1; i < names.size(); ++i) {
    // The comparison is strict, so a repeated name also fails. Fields {"id", "id"} return false
    // here, as {"b", "a"} does.
    if (!(names[i - 1] < names[i])) return false;
  }
  // A record with no fields or one field passes without entering the loop.
  return true;
}

// The lists of record_list.h hold exactly the records and enumerations reached from CodeUnit
// through the field tables, each once.
using ListedRecords = VEMO_TUPLE_OF(VEMO_DOCUMENT_RECORDS);
using ListedEnums = VEMO_TUPLE_OF(VEMO_DOCUMENT_ENUMS);

template <typename T, typename List>
struct Listed;
template <typename T, typename... L>
struct Listed<T, std::tuple<L...>> {
  // Counts how often T appears in the list. A type written twice in record_list.h gives 2, so
  // kListedOnce is false and the static_assert below fails.
  static constexpr int count = (int{std::is_same_v<T, L>} + ... + 0);
};

template <typename T, typename List>
constexpr bool kListedOnce = Listed<T, List>::count == 1;

// Whether every record and enumeration that a value of type V holds is listed.
template <typename V>
constexpr bool holds_only_listed();

// holds_only_listed is declared above and defined below this function, so the two can call each
// other while walking nested records.
template <DocumentRecord R>
constexpr bool fields_hold_only_listed() {
  return std::apply(
      [](const auto&... f) {
        // Each field's Value type is checked, and the fold stops at the first field that is not
        // listed.
        return (holds_only_listed<typename std::remove_cvref_t<decltype(f)>::Value>() && ...);
      },
      RecordInfo<R>::fields);
}

template <typename V>
constexpr bool holds_only_listed() {
  // A list passes through to its element type. So a list of records is checked like a single
  // record field.
  if constexpr (kFieldKind<V> == FieldKind::kList) {
    return holds_only_listed<ListElement<V>>();
  } else if constexpr (kFieldKind<V> == FieldKind::kRecord) {
    // A record must be listed exactly once, and each of its fields must pass in turn. Text,
    // boolean, integer, timestamp and other leaf kinds fall to the last branch and always pass.
    return kListedOnce<V, ListedRecords> && fields_hold_only_listed<V>();
  } else if constexpr (kFieldKind<V> == FieldKind::kEnumeration) {
    return kListedOnce<V, ListedEnums>;
  } else {
    return true;
  }
}

// Whether a value of type V is or holds a T.
template <typename T, typename V>
constexpr bool holds();

template <typename T, DocumentRecord R>
constexpr bool fields_hold() {
  return std::apply(
      [](const auto&... f) {
        return (holds<T, typename std::remove_cvref_t<decltype(f)>::Value>() || ...);
      },
      RecordInfo<R>::fields);
}

template <typename T, typename V>
constexpr bool holds() {
  // A match at any depth ends the search. So CodeUnit holds itself, and a field of type T counts
  // whether it sits inside a list or inside a nested record.
  if constexpr (std::is_same_v<T, V>) {
    return true;
  } else if constexpr (kFieldKind<V> == FieldKind::kList) {
    return holds<T, ListElement<V>>();
  } else if constexpr (kFieldKind<V> == FieldKind::kRecord) {
    return fields_hold<T, V>();
  } else {
    return false;
  }
}

template <typename List>
struct AllHeldByCodeUnit;
template <typename... L>
struct AllHeldByCodeUnit<std::tuple<L...>> {
  // Every listed type must be reached from CodeUnit. A listed type that no field reaches makes
  // this false.
  static constexpr bool value = (holds<L, CodeUnit>() && ...);
};

// Together the two asserts require that the lists and the types reached from CodeUnit are the same
// set, with nothing listed twice.
static_assert(holds_only_listed<CodeUnit>(),
              "a record or enumeration of the document is missing from record_list.h");
static_assert(AllHeldByCodeUnit<ListedRecords>::value && AllHeldByCodeUnit<ListedEnums>::value,
              "record_list.h lists a type that no code unit holds");

}  // namespace

// One definition per form of record_list.h, each checking the record's description first.
#define VEMO_DEFINE_OBJECT_FORM(Type)                                                     \
  static_assert(RecordInfo<Type>::name == #Type);                                         \
  static_assert(names_ascending<Type>());                                                 \
  nlohmann::json Type::to_json_value() const { return json_writer::write_record(*this); } \
  ReadResult<Type> Type::from_json_object(JsonObject members) {                           \
    nlohmann::json value(std::move(members));                                             \
    return json_reader::read_object<Type>(JsonRef(value));                                \
  }

// An ObjectRecord gets only the object reader and the writer, since read_record never reads a
// record with `extra` by position.
#define VEMO_DEFINE_ObjectRecord(Type)                                                  \
  static_assert(!kPositional<Type>, #Type " has a positional form: list it as Record"); \
  VEMO_DEFINE_OBJECT_FORM(Type)

// A Record additionally gets from_json_value, which accepts an object or an array, and
// from_json_array.
#define VEMO_DEFINE_Record(Type)                                                             \
  static_assert(kPositional<Type>, #Type " keeps unknown members: list it as ObjectRecord"); \
  VEMO_DEFINE_OBJECT_FORM(Type)                                                              \
  ReadResult<Type> Type::from_json_value(nlohmann::json value) {                             \
    return json_reader::read_record<Type>(JsonRef(value));                                   \
  }                                                                                          \
  ReadResult<Type> Type::from_json_array(nlohmann::json::array_t elements) {                 \
    nlohmann::json value(std::move(elements));                                               \
    return json_reader::read_array<Type>(JsonRef(value));                                    \
  }

// Token pasting picks VEMO_DEFINE_Record or VEMO_DEFINE_ObjectRecord from each entry's Form.
#define VEMO_DEFINE(Type, Form) VEMO_DEFINE_##Form(Type)
VEMO_DOCUMENT_RECORDS(VEMO_DEFINE)
#undef VEMO_DEFINE
#undef VEMO_DEFINE_Record
#undef VEMO_DEFINE_ObjectRecord
#undef VEMO_DEFINE_OBJECT_FORM

#define VEMO_CHECK_ENUM(Type) static_assert(EnumInfo<Type>::name == #Type);
VEMO_DOCUMENT_ENUMS(VEMO_CHECK_ENUM)
#undef VEMO_CHECK_ENUM

ReadResult<CodeUnit> code_unit_from_json_text(std::string_view text) {
  auto value = json_text::parse(text);
  // A text that fails to parse returns the parser's error unchanged, before any record is read.
  if (!value) return std::unexpected(std::move(value.error()));
  // Read through read_record, so the top-level value may be an object or a positional array.
  return CodeUnit::from_json_value(std::move(*value));
}

std::expected<void, JsonError> check_printable(const CodeUnit& document) {
  // Reports the writer's check of the whole document without building its JSON value.
  return json_writer::check_record(document, 0);
}

}  // namespace vemo
