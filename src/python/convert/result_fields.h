#pragma once

// One description per result record that Python receives: its keys in the order they are
// inserted, the member each key writes, and when the key is left out. How a value is written
// follows from the member's type (result_to_py.cc):
// - text: str; truth value: bool; integer: int;
// - optional value: the value, or None where the key is never left out;
// - list: a new list in the record's order; map from text: a dict in the map's (byte) order;
// - generic JSON value: the free-form rule (json_value.h);
// - enumeration: its name (name_of below); described record: the dict of its own description.

#include <cstdint>
#include <string_view>
#include <tuple>

#include "core/bindings/bindings.h"
#include "core/checksum/checksum.h"
#include "core/error/error.h"
#include "core/storage/batch_result.h"
#include "core/validation/script_io/script_io.h"
#include "core/validation/validation.h"

namespace vemo::python {

enum class LeftOut : std::uint8_t {
  kNever,       // always written; an absent optional value is written as None
  kWhenAbsent,  // an optional value whose key is skipped when the value is absent
  kWhenEmpty,   // a list whose key is skipped when the list is empty
};

template <typename R, typename M>
struct ResultField {
  std::string_view name;  // the Python key
  M R::*member;
  LeftOut left_out;
};

template <typename R, typename M>
constexpr ResultField<R, M> key(std::string_view name, M R::*member,
                                LeftOut left_out = LeftOut::kNever) {
  return {name, member, left_out};
}

// Specialised once per result record below.
template <typename R>
struct ResultInfo;

template <typename T>
concept ResultRecord = requires { ResultInfo<T>::fields; };

// The names of the enumerations that results hold.
std::string_view name_of(ValidationIssueKind kind);
std::string_view name_of(ChecksumStatus status);
std::string_view name_of(FileType type);
std::string_view name_of(ChangeType type);

template <>
struct ResultInfo<TraceEntry> {
  static constexpr auto fields = std::tuple{
      key("location", &TraceEntry::location),
      key("message", &TraceEntry::message),
  };
};

template <>
struct ResultInfo<ErrorInfo> {
  static constexpr auto fields = std::tuple{
      key("code", &ErrorInfo::code),
      key("message", &ErrorInfo::message),
      key("trace", &ErrorInfo::trace),
      key("details", &ErrorInfo::details, LeftOut::kWhenAbsent),
  };
};

template <>
struct ResultInfo<BatchFailure> {
  static constexpr auto fields = std::tuple{
      key("id", &BatchFailure::id),
      key("error", &BatchFailure::error),
  };
};

template <>
struct ResultInfo<BatchResult> {
  static constexpr auto fields = std::tuple{
      key("succeeded", &BatchResult::succeeded),
      key("failed", &BatchResult::failed),
      key("sideEffectIds", &BatchResult::side_effect_ids),
  };
};

template <>
struct ResultInfo<ValidationIssue> {
  static constexpr auto fields = std::tuple{
      key("file", &ValidationIssue::file),
      key("kind", &ValidationIssue::kind),
      key("message", &ValidationIssue::message),
      key("error_code", &ValidationIssue::error_code, LeftOut::kWhenAbsent),
  };
};

template <>
struct ResultInfo<ValidationResult> {
  static constexpr auto fields = std::tuple{
      key("is_valid", &ValidationResult::is_valid),
      key("files_checked", &ValidationResult::files_checked),
      key("issues", &ValidationResult::issues),
  };
};

template <>
struct ResultInfo<ChecksumFieldResult> {
  static constexpr auto fields = std::tuple{
      key("field", &ChecksumFieldResult::field),
      key("status", &ChecksumFieldResult::status),
      key("stored_checksum", &ChecksumFieldResult::stored_checksum),
      key("computed_checksum", &ChecksumFieldResult::computed_checksum),
  };
};

template <>
struct ResultInfo<ChecksumValidation> {
  static constexpr auto fields = std::tuple{
      key("entries", &ChecksumValidation::entries),
  };
};

template <>
struct ResultInfo<SqlFileChange> {
  static constexpr auto fields = std::tuple{
      key("path", &SqlFileChange::path),
      key("file_type", &SqlFileChange::file_type),
      key("change_type", &SqlFileChange::change_type),
  };
};

template <>
struct ResultInfo<ChangeError> {
  static constexpr auto fields = std::tuple{
      key("id", &ChangeError::id),
      key("field", &ChangeError::field),
      key("message", &ChangeError::message),
  };
};

template <>
struct ResultInfo<SqlFileChanges> {
  static constexpr auto fields = std::tuple{
      key("code_unit_changes", &SqlFileChanges::code_unit_changes),
      key("untracked_files", &SqlFileChanges::untracked_files),
      key("errors", &SqlFileChanges::errors, LeftOut::kWhenEmpty),
  };
};

template <>
struct ResultInfo<bindings::BindingsDiff> {
  static constexpr auto fields = std::tuple{
      key("missing", &bindings::BindingsDiff::missing),
      key("extra", &bindings::BindingsDiff::extra),
      key("empty", &bindings::BindingsDiff::empty),
  };
};

template <>
struct ResultInfo<script_io::ScriptIoDiff> {
  static constexpr auto fields = std::tuple{
      key("missing", &script_io::ScriptIoDiff::missing),
      key("extra", &script_io::ScriptIoDiff::extra),
      key("direction_mismatch", &script_io::ScriptIoDiff::direction_mismatch),
  };
};

}  // namespace vemo::python
