#pragma once

// The code-unit document and its nested records: plain values (copied, compared and rebuilt
// whole). Optional fields are std::optional and never hold null; defaulted fields always hold a
// value, their default when nothing was given; free-form objects are generic JSON objects.
// Members are declared in the order of their JSON names (ascending bytes), the order in which
// they are written and the order of the positional form. Their descriptions, which drive the
// JSON and Python codecs, are in record_fields.h.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error/error.h"
#include "core/types/checksum_text.h"
#include "core/types/enums.h"
#include "core/types/timestamp.h"

namespace vemo {

// A free-form object: keys kept in ascending byte order.
using JsonObject = nlohmann::json::object_t;

// A reading error carries only its message (line 0); the registry reports it as JsonError.
template <typename T>
using ReadResult = std::expected<T, JsonError>;

// The conversions of a record with an entry point and a positional form:
// - to_json_value: the record as a JSON object; it cannot fail.
// - from_json_value: an object is read by key, an array by position, anything else refused.
// - from_json_object / from_json_array: the two forms directly.
// Every reader takes its input over: texts, lists and maps move into the record.
#define VEMO_JSON_RECORD(Type)                                                   \
  nlohmann::json to_json_value() const;                                          \
  [[nodiscard]] static ReadResult<Type> from_json_value(nlohmann::json value);   \
  [[nodiscard]] static ReadResult<Type> from_json_object(JsonObject members);    \
  [[nodiscard]] static ReadResult<Type> from_json_array(nlohmann::json::array_t elements); \
  bool operator==(const Type&) const = default

// CodeStatus and CloudStatus are read from objects only.
#define VEMO_JSON_OBJECT_RECORD(Type)                                         \
  nlohmann::json to_json_value() const;                                       \
  [[nodiscard]] static ReadResult<Type> from_json_object(JsonObject members); \
  bool operator==(const Type&) const = default

struct SourceMetadata {
  std::optional<std::string> canonical_name{};
  std::optional<std::string> database{};
  std::optional<SourceFormat> format{};
  std::optional<std::string> name{};
  std::optional<ObjectType> object_type{};
  std::optional<std::string> package{};
  std::optional<SourcePlatform> platform{};
  std::optional<std::string> schema{};
  VEMO_JSON_RECORD(SourceMetadata);
};

struct TargetMetadata {
  std::optional<std::string> canonical_name{};
  std::optional<std::string> database{};
  std::optional<TargetFormat> format{};
  std::optional<std::string> name{};
  std::optional<ObjectType> object_type{};
  std::optional<std::string> schema{};
  VEMO_JSON_RECORD(TargetMetadata);
};

struct FileEntry {
  std::optional<FileEntryChecksum> checksum{};
  std::optional<std::string> path{};
  VEMO_JSON_RECORD(FileEntry);
};

struct ArtifactsEntry {
  std::optional<std::string> path{};
  VEMO_JSON_RECORD(ArtifactsEntry);
};

struct Files {
  std::optional<ArtifactsEntry> artifacts{};
  std::optional<FileEntry> converted{};
  std::optional<FileEntry> snapshot{};
  std::optional<FileEntry> source{};
  VEMO_JSON_RECORD(Files);
};

struct AiVerificationStatus {
  std::optional<AiVerificationStatusConvertedChecksum> converted_checksum{};
  std::optional<OperationStatus> status{};
  VEMO_JSON_RECORD(AiVerificationStatus);
};

struct AssessmentStatus {
  std::optional<bool> contains_commit{};
  std::optional<OperationStatus> status{};
  VEMO_JSON_RECORD(AssessmentStatus);
};

struct ConversionStatus {
  std::optional<std::string> converter_version{};
  std::optional<OperationStatus> status{};
  std::optional<Timestamp> updated_at{};
  VEMO_JSON_RECORD(ConversionStatus);
};

struct RegistrationStatus {
  std::optional<std::string> extractor_version{};
  std::optional<std::string> source_id{};
  std::optional<OperationStatus> status{};
  std::optional<Timestamp> updated_at{};
  VEMO_JSON_RECORD(RegistrationStatus);
};

struct ResyncStatus {
  std::optional<OperationStatus> status{};
  std::optional<Timestamp> updated_at{};
  VEMO_JSON_RECORD(ResyncStatus);
};

struct StabilizationStatus {
  std::optional<StabilizationStatusConvertedChecksum> converted_checksum{};
  std::optional<OperationStatus> status{};
  std::optional<Timestamp> updated_at{};
  VEMO_JSON_RECORD(StabilizationStatus);
};

struct CodeStatus {
  std::optional<AiVerificationStatus> ai_verification{};
  std::optional<AssessmentStatus> assessment{};
  std::optional<ConversionStatus> conversion{};
  std::optional<RegistrationStatus> registration{};
  std::optional<ResyncStatus> resync{};
  std::optional<StabilizationStatus> stabilization{};
  // Every member of the JSON object that names none of the fields above, kept as given.
  JsonObject extra{};
  VEMO_JSON_OBJECT_RECORD(CodeStatus);
};

struct TestingStatus {
  JsonObject details{};
  std::optional<OperationStatus> status{};
  std::optional<Timestamp> updated_at{};
  VEMO_JSON_RECORD(TestingStatus);
};

struct DataMigrationStatus {
  JsonObject details{};
  std::optional<OperationStatus> status{};
  std::optional<Timestamp> updated_at{};
  VEMO_JSON_RECORD(DataMigrationStatus);
};

struct DataValidationStatus {
  JsonObject details{};
  std::optional<OperationStatus> status{};
  std::optional<Timestamp> updated_at{};
  VEMO_JSON_RECORD(DataValidationStatus);
};

struct DeploymentStatus {
  std::optional<std::string> deployed_to{};
  JsonObject details{};
  std::optional<OperationStatus> status{};
  std::optional<Timestamp> updated_at{};
  VEMO_JSON_RECORD(DeploymentStatus);
};

struct CloudStatus {
  std::optional<DataMigrationStatus> data_migration{};
  std::optional<DataValidationStatus> data_validation{};
  std::optional<DeploymentStatus> deployment{};
  std::optional<TestingStatus> testing{};
  // Every member of the JSON object that names none of the fields above, kept as given.
  JsonObject extra{};
  VEMO_JSON_OBJECT_RECORD(CloudStatus);
};

struct Dependency {
  std::optional<std::string> id{};
  std::optional<bool> is_missing{};
  std::vector<std::string> relation_types{};
  VEMO_JSON_RECORD(Dependency);
};

struct Dependencies {
  std::vector<Dependency> depends_on{};
  bool has_transitive_missing_dependencies = false;
  std::vector<std::string> required_by{};
  VEMO_JSON_RECORD(Dependencies);
};

struct Planning {
  std::optional<std::string> generated_by{};
  std::optional<std::int64_t> topological_rank{};  // -1: in or behind a dependency cycle
  std::optional<std::int64_t> wave{};
  VEMO_JSON_RECORD(Planning);
};

struct Issue {
  std::optional<std::string> code{};
  std::optional<std::int64_t> count{};
  std::optional<IssueSeverity> severity{};
  VEMO_JSON_RECORD(Issue);
};

struct PartTarget {
  std::optional<TargetFormat> format{};
  std::optional<std::string> model_name{};
  std::optional<std::string> object_type{};  // free text, not an ObjectType
  std::optional<std::string> path{};
  VEMO_JSON_RECORD(PartTarget);
};

struct Part {
  std::optional<CloudStatus> cloud_status{};
  std::optional<Dependencies> dependencies{};
  std::optional<std::string> id{};
  std::vector<Issue> issues{};
  std::optional<std::string> name{};
  std::optional<std::string> part_type{};
  std::optional<PartTarget> target{};
  VEMO_JSON_RECORD(Part);
};

struct ColumnDef {
  std::optional<bool> is_case_specific{};
  std::optional<bool> is_primary_key{};
  std::optional<std::string> name{};
  bool nullable = true;
  std::optional<std::string> target_name{};
  std::optional<std::string> target_type{};
  std::optional<std::string> type{};
  VEMO_JSON_RECORD(ColumnDef);
};

struct ParameterDef {
  std::optional<std::string> default_value{};
  std::optional<ParameterDefDirection> direction{};
  std::optional<bool> is_cursor{};
  std::optional<std::string> name{};
  bool required = false;
  std::optional<std::string> target_name{};
  std::optional<std::string> target_type{};
  std::optional<std::string> type{};
  VEMO_JSON_RECORD(ParameterDef);
};

struct ReturnDef {
  std::optional<std::string> name{};
  std::optional<std::string> target_name{};
  std::optional<std::string> target_type{};
  std::optional<std::string> type{};
  VEMO_JSON_RECORD(ReturnDef);
};

struct Parameters {
  std::vector<ParameterDef> arguments{};
  std::vector<ReturnDef> returns{};
  VEMO_JSON_RECORD(Parameters);
};

struct Signature {
  std::vector<ColumnDef> columns{};
  std::optional<Parameters> parameters{};
  VEMO_JSON_RECORD(Signature);
};

struct ScriptBinding {
  ScriptBindingKind kind = ScriptBindingKind::kString;
  std::optional<std::string> name{};
  VEMO_JSON_RECORD(ScriptBinding);
};

struct ScriptIoFormatOptions {
  std::optional<std::string> encoding{};
  std::optional<std::string> escape{};
  std::optional<bool> header_row{};
  std::optional<ScriptIoProjection> projection{};
  std::optional<std::string> quote{};
  std::optional<std::string> record_delimiter{};
  std::optional<std::string> separator{};
  std::optional<std::string> spec_version{};
  VEMO_JSON_RECORD(ScriptIoFormatOptions);
};

struct ScriptIoPath {
  std::optional<ScriptIoPathKind> kind{};
  std::optional<std::string> name{};
  std::optional<std::string> source{};
  std::optional<std::string> target{};
  VEMO_JSON_RECORD(ScriptIoPath);
};

struct ScriptIoEntry {
  std::optional<ScriptIoDirection> direction{};
  std::optional<ScriptIoFormat> format{};
  std::optional<std::string> format_native{};
  std::optional<ScriptIoFormatOptions> format_options{};
  std::optional<std::string> guard{};
  std::optional<std::int64_t> ordinal{};
  std::optional<ScriptIoPath> path{};
  std::optional<ScriptIoReachability> reachability{};
  VEMO_JSON_RECORD(ScriptIoEntry);
};

struct ScriptMetadata {
  std::vector<ScriptIoEntry> io{};  // JSON key "IO"
  VEMO_JSON_RECORD(ScriptMetadata);
};

struct CodeUnit {
  std::optional<CloudStatus> cloud_status{};
  std::optional<CodeStatus> code_status{};
  std::optional<Dependencies> dependencies{};
  JsonObject extensions{};
  std::optional<Files> files{};
  std::optional<std::string> id{};
  bool in_scope = true;
  bool is_missing = false;
  std::optional<std::vector<Issue>> issues{};  // absent and empty differ
  std::optional<Kind> kind{};
  std::optional<std::vector<Part>> parts{};
  std::optional<Planning> planning{};
  std::int64_t schema_version = 1;
  std::optional<std::vector<ScriptBinding>> script_bindings{};
  std::optional<ScriptMetadata> script_metadata{};
  std::optional<Signature> signature{};
  std::optional<SourceMetadata> source{};
  std::optional<TargetMetadata> target{};
  std::optional<Timestamp> updated_at{};
  VEMO_JSON_RECORD(CodeUnit);

  // A deep copy of the whole unit.
  CodeUnit clone() const { return *this; }
};

#undef VEMO_JSON_RECORD
#undef VEMO_JSON_OBJECT_RECORD

// Parses JSON text (json_text::parse, with its nesting limit) and reads the value as a
// CodeUnit. Parse errors keep their line and column; reading errors have none.
[[nodiscard]] ReadResult<CodeUnit> code_unit_from_json_text(std::string_view text);

// Whether the JSON text of the document's value would parse back (json_text::check_printable),
// checked where its texts and free-form values stand, without building the value: JsonError
// when a text or key is not valid UTF-8, or when free-form values nest so deep that the
// document passes the parser's nesting limit. Safe for values of any depth.
[[nodiscard]] std::expected<void, JsonError> check_printable(const CodeUnit& document);

}  // namespace vemo
