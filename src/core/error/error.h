#pragma once

// The one error type of the core. Every fallible operation returns std::expected<T, Error>; the
// error travels back unchanged to the Python layer, which raises it as VemoError.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error/os_error.h"

namespace vemo {

namespace logger {
struct LoggerError;
}

// The 22 kinds, in code order.
enum class ErrorKind : std::uint8_t {
  RegistryNotFound,
  RegistryAlreadyExists,
  CodeUnitNotFound,
  CodeUnitAlreadyExists,
  InvalidStateTransition,
  LockError,
  ValidationError,
  IoError,
  JsonError,
  InvalidPath,
  FilterError,
  InvalidChecksumMode,
  CycleDetected,
  WriteSucceededRefreshFailed,
  ScopedRefreshRequiresFullRefresh,
  ScopedRefreshUnresolvedDependency,
  HookReentrant,
  DuplicateBatchId,
  SchemaVersionNewerThanSupported,
  SchemaMigrationError,
  RegistrySchemaMigrationRequired,
  FileIoError,
};

inline constexpr std::size_t kErrorKindCount = 22;

// An error of the JSON reader or writer: its message and, where known, the line (from 1; 0 when
// unknown) and column.
struct JsonError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  // "<message> at line L column C", or the bare message when the line is unknown.
  std::string to_string() const;
};

// Where in this system's source an error was raised: the file relative to the source root with
// "/" separators, line and column counted from 1.
struct ErrorLocation {
  std::string_view file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  static ErrorLocation from(const std::source_location& where);
  // "file:line:column".
  std::string to_string() const;
};

// One step of an error's trace, before it is formatted for callers.
struct TraceStep {
  ErrorLocation location;
  std::string message;
};

struct TraceEntry {
  std::string location;
  std::string message;

  bool operator==(const TraceEntry&) const = default;
};

// The structured form of an error, as callers outside the core see it.
struct ErrorInfo {
  std::int32_t code = 0;
  std::string message;
  std::vector<TraceEntry> trace;  // never empty; the error itself first
  std::optional<nlohmann::json> details;
};

class Error {
 public:
  using Where = std::source_location;

  // One constructor per kind. Each records the position of its caller; a routine that builds an
  // error for its own caller passes that caller's position on.
  static Error registry_not_found(std::string path, Where where = Where::current());
  static Error registry_already_exists(std::string path, Where where = Where::current());
  static Error code_unit_not_found(std::string id, Where where = Where::current());
  static Error code_unit_already_exists(std::string id, Where where = Where::current());
  static Error invalid_state_transition(std::string from, std::string to,
                                        Where where = Where::current());
  static Error lock_error(std::string message, Where where = Where::current());
  static Error validation(std::string message, Where where = Where::current());
  static Error io(OsError source, Where where = Where::current());
  static Error json(JsonError source, Where where = Where::current());
  static Error invalid_path(std::string path, Where where = Where::current());
  static Error filter(std::string message, Where where = Where::current());
  static Error invalid_checksum_mode(std::string input, Where where = Where::current());
  static Error cycle_detected(std::string message, Where where = Where::current());
  static Error write_succeeded_refresh_failed(Error inner, Where where = Where::current());
  static Error scoped_refresh_requires_full_refresh(std::string message,
                                                    Where where = Where::current());
  static Error scoped_refresh_unresolved_dependency(std::string id,
                                                    Where where = Where::current());
  static Error hook_reentrant(Where where = Where::current());
  static Error duplicate_batch_id(std::string id, std::uint64_t first_index,
                                  std::uint64_t duplicate_index, std::uint64_t batch_size,
                                  Where where = Where::current());
  static Error schema_version_newer_than_supported(std::int64_t document_version,
                                                   std::int64_t supported_version,
                                                   Where where = Where::current());
  static Error schema_migration(std::string message, std::optional<nlohmann::json> context,
                                Where where = Where::current());
  static Error registry_schema_migration_required(std::int64_t document_version,
                                                  std::int64_t target_version,
                                                  Where where = Where::current());
  // FileIoError: `op` names the failed operation ("open", "read", "create_dir_all"), `path` is
  // the display text of the file's path.
  static Error file_io(std::string op, std::string path, OsError source,
                       Where where = Where::current());
  // A failure of the unified logger: an invalid level text becomes ValidationError, a file
  // failure FileIoError. Records the position of this conversion, not the caller's.
  static Error from_logger_error(logger::LoggerError error);

  ErrorKind kind() const { return kind_; }
  std::int32_t code() const;
  std::string message() const;
  const ErrorLocation& location() const { return location_; }

  // The OS error inside IoError and FileIoError; null for the other kinds.
  const OsError* os_error() const;
  // The inner error of WriteSucceededRefreshFailed; null for the other kinds.
  const Error* inner() const;
  // The reader's error inside JsonError; null for the other kinds.
  const JsonError* json_error() const;

  std::optional<nlohmann::json> details() const;
  std::vector<TraceStep> trace_entries() const;
  ErrorInfo to_error_info() const;

 private:
  struct Text {
    std::string value;
  };
  struct Transition {
    std::string from, to;
  };
  struct DuplicateId {
    std::string id;
    std::uint64_t first_index, duplicate_index, batch_size;
  };
  struct Versions {
    std::int64_t document, other;
  };
  struct Migration {
    std::string message;
    std::optional<nlohmann::json> context;
  };
  struct FileIo {
    std::string op, path;
    OsError source;
  };
  // Errors are immutable once built, so an inner error may be shared by copies.
  using Inner = std::shared_ptr<const Error>;
  using Payload = std::variant<std::monostate, Text, Transition, OsError, JsonError, Inner,
                               DuplicateId, Versions, Migration, FileIo>;

  Error(ErrorKind kind, Payload payload, const Where& where);

  ErrorKind kind_;
  Payload payload_;
  ErrorLocation location_;
};

template <typename T>
using Result = std::expected<T, Error>;

namespace error {

// The 22 (name, code) pairs in code order.
std::vector<std::pair<std::string, std::int32_t>> error_code_table();

// The kind's code, and its name as callers see it ("RegistryNotFound").
std::int32_t code_of(ErrorKind kind);
std::string_view name_of(ErrorKind kind);

}  // namespace error
}  // namespace vemo
