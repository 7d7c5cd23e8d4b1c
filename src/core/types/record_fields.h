/*
 * Maps each record type to a compile-time table of its fields, so that generic code can read and
 * write any record without code of its own. A RecordInfo specialisation holds the record's message
 * name and a tuple of Field entries built by field(); CodeStatus and CloudStatus also have an
 * `extra` member pointer. Each Field derives its optionality and FieldKind from its member's type
 * through the fields_detail traits. for_each_field hands every entry to a callback in tuple order,
 * and kFieldCount counts them. RecordWithExtra and kPositional depend only on whether `extra` is
 * declared, and everything here is constant.
 */
#pragma once

// One description per record: its name in messages, its fields in declaration order (JSON
// name and member), whether it has a positional form and, for CodeStatus and CloudStatus, the
// `extra` map. Everything else about a field follows from its member's type:
// - presence: std::optional<T> is optional (absent, never null); any other type is defaulted,
//   and a default-constructed record holds the default;
// - kind: text, boolean, integer, timestamp, enumeration, checksum text, free-form object,
//   nested record or list (with its element type).
// The JSON codec (record_reader.h, record_writer.h) and the Python codec walk these tables.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/types/records.h"

namespace vemo {

// Computed once per value type by kind_of. kList marks any std::vector, and its element's own kind
// is found separately through ListElement.
enum class FieldKind : std::uint8_t {
  kText,
  kBoolean,
  kInteger,
  kTimestamp,
  kEnumeration,
  kChecksum,
  kFreeFormObject,
  kRecord,
  kList,
};

// Specialised once per record below.
template <typename R>
struct RecordInfo;

// A type counts as a record when RecordInfo has a specialisation for it that declares `fields`.
template <typename T>
concept DocumentRecord = requires { RecordInfo<T>::fields; };

namespace fields_detail {

// Strips one std::optional layer: std::optional<std::string> gives std::string and true, while
// std::string gives itself and false. Only the outermost wrapper is removed.
template <typename T>
struct Optional : std::false_type {
  using type = T;
};
template <typename T>
struct Optional<std::optional<T>> : std::true_type {
  using type = T;
};

// Recognises std::vector with its default allocator as a list and exposes its element type. Other
// types have no `element`, so ListElement of a non-list does not compile.
template <typename T>
struct List : std::false_type {};
template <typename T>
struct List<std::vector<T>> : std::true_type {
  using element = T;
};

// The tests run in order and the first match wins, so std::string is classed as kText before the
// enumeration and checksum tests see it. Any type that no test matches falls through to kRecord,
// including a type with no RecordInfo. Any std::vector gives kList, whatever its element.
template <typename T>
constexpr FieldKind kind_of() {
  if constexpr (std::is_same_v<T, std::string>) return FieldKind::kText;
  else if constexpr (std::is_same_v<T, bool>) return FieldKind::kBoolean;
  else if constexpr (std::is_same_v<T, std::int64_t>) return FieldKind::kInteger;
  else if constexpr (std::is_same_v<T, Timestamp>) return FieldKind::kTimestamp;
  else if constexpr (DocumentEnum<T>) return FieldKind::kEnumeration;
  else if constexpr (kIsChecksumText<T>) return FieldKind::kChecksum;
  else if constexpr (std::is_same_v<T, JsonObject>) return FieldKind::kFreeFormObject;
  else if constexpr (List<T>::value) return FieldKind::kList;
  else return FieldKind::kRecord;
}

}  // namespace fields_detail

// A field's value type without its optional wrapper.
template <typename M>
using FieldValue = typename fields_detail::Optional<M>::type;

// The element type of a list value.
template <typename V>
using ListElement = typename fields_detail::List<V>::element;

// A constant expression, so the codecs can branch on it with if constexpr.
template <typename V>
inline constexpr FieldKind kFieldKind = fields_detail::kind_of<V>();

// One table entry. R and M come from the member pointer's type, so Value, kOptional and kKind are
// fixed per entry type and are not stored in the object; only the name and the member pointer are.
template <typename R, typename M>
struct Field {
  using Record = R;
  using Member = M;
  using Value = FieldValue<M>;

  // True only for a std::optional member, the type-level rule that makes a field optional.
  static constexpr bool kOptional = fields_detail::Optional<M>::value;
  // Uses the unwrapped type, so std::optional<std::int64_t> is an optional field of kind kInteger.
  static constexpr FieldKind kKind = kFieldKind<Value>;

  std::string_view name;  // the JSON name
  // A pointer to a member of R; record.*member reaches this field in a given record.
  M R::*member;
};

// Deduces R from the member pointer's class and M from its type, so each table entry spells out
// only the JSON name and the member.
template <typename R, typename M>
constexpr Field<R, M> field(std::string_view name, M R::*member) {
  return {name, member};
}

// Calls fn(field) for each field of R in declaration order.
template <DocumentRecord R, typename Fn>
constexpr void for_each_field(Fn&& fn) {
  // std::apply unpacks the tuple, and the comma fold calls fn once per entry, left to right. fn
  // must accept every Field type in the tuple, so in practice it is a generic lambda.
  std::apply([&](const auto&... f) { (fn(f), ...); }, RecordInfo<R>::fields);
}

// Fixed by the tuple's type; for CodeUnit it is 19.
template <DocumentRecord R>
inline constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(RecordInfo<R>::fields)>;

// Records that keep unrecognised members in an `extra` map.
template <typename R>
concept RecordWithExtra = requires { RecordInfo<R>::extra; };

// Records read from objects only; all others also have the positional (array) form.
template <DocumentRecord R>
inline constexpr bool kPositional = !RecordWithExtra<R>;

// Every table below lists its entries in ascending byte order of their JSON names. This is the
// order in which the views in json_view.h give an object's members, and it is the order
// for_each_field visits them.
template <>
struct RecordInfo<SourceMetadata> {
  static constexpr std::string_view name = "SourceMetadata";
  // Eight entries, so kFieldCount<SourceMetadata> is 8. TargetMetadata below has the same names
  // except "package" and "platform".
  static constexpr auto fields = std::tuple{
      field("canonicalName", &SourceMetadata::canonical_name),
      field("database", &SourceMetadata::database),
      field("format", &SourceMetadata::format),
      field("name", &SourceMetadata::name),
      field("objectType", &SourceMetadata::object_type),
      field("package", &SourceMetadata::package),
      field("platform", &SourceMetadata::platform),
      field("schema", &SourceMetadata::schema),
  };
};

template <>
struct RecordInfo<TargetMetadata> {
  static constexpr std::string_view name = "TargetMetadata";
  static constexpr auto fields = std::tuple{
      field("canonicalName", &TargetMetadata::canonical_name),
      field("database", &TargetMetadata::database),
      field("format", &TargetMetadata::format),
      field("name", &TargetMetadata::name),
      field("objectType", &TargetMetadata::object_type),
      field("schema", &TargetMetadata::schema),
  };
};

template <>
struct RecordInfo<FileEntry> {
  static constexpr std::string_view name = "FileEntry";
  static constexpr auto fields = std::tuple{
      field("checksum", &FileEntry::checksum),
      field("path", &FileEntry::path),
  };
};

template <>
struct RecordInfo<ArtifactsEntry> {
  static constexpr std::string_view name = "ArtifactsEntry";
  // A one-entry table is still a tuple, so for_each_field and kFieldCount handle it like any
  // other.
  static constexpr auto fields = std::tuple{field("path", &ArtifactsEntry::path)};
};

template <>
struct RecordInfo<Files> {
  static constexpr std::string_view name = "Files";
  // These entries name members only. Whether each is a nested record, a list or something else
  // follows from its type.
  static constexpr auto fields = std::tuple{
      field("artifacts", &Files::artifacts),
      field("converted", &Files::converted),
      field("snapshot", &Files::snapshot),
      field("source", &Files::source),
  };
};

template <>
struct RecordInfo<AiVerificationStatus> {
  static constexpr std::string_view name = "AiVerificationStatus";
  static constexpr auto fields = std::tuple{
      field("convertedChecksum", &AiVerificationStatus::converted_checksum),
      field("status", &AiVerificationStatus::status),
  };
};

template <>
struct RecordInfo<AssessmentStatus> {
  static constexpr std::string_view name = "AssessmentStatus";
  static constexpr auto fields = std::tuple{
      field("containsCommit", &AssessmentStatus::contains_commit),
      field("status", &AssessmentStatus::status),
  };
};

template <>
struct RecordInfo<ConversionStatus> {
  static constexpr std::string_view name = "ConversionStatus";
  static constexpr auto fields = std::tuple{
      field("converterVersion", &ConversionStatus::converter_version),
      field("status", &ConversionStatus::status),
      field("updatedAt", &ConversionStatus::updated_at),
  };
};

template <>
struct RecordInfo<RegistrationStatus> {
  static constexpr std::string_view name = "RegistrationStatus";
  static constexpr auto fields = std::tuple{
      field("extractorVersion", &RegistrationStatus::extractor_version),
      field("sourceId", &RegistrationStatus::source_id),
      field("status", &RegistrationStatus::status),
      field("updatedAt", &RegistrationStatus::updated_at),
  };
};

template <>
struct RecordInfo<ResyncStatus> {
  static constexpr std::string_view name = "ResyncStatus";
  static constexpr auto fields = std::tuple{
      field("status", &ResyncStatus::status),
      field("updatedAt", &ResyncStatus::updated_at),
  };
};

template <>
struct RecordInfo<StabilizationStatus> {
  static constexpr std::string_view name = "StabilizationStatus";
  static constexpr auto fields = std::tuple{
      field("convertedChecksum", &StabilizationStatus::converted_checksum),
      field("status", &StabilizationStatus::status),
      field("updatedAt", &StabilizationStatus::updated_at),
  };
};

template <>
struct RecordInfo<CodeStatus> {
  static constexpr std::string_view name = "CodeStatus";
  static constexpr auto fields = std::tuple{
      field("aiVerification", &CodeStatus::ai_verification),
      field("assessment", &CodeStatus::assessment),
      field("conversion", &CodeStatus::conversion),
      field("registration", &CodeStatus::registration),
      field("resync", &CodeStatus::resync),
      field("stabilization", &CodeStatus::stabilization),
  };
  // Declaring `extra` makes CodeStatus satisfy RecordWithExtra, and through kPositional that
  // removes its positional form. The value is a pointer to the CodeStatus member that keeps
  // unrecognised members.
  static constexpr auto extra = &CodeStatus::extra;
};

template <>
struct RecordInfo<TestingStatus> {
  static constexpr std::string_view name = "TestingStatus";
  static constexpr auto fields = std::tuple{
      field("details", &TestingStatus::details),
      field("status", &TestingStatus::status),
      field("updatedAt", &TestingStatus::updated_at),
  };
};

template <>
struct RecordInfo<DataMigrationStatus> {
  static constexpr std::string_view name = "DataMigrationStatus";
  static constexpr auto fields = std::tuple{
      field("details", &DataMigrationStatus::details),
      field("status", &DataMigrationStatus::status),
      field("updatedAt", &DataMigrationStatus::updated_at),
  };
};

template <>
struct RecordInfo<DataValidationStatus> {
  static constexpr std::string_view name = "DataValidationStatus";
  static constexpr auto fields = std::tuple{
      field("details", &DataValidationStatus::details),
      field("status", &DataValidationStatus::status),
      field("updatedAt", &DataValidationStatus::updated_at),
  };
};

template <>
struct RecordInfo<DeploymentStatus> {
  static constexpr std::string_view name = "DeploymentStatus";
  static constexpr auto fields = std::tuple{
      field("deployedTo", &DeploymentStatus::deployed_to),
      field("details", &DeploymentStatus::details),
      field("status", &DeploymentStatus::status),
      field("updatedAt", &DeploymentStatus::updated_at),
  };
};

template <>
struct RecordInfo<CloudStatus> {
  static constexpr std::string_view name = "CloudStatus";
  static constexpr auto fields = std::tuple{
      field("dataMigration", &CloudStatus::data_migration),
      field("dataValidation", &CloudStatus::data_validation),
      field("deployment", &CloudStatus::deployment),
      field("testing", &CloudStatus::testing),
  };
  // The same for CloudStatus. These two are the only tables here that declare `extra`, so every
  // other record here has kPositional true.
  static constexpr auto extra = &CloudStatus::extra;
};

template <>
struct RecordInfo<Dependency> {
  static constexpr std::string_view name = "Dependency";
  static constexpr auto fields = std::tuple{
      field("id", &Dependency::id),
      field("isMissing", &Dependency::is_missing),
      field("relationTypes", &Dependency::relation_types),
  };
};

template <>
struct RecordInfo<Dependencies> {
  static constexpr std::string_view name = "Dependencies";
  static constexpr auto fields = std::tuple{
      field("dependsOn", &Dependencies::depends_on),
      field("hasTransitiveMissingDependencies",
            &Dependencies::has_transitive_missing_dependencies),
      field("requiredBy", &Dependencies::required_by),
  };
};

template <>
struct RecordInfo<Planning> {
  static constexpr std::string_view name = "Planning";
  static constexpr auto fields = std::tuple{
      field("generatedBy", &Planning::generated_by),
      field("topologicalRank", &Planning::topological_rank),
      field("wave", &Planning::wave),
  };
};

template <>
struct RecordInfo<Issue> {
  static constexpr std::string_view name = "Issue";
  static constexpr auto fields = std::tuple{
      field("code", &Issue::code),
      field("count", &Issue::count),
      field("severity", &Issue::severity),
  };
};

template <>
struct RecordInfo<PartTarget> {
  static constexpr std::string_view name = "PartTarget";
  static constexpr auto fields = std::tuple{
      field("format", &PartTarget::format),
      field("modelName", &PartTarget::model_name),
      field("objectType", &PartTarget::object_type),
      field("path", &PartTarget::path),
  };
};

template <>
struct RecordInfo<Part> {
  static constexpr std::string_view name = "Part";
  static constexpr auto fields = std::tuple{
      field("cloudStatus", &Part::cloud_status),
      field("dependencies", &Part::dependencies),
      field("id", &Part::id),
      field("issues", &Part::issues),
      field("name", &Part::name),
      field("partType", &Part::part_type),
      field("target", &Part::target),
  };
};

template <>
struct RecordInfo<ColumnDef> {
  static constexpr std::string_view name = "ColumnDef";
  // "isCaseSpecific" precedes "isPrimaryKey", and "targetName" precedes "targetType", because the
  // upper-case letters C (0x43) and N (0x4E) sort before P (0x50) and T (0x54).
  static constexpr auto fields = std::tuple{
      field("isCaseSpecific", &ColumnDef::is_case_specific),
      field("isPrimaryKey", &ColumnDef::is_primary_key),
      field("name", &ColumnDef::name),
      field("nullable", &ColumnDef::nullable),
      field("targetName", &ColumnDef::target_name),
      field("targetType", &ColumnDef::target_type),
      field("type", &ColumnDef::type),
  };
};

template <>
struct RecordInfo<ParameterDef> {
  static constexpr std::string_view name = "ParameterDef";
  static constexpr auto fields = std::tuple{
      field("defaultValue", &ParameterDef::default_value),
      field("direction", &ParameterDef::direction),
      field("isCursor", &ParameterDef::is_cursor),
      field("name", &ParameterDef::name),
      field("required", &ParameterDef::required),
      field("targetName", &ParameterDef::target_name),
      field("targetType", &ParameterDef::target_type),
      field("type", &ParameterDef::type),
  };
};

template <>
struct RecordInfo<ReturnDef> {
  static constexpr std::string_view name = "ReturnDef";
  static constexpr auto fields = std::tuple{
      field("name", &ReturnDef::name),
      field("targetName", &ReturnDef::target_name),
      field("targetType", &ReturnDef::target_type),
      field("type", &ReturnDef::type),
  };
};

template <>
struct RecordInfo<Parameters> {
  static constexpr std::string_view name = "Parameters";
  static constexpr auto fields = std::tuple{
      field("arguments", &Parameters::arguments),
      field("returns", &Parameters::returns),
  };
};

template <>
struct RecordInfo<Signature> {
  static constexpr std::string_view name = "Signature";
  static constexpr auto fields = std::tuple{
      field("columns", &Signature::columns),
      field("parameters", &Signature::parameters),
  };
};

template <>
struct RecordInfo<ScriptBinding> {
  static constexpr std::string_view name = "ScriptBinding";
  static constexpr auto fields = std::tuple{
      field("kind", &ScriptBinding::kind),
      field("name", &ScriptBinding::name),
  };
};

template <>
struct RecordInfo<ScriptIoFormatOptions> {
  static constexpr std::string_view name = "ScriptIoFormatOptions";
  static constexpr auto fields = std::tuple{
      field("encoding", &ScriptIoFormatOptions::encoding),
      field("escape", &ScriptIoFormatOptions::escape),
      field("headerRow", &ScriptIoFormatOptions::header_row),
      field("projection", &ScriptIoFormatOptions::projection),
      field("quote", &ScriptIoFormatOptions::quote),
      field("recordDelimiter", &ScriptIoFormatOptions::record_delimiter),
      field("separator", &ScriptIoFormatOptions::separator),
      field("specVersion", &ScriptIoFormatOptions::spec_version),
  };
};

template <>
struct RecordInfo<ScriptIoPath> {
  static constexpr std::string_view name = "ScriptIoPath";
  static constexpr auto fields = std::tuple{
      field("kind", &ScriptIoPath::kind),
      field("name", &ScriptIoPath::name),
      field("source", &ScriptIoPath::source),
      field("target", &ScriptIoPath::target),
  };
};

template <>
struct RecordInfo<ScriptIoEntry> {
  static constexpr std::string_view name = "ScriptIoEntry";
  // "format" comes before "formatNative" because a prefix sorts first. "formatNative" then comes
  // before "formatOptions" because 'N' sorts before 'O'.
  static constexpr auto fields = std::tuple{
      field("direction", &ScriptIoEntry::direction),
      field("format", &ScriptIoEntry::format),
      field("formatNative", &ScriptIoEntry::format_native),
      field("formatOptions", &ScriptIoEntry::format_options),
      field("guard", &ScriptIoEntry::guard),
      field("ordinal", &ScriptIoEntry::ordinal),
      field("path", &ScriptIoEntry::path),
      field("reachability", &ScriptIoEntry::reachability),
  };
};

template <>
struct RecordInfo<ScriptMetadata> {
  static constexpr std::string_view name = "ScriptMetadata";
  // The JSON name is exactly "IO", in upper case, unlike the camelCase names elsewhere.
  static constexpr auto fields = std::tuple{field("IO", &ScriptMetadata::io)};
};

template <>
struct RecordInfo<CodeUnit> {
  static constexpr std::string_view name = "CodeUnit";
  // The largest table, with 19 entries. "inScope" comes before "isMissing" because 'n' (0x6E)
  // sorts before 's' (0x73), and "isMissing" comes before "issues" because 'M' (0x4D) sorts before
  // 's'.
  static constexpr auto fields = std::tuple{
      field("cloudStatus", &CodeUnit::cloud_status),
      field("codeStatus", &CodeUnit::code_status),
      field("dependencies", &CodeUnit::dependencies),
      field("extensions", &CodeUnit::extensions),
      field("files", &CodeUnit::files),
      field("id", &CodeUnit::id),
      field("inScope", &CodeUnit::in_scope),
      field("isMissing", &CodeUnit::is_missing),
      field("issues", &CodeUnit::issues),
      field("kind", &CodeUnit::kind),
      field("parts", &CodeUnit::parts),
      field("planning", &CodeUnit::planning),
      field("schemaVersion", &CodeUnit::schema_version),
      field("scriptBindings", &CodeUnit::script_bindings),
      field("scriptMetadata", &CodeUnit::script_metadata),
      field("signature", &CodeUnit::signature),
      field("source", &CodeUnit::source),
      field("target", &CodeUnit::target),
      field("updatedAt", &CodeUnit::updated_at),
  };
};

}  // namespace vemo
