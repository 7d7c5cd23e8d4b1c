/*
 * Builds and renders the library's errors. Each factory packs an ErrorKind, a payload variant and
 * the caller's source location into an Error. A kind table supplies each kind's name and numeric
 * code and, for single-text payloads, the details key and the message template. message(),
 * details() and os_error() dispatch on the payload's alternative and consult the kind only where
 * two kinds share one. An error that wraps another holds it through a shared pointer;
 * trace_entries() walks that chain and to_error_info() bundles code, message, details and trace.
 */
#include "core/error/error.h"

#include <array>

#include <fmt/format.h>

#include "logger/logger_error.h"

namespace vemo {
namespace {

// What each kind is, in code order. `detail_key` names the details member of the kinds whose
// payload is one text; `message` is the template of the kinds whose message takes that text.
struct KindInfo {
  // The text that name_of and error_code_table return.
  std::string_view name;
  // The number that code(), code_of and to_error_info report.
  std::int32_t code;
  // The member name under which details() stores a Text payload; it is empty for kinds whose
  // payload is not a Text.
  std::string_view detail_key;
  // A template with one placeholder, filled at run time by message() for Text payloads. It is
  // empty where message() formats the payload itself.
  std::string_view message;
};

// info_of indexes this table by the enum's value, so the entries must follow ErrorKind's
// declaration order. Every kind built from a Text payload needs both a key and a template here.
constexpr std::array<KindInfo, kErrorKindCount> kKinds{{
    {"RegistryNotFound", 1001, "path", "Registry not found at path: {}"},
    {"RegistryAlreadyExists", 1002, "path", "Registry already exists at path: {}"},
    {"CodeUnitNotFound", 1003, "id", "Code unit not found: {}"},
    {"CodeUnitAlreadyExists", 1004, "id", "Code unit already exists: {}"},
    {"InvalidStateTransition", 1005, "", ""},
    {"LockError", 1006, "message", "Lock acquisition failed: {}"},
    {"ValidationError", 1007, "message", "Validation error: {}"},
    {"IoError", 1008, "", ""},
    {"JsonError", 1009, "", ""},
    {"InvalidPath", 1010, "path", "Invalid path: {}"},
    {"FilterError", 1011, "message", "Filter error: {}"},
    {"InvalidChecksumMode", 1013, "input",
     "Invalid checksum mode '{}': expected one of none, source, converted, snapshot, all"},
    {"CycleDetected", 1014, "message", "Dependency cycle detected: {}"},
    {"WriteSucceededRefreshFailed", 1015, "", ""},
    {"ScopedRefreshRequiresFullRefresh", 1016, "message",
     "Scoped refresh requires a full refresh first: {}"},
    {"ScopedRefreshUnresolvedDependency", 1017, "id",
     "Scoped refresh encountered unresolved dependency ID: {}"},
    {"HookReentrant", 1018, "", ""},
    {"DuplicateBatchId", 1019, "", ""},
    {"SchemaVersionNewerThanSupported", 1020, "", ""},
    {"SchemaMigrationError", 1021, "", ""},
    {"RegistrySchemaMigrationRequired", 1022, "", ""},
    {"FileIoError", 1023, "", ""},
}};

const KindInfo& info_of(ErrorKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// Overload set for std::visit.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

std::string JsonError::to_string() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

ErrorLocation ErrorLocation::from(const std::source_location& where) {
  std::string_view file = where.file_name();
#ifdef VEMO_SOURCE_ROOT
  // When the build defines a source root, a file path under it is reported relative to that root;
  // any other path stays as given.
  constexpr std::string_view kRoot = VEMO_SOURCE_ROOT;
  if (file.starts_with(kRoot)) file.remove_prefix(kRoot.size());
#endif
  // std::source_location reports 0 for an unknown column; it is shown as 1 instead.
  return {file, where.line(), where.column() == 0 ? 1 : where.column()};
}

// The "file:line:column" form that to_error_info puts in each trace step.
std::string ErrorLocation::to_string() const { return fmt::format("{}:{}:{}", file, line, column); }

// The location is resolved once, here, from the call site that the factory received.
Error::Error(ErrorKind kind, Payload payload, const Where& where)
    : kind_(kind), payload_(std::move(payload)), location_(ErrorLocation::from(where)) {}

// Each single-text factory wraps its argument in Text, which message() and details() pair with the
// kind's template and key.
Error Error::registry_not_found(std::string path, Where where) {
  return {ErrorKind::RegistryNotFound, Text{std::move(path)}, where};
}
Error Error::registry_already_exists(std::string path, Where where) {
  return {ErrorKind::RegistryAlreadyExists, Text{std::move(path)}, where};
}
Error Error::code_unit_not_found(std::string id, Where where) {
  return {ErrorKind::CodeUnitNotFound, Text{std::move(id)}, where};
}
Error Error::code_unit_already_exists(std::string id, Where where) {
  return {ErrorKind::CodeUnitAlreadyExists, Text{std::move(id)}, where};
}
// Both state names are kept apart so that details() can report them as "from" and "to".
Error Error::invalid_state_transition(std::string from, std::string to, Where where) {
  return {ErrorKind::InvalidStateTransition, Transition{std::move(from), std::move(to)}, where};
}
Error Error::lock_error(std::string message, Where where) {
  return {ErrorKind::LockError, Text{std::move(message)}, where};
}
Error Error::validation(std::string message, Where where) {
  return {ErrorKind::ValidationError, Text{std::move(message)}, where};
}
// An OsError payload is what os_error() returns directly.
Error Error::io(OsError source, Where where) {
  return {ErrorKind::IoError, std::move(source), where};
}
Error Error::json(JsonError source, Where where) {
  return {ErrorKind::JsonError, std::move(source), where};
}
Error Error::invalid_path(std::string path, Where where) {
  return {ErrorKind::InvalidPath, Text{std::move(path)}, where};
}
Error Error::filter(std::string message, Where where) {
  return {ErrorKind::FilterError, Text{std::move(message)}, where};
}
Error Error::invalid_checksum_mode(std::string input, Where where) {
  return {ErrorKind::InvalidChecksumMode, Text{std::move(input)}, where};
}
Error Error::cycle_detected(std::string message, Where where) {
  return {ErrorKind::CycleDetected, Text{std::move(message)}, where};
}
// The wrapped error is held through a shared const pointer, so copies of this Error share one
// inner chain for inner() and trace_entries().
Error Error::write_succeeded_refresh_failed(Error inner, Where where) {
  return {ErrorKind::WriteSucceededRefreshFailed,
          std::make_shared<const Error>(std::move(inner)), where};
}
Error Error::scoped_refresh_requires_full_refresh(std::string message, Where where) {
  return {ErrorKind::ScopedRefreshRequiresFullRefresh, Text{std::move(message)}, where};
}
Error Error::scoped_refresh_unresolved_dependency(std::string id, Where where) {
  return {ErrorKind::ScopedRefreshUnresolvedDependency, Text{std::move(id)}, where};
}
// The only kind with an empty payload: its message is fixed and it has no details.
Error Error::hook_reentrant(Where where) {
  return {ErrorKind::HookReentrant, std::monostate{}, where};
}
// The indices and batch size are stored as given, and message() and details() print them
// unchanged.
Error Error::duplicate_batch_id(std::string id, std::uint64_t first_index,
                                std::uint64_t duplicate_index, std::uint64_t batch_size,
                                Where where) {
  return {ErrorKind::DuplicateBatchId,
          DuplicateId{std::move(id), first_index, duplicate_index, batch_size}, where};
}
// This kind and RegistrySchemaMigrationRequired share the Versions payload, so message() and
// details() tell them apart by kind_.
Error Error::schema_version_newer_than_supported(std::int64_t document_version,
                                                 std::int64_t supported_version, Where where) {
  return {ErrorKind::SchemaVersionNewerThanSupported,
          Versions{document_version, supported_version}, where};
}
// An absent context appears as JSON null under "context" in details().
Error Error::schema_migration(std::string message, std::optional<nlohmann::json> context,
                              Where where) {
  return {ErrorKind::SchemaMigrationError, Migration{std::move(message), std::move(context)},
          where};
}
Error Error::registry_schema_migration_required(std::int64_t document_version,
                                                std::int64_t target_version, Where where) {
  return {ErrorKind::RegistrySchemaMigrationRequired, Versions{document_version, target_version},
          where};
}
// op becomes the verb of the message: op "read" on path "a.sql" gives "Failed to read 'a.sql': "
// followed by the OS error.
Error Error::file_io(std::string op, std::string path, OsError source, Where where) {
  return {ErrorKind::FileIoError, FileIo{std::move(op), std::move(path), std::move(source)},
          where};
}

// InvalidLevel becomes ValidationError and File becomes FileIoError. Each factory's default Where
// is taken inside its lambda, so the recorded location is this function, not the logger.
Error Error::from_logger_error(logger::LoggerError error) {
  return std::visit(
      Overloaded{
          [](logger::LoggerError::InvalidLevel& e) { return validation(std::move(e.message)); },
          [](logger::LoggerError::File& e) {
            return file_io(std::move(e.op), std::move(e.path), OsError(e.source));
          },
      },
      error.value);
}

std::int32_t Error::code() const { return info_of(kind_).code; }

std::string Error::message() const {
  const auto& info = info_of(kind_);
  // A Text payload fills the kind's template: CodeUnitNotFound with "u1" gives "Code unit not
  // found: u1". An Inner payload shows only the outer message; the wrapped error's message appears
  // only in trace_entries().
  return std::visit(
      Overloaded{
          [&](const Text& p) { return fmt::format(fmt::runtime(info.message), p.value); },
          [](const Transition& p) {
            return fmt::format("Invalid state transition from {} to {}", p.from, p.to);
          },
          [](const OsError& p) { return fmt::format("IO error: {}", p.to_string()); },
          [](const JsonError& p) { return fmt::format("JSON error: {}", p.to_string()); },
          [](const Inner&) { return std::string("Write succeeded but dependency refresh failed"); },
          [](const std::monostate&) {
            return std::string("Write methods cannot be called from inside a before_persist hook");
          },
          [](const DuplicateId& p) {
            return fmt::format(
                "Batch contains duplicate ID '{}' (first at index {}, duplicate at index {} of {})",
                p.id, p.first_index, p.duplicate_index, p.batch_size);
          },
          [&](const Versions& p) {
            // The Versions payload serves two kinds, so kind_ selects the wording and the meaning
            // of p.other.
            if (kind_ == ErrorKind::SchemaVersionNewerThanSupported) {
              return fmt::format(
                  "Schema version {} is newer than supported version {}. Upgrade the library to "
                  "read this document.",
                  p.document, p.other);
            }
            return fmt::format(
                "Document at schema version {} requires registry-aware migration to reach version "
                "{}. Run migrate_schema_all() first.",
                p.document, p.other);
          },
          [](const Migration& p) { return fmt::format("Schema migration failed: {}", p.message); },
          [](const FileIo& p) {
            return fmt::format("Failed to {} '{}': {}", p.op, p.path, p.source.to_string());
          },
      },
      payload_);
}

// Both IoError and FileIoError expose their OS error here, and is_file_not_found relies on this to
// recognise a missing file.
const OsError* Error::os_error() const {
  if (const auto* os = std::get_if<OsError>(&payload_)) return os;
  if (const auto* file = std::get_if<FileIo>(&payload_)) return &file->source;
  return nullptr;
}

// Non-null only for WriteSucceededRefreshFailed, the only kind built with an Inner payload.
const Error* Error::inner() const {
  const auto* inner = std::get_if<Inner>(&payload_);
  return inner ? inner->get() : nullptr;
}

// Non-null only for JsonError.
const JsonError* Error::json_error() const { return std::get_if<JsonError>(&payload_); }

std::optional<nlohmann::json> Error::details() const {
  using nlohmann::json;
  const auto& info = info_of(kind_);
  return std::visit(
      Overloaded{
          [&](const Text& p) -> std::optional<json> {
            // Text kinds yield one member named by the table: CodeUnitNotFound with "u1" gives
            // {"id":"u1"}.
            return json::object({{std::string(info.detail_key), p.value}});
          },
          [](const Transition& p) -> std::optional<json> {
            return json::object({{"from", p.from}, {"to", p.to}});
          },
          [](const DuplicateId& p) -> std::optional<json> {
            return json::object({{"batchSize", p.batch_size},
                                 {"duplicateIndex", p.duplicate_index},
                                 {"firstIndex", p.first_index},
                                 {"id", p.id}});
          },
          [&](const Versions& p) -> std::optional<json> {
            // The second member's name follows the kind, matching the wording message() picks.
            const char* other = kind_ == ErrorKind::SchemaVersionNewerThanSupported
                                    ? "supportedVersion"
                                    : "targetVersion";
            return json::object({{"documentVersion", p.document}, {other, p.other}});
          },
          [](const Migration& p) -> std::optional<json> {
            return json::object({{"context", p.context.value_or(json(nullptr))},
                                 {"message", p.message}});
          },
          [](const FileIo& p) -> std::optional<json> {
            // The OS error is left out; only op and path appear. The catch-all below gives no
            // details for OsError, JsonError, Inner and empty payloads.
            return json::object({{"op", p.op}, {"path", p.path}});
          },
          [](const auto&) -> std::optional<json> { return std::nullopt; },
      },
      payload_);
}

std::vector<TraceStep> Error::trace_entries() const {
  std::vector<TraceStep> steps;
  // Steps run outermost first: a refresh failure that wraps a lock error yields two steps, the
  // wrapper's and then the lock error's.
  for (const Error* e = this; e != nullptr; e = e->inner()) {
    steps.push_back({e->location_, e->message()});
  }
  return steps;
}

ErrorInfo Error::to_error_info() const {
  // Code and details come only from this error, while the trace covers the whole wrapped chain.
  ErrorInfo info{code(), message(), {}, details()};
  for (auto& step : trace_entries()) {
    info.trace.push_back({step.location.to_string(), std::move(step.message)});
  }
  return info;
}

namespace error {

// One pair per kind, in table order.
std::vector<std::pair<std::string, std::int32_t>> error_code_table() {
  std::vector<std::pair<std::string, std::int32_t>> table;
  table.reserve(kKinds.size());
  for (const auto& kind : kKinds) table.emplace_back(std::string(kind.name), kind.code);
  return table;
}

// Both lookups read the same table that message() and details() use.
std::int32_t code_of(ErrorKind kind) { return info_of(kind).code; }
std::string_view name_of(ErrorKind kind) { return info_of(kind).name; }

}  // namespace error
}  // namespace vemo
