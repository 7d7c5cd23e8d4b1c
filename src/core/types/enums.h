#pragma once

// The closed enumerations of a code-unit document. Each is described once by an EnumInfo
// specialisation: its name and the JSON text of every value, in declaration order (a value's
// underlying number is its index). Reading, writing and the error texts are generic over that
// description.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vemo {

enum class Kind : std::uint8_t { kDatabaseObject, kScript, kEtl, kParameterizedReference };

enum class ObjectType : std::uint8_t {
  kDatabase, kSchema, kTable, kExternalTable, kView, kMaterializedView, kDynamicView,
  kFunction, kProcedure, kMacro, kStage, kUdfHelper, kSequence, kTableType, kTemporalTable,
  kTrigger, kIndex, kJoinIndex, kSynonym, kType, kTypeBody, kPackage, kPackageBody, kDbLink,
  kJob, kConstraint, kRole, kGrant, kPipe, kStream, kTask, kFileFormat, kPolicy, kTag, kAlert,
  kIntegration, kOther,
};

enum class OperationStatus : std::uint8_t { kPending, kInProgress, kCompleted, kFailed, kExcluded };

enum class IssueSeverity : std::uint8_t { kLow, kMedium, kHigh, kCritical };

enum class SourcePlatform : std::uint8_t {
  kAnsi, kAzureSynapse, kBigQuery, kDatabricksSql, kDb2, kGreenplum, kHive, kInformatica,
  kNetezza, kOracle, kPostgres, kRedshift, kQuillmore, kSpark, kSqlServer, kSsis, kSybaseIq,
  kTeradata, kVertica,
};

enum class SourceFormat : std::uint8_t {
  kBteq, kDtsx, kFload, kHql, kMload, kPlsql, kSql, kSqlPlus, kTpump, kTpt, kTSql, kXml,
};

enum class TargetFormat : std::uint8_t {
  kDbt, kJava, kJavascriptInQuillmoreSql, kPython, kScala, kQuillmoreSql, kQuillmoreScripting,
};

enum class ScriptBindingKind : std::uint8_t { kString, kFile, kDatabase, kSchema, kTable };

enum class ParameterDefDirection : std::uint8_t { kIn, kOut, kInout };

enum class ScriptIoDirection : std::uint8_t { kRead, kWrite };

enum class ScriptIoFormat : std::uint8_t { kText, kBinary, kDelimited, kStructured, kOpaque };

enum class ScriptIoPathKind : std::uint8_t { kBinding, kLiteral };

enum class ScriptIoProjection : std::uint8_t { kColumnar, kConcatenated };

enum class ScriptIoReachability : std::uint8_t { kAlways, kConditional };

// Specialised once per enumeration below: `name` and `texts` (JSON texts in value order).
template <typename E>
struct EnumInfo;

template <typename E>
concept DocumentEnum = requires { EnumInfo<E>::texts; };

template <>
struct EnumInfo<Kind> {
  static constexpr std::string_view name = "Kind";
  static constexpr std::array<std::string_view, 4> texts = {"databaseObject", "script", "etl",
                                                            "parameterizedReference"};
};

template <>
struct EnumInfo<ObjectType> {
  static constexpr std::string_view name = "ObjectType";
  static constexpr std::array<std::string_view, 37> texts = {
      "database", "schema", "table", "externalTable", "view", "materializedView",
      "dynamicView", "function", "procedure", "macro", "stage", "udfHelper", "sequence",
      "tableType", "temporalTable", "trigger", "index", "joinIndex", "synonym", "type",
      "typeBody", "package", "packageBody", "dbLink", "job", "constraint", "role", "grant",
      "pipe", "stream", "task", "fileFormat", "policy", "tag", "alert", "integration", "other"};
};

template <>
struct EnumInfo<OperationStatus> {
  static constexpr std::string_view name = "OperationStatus";
  static constexpr std::array<std::string_view, 5> texts = {"pending", "inProgress", "completed",
                                                            "failed", "excluded"};
};

template <>
struct EnumInfo<IssueSeverity> {
  static constexpr std::string_view name = "IssueSeverity";
  static constexpr std::array<std::string_view, 4> texts = {"low", "medium", "high", "critical"};
};

template <>
struct EnumInfo<SourcePlatform> {
  static constexpr std::string_view name = "SourcePlatform";
  static constexpr std::array<std::string_view, 19> texts = {
      "ansi", "azureSynapse", "bigQuery", "databricksSql", "db2", "greenplum", "hive",
      "informatica", "netezza", "oracle", "postgres", "redshift", "quillmore", "spark",
      "sqlServer", "ssis", "sybaseIq", "teradata", "vertica"};
};

template <>
struct EnumInfo<SourceFormat> {
  static constexpr std::string_view name = "SourceFormat";
  static constexpr std::array<std::string_view, 12> texts = {
      "bteq", "dtsx", "fload", "hql", "mload", "plsql", "sql", "sqlPlus", "tpump", "tpt",
      "tSql", "xml"};
};

template <>
struct EnumInfo<TargetFormat> {
  static constexpr std::string_view name = "TargetFormat";
  static constexpr std::array<std::string_view, 7> texts = {
      "dbt", "java", "javascriptInQuillmoreSQL", "python", "scala", "quillmoreSQL",
      "quillmoreScripting"};
};

template <>
struct EnumInfo<ScriptBindingKind> {
  static constexpr std::string_view name = "ScriptBindingKind";
  static constexpr std::array<std::string_view, 5> texts = {"string", "file", "database",
                                                            "schema", "table"};
};

template <>
struct EnumInfo<ParameterDefDirection> {
  static constexpr std::string_view name = "ParameterDefDirection";
  static constexpr std::array<std::string_view, 3> texts = {"in", "out", "inout"};
};

template <>
struct EnumInfo<ScriptIoDirection> {
  static constexpr std::string_view name = "ScriptIoDirection";
  static constexpr std::array<std::string_view, 2> texts = {"read", "write"};
};

template <>
struct EnumInfo<ScriptIoFormat> {
  static constexpr std::string_view name = "ScriptIoFormat";
  static constexpr std::array<std::string_view, 5> texts = {"text", "binary", "delimited",
                                                            "structured", "opaque"};
};

template <>
struct EnumInfo<ScriptIoPathKind> {
  static constexpr std::string_view name = "ScriptIoPathKind";
  static constexpr std::array<std::string_view, 2> texts = {"binding", "literal"};
};

template <>
struct EnumInfo<ScriptIoProjection> {
  static constexpr std::string_view name = "ScriptIoProjection";
  static constexpr std::array<std::string_view, 2> texts = {"columnar", "concatenated"};
};

template <>
struct EnumInfo<ScriptIoReachability> {
  static constexpr std::string_view name = "ScriptIoReachability";
  static constexpr std::array<std::string_view, 2> texts = {"always", "conditional"};
};

// The JSON text of a value.
template <DocumentEnum E>
constexpr std::string_view enum_text(E value) {
  return EnumInfo<E>::texts[static_cast<std::size_t>(value)];
}

// The value whose JSON text is exactly `text` (byte for byte, no trimming or case folding).
template <DocumentEnum E>
constexpr std::optional<E> enum_from_text(std::string_view text) {
  const auto& texts = EnumInfo<E>::texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

namespace enums {

// What an unknown text is told it should have been: "`a` or `b`" for two values, otherwise
// "one of `a`, `b`, `c`".
std::string expectation(const std::string_view* texts, std::size_t count);

}  // namespace enums

// The expectation text of E, built once.
template <DocumentEnum E>
const std::string& enum_expectation() {
  static const std::string text =
      enums::expectation(EnumInfo<E>::texts.data(), EnumInfo<E>::texts.size());
  return text;
}

// The value's name as messages about a unit's kind show it: "DatabaseObject", "Etl".
std::string_view kind_name(Kind kind);
// "Some(Etl)" for a present kind, "None" for an absent one.
std::string describe_optional_kind(const std::optional<Kind>& kind);

}  // namespace vemo
