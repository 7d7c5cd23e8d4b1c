/*
 * Defines the Python class VemoLogger, whose instances each own one core logger. The static init
 * and init_in_dir read their text arguments, build a logger with one of four core constructors,
 * and pass it to wrap, which applies an optional session id and moves the logger into a new
 * instance. The bound methods reach that logger through bound_method and log in one of three ways:
 * at a fixed level, at a parsed level, or with a dict context turned into compact JSON. On failure
 * every body returns the empty Ref; when an argument cannot be read, the body returns at once.
 */
#include "python/lib/vemo_logger.h"

#include <optional>
#include <string>

#include "core/error/error.h"
#include "core/types/json_text.h"
#include "logger/logger.h"
#include "python/binding/arguments.h"
#include "python/binding/call.h"
#include "python/binding/classes.h"
#include "python/binding/process_wide.h"
#include "python/convert/free_form.h"
#include "python/lib/module.h"
#include "python/lib/vemo_error.h"

namespace vemo::python {
namespace {

using logger::Logger;
using logger::LogLevel;

// The class name is used twice: as the Python class name and as the owner named in each Signature.
constexpr const char* kClassName = "VemoLogger";

// The last Signature field counts the leading parameters a call must give, so only process is
// required here, matching the docstring's None defaults for project_id and session_id.
constexpr const char* kInitParams[] = {"process", "project_id", "session_id"};
constexpr Signature kInit{kClassName, "init", kInitParams, 1};
// Both process and log_dir are required; project_id and session_id may be omitted.
constexpr const char* kInitInDirParams[] = {"process", "log_dir", "project_id", "session_id"};
constexpr Signature kInitInDir{kClassName, "init_in_dir", kInitInDirParams, 2};
constexpr const char* kLevelParams[] = {"level"};
constexpr Signature kIsEnabled{kClassName, "is_enabled", kLevelParams, 1};
constexpr const char* kMessageParams[] = {"message"};
constexpr Signature kDebug{kClassName, "debug", kMessageParams, 1};
constexpr Signature kInfo{kClassName, "info", kMessageParams, 1};
constexpr Signature kWarn{kClassName, "warn", kMessageParams, 1};
constexpr Signature kError{kClassName, "error", kMessageParams, 1};
constexpr const char* kLogParams[] = {"level", "message", "context"};
// Both level and message are required; context may be omitted.
constexpr Signature kLog{kClassName, "log", kLogParams, 2};

// A bound method taking arguments: `body` runs on the logger of `self`.
template <Ref (*body)(Logger&, const Arguments&)>
constexpr Body bound = &bound_method<Logger, &vemo_logger_class, body>;

// The new instance owning a logger that was just created; a logger failure raises VemoError.
Ref wrap(Logger::Created created, std::optional<std::string> session_id) {
  // A failed creation stops here, so the session id is applied only to a logger that exists.
  if (!created) return raise_vemo_error(Error::from_logger_error(std::move(created.error())));
  // with_session_id consumes the created logger, so `created` is not used after this line.
  Logger logger = session_id ? std::move(*created).with_session_id(std::move(*session_id))
                             : std::move(*created);
  PyObject* cls = vemo_logger_class();
  // The class accessor returns null with the Python error already set, so the empty Ref is enough
  // here.
  if (cls == nullptr) return {};
  // The logger is moved into the instance, which owns it from now on.
  return new_instance(cls, std::move(logger));
}

Ref init(PyObject*, const Arguments& args) {
  auto process = args.text(0);
  if (!process) return {};
  // The outer optional is empty when the argument could not be read. The inner one is empty when
  // no project id was given, which selects new_default below.
  auto project_id = args.optional_text(1);
  if (!project_id) return {};
  auto session_id = args.optional_text(2);
  if (!session_id) return {};
  // A given project id picks the constructor that records it. Without one, the default constructor
  // is used.
  Logger::Created created = *project_id
                                ? Logger::new_with_project(std::move(*process), **project_id)
                                : Logger::new_default(std::move(*process));
  return wrap(std::move(created), std::move(*session_id));
}

Ref init_in_dir(PyObject*, const Arguments& args) {
  auto process = args.text(0);
  if (!process) return {};
  auto log_dir = args.text(1);
  if (!log_dir) return {};
  auto project_id = args.optional_text(2);
  if (!project_id) return {};
  auto session_id = args.optional_text(3);
  if (!session_id) return {};
  // Same choice as in init, with log_dir passed to both directory constructors.
  Logger::Created created =
      *project_id ? Logger::new_in_dir_with_project(std::move(*process), **project_id, *log_dir)
                  : Logger::new_in_dir(std::move(*process), *log_dir);
  return wrap(std::move(created), std::move(*session_id));
}

// A level text; an unknown one raises VemoError (ValidationError).
std::optional<LogLevel> parse_level(const std::string& text) {
  auto level = LogLevel::parse(text);
  // An unknown level text does not fall back to a default level; it raises an error instead.
  if (level) return *level;
  // The empty Ref returned here is dropped on purpose: the exception stays set, and the nullopt
  // tells the caller to return the empty Ref.
  raise_vemo_error(Error::from_logger_error(std::move(level.error())));
  return std::nullopt;
}

Ref is_enabled(Logger& logger, const Arguments& args) {
  auto text = args.text(0);
  if (!text) return {};
  auto level = parse_level(*text);
  if (!level) return {};
  // A level counts as enabled when it is at or above the logger's minimum level, for example a
  // query at the minimum itself gives True.
  return new_bool(*level >= logger.min_level());
}

// debug, info, warn and error: the message at one fixed level, without context.
template <LogLevel::Value level>
Ref log_at(Logger& logger, const Arguments& args) {
  auto message = args.text(0);
  if (!message) return {};
  // The level is a template argument, so each of the four methods is a separate instantiation with
  // no level text to parse.
  logger.log(level, *message);
  return new_none();
}

// The context dict as compact JSON text; a value that is not JSON-like raises ValueError.
std::optional<std::string> context_text(PyObject* context) {
  // The dict is read as a free-form JSON-like object; a reading failure becomes a ValueError
  // carrying that failure's exact text.
  auto object = read_free_form_object(context);
  if (!object) {
    raise_read_error(object.error());
    return std::nullopt;
  }
  return json_text::print_compact(nlohmann::json(std::move(*object)));
}

Ref log(Logger& logger, const Arguments& args) {
  auto level_text = args.text(0);
  if (!level_text) return {};
  auto message = args.text(1);
  if (!message) return {};
  // An inner null pointer stands for no context, which is handled separately below.
  auto context = args.optional_dict(2);
  if (!context) return {};
  // The level is parsed only after all three arguments have been read, so an unreadable argument
  // is reported ahead of an unknown level.
  auto level = parse_level(*level_text);
  if (!level) return {};
  // Without a context, the two-argument log is used instead of logging an empty JSON text.
  if (*context == nullptr) {
    logger.log(*level, *message);
    return new_none();
  }
  auto text = context_text(*context);
  if (!text) return {};
  logger.log(*level, *message, *text);
  return new_none();
}

// The path is handed to Python as a str, not as a path object.
Ref log_path(Logger& logger) { return new_str(logger.log_path().string()); }

PyMethodDef* methods() {
  // The table is built once and kept static, because Python keeps pointers into it for as long as
  // the methods exist.
  static PyMethodDef table[] = {
      method_entry<kInit, init>(
          METH_STATIC,
          "init(process, project_id=None, session_id=None)\n--\n\n"
          "Initialize the logger.\n\n"
          "Log path: ``~/.quillmore/vemo/logs/vemo{YYYYMMDD}.log``\n\n"
          "Args:\n"
          "    process: Process identity string (e.g. ``\"CLI\"``, ``\"LOOMSTEP\"``).\n"
          "    project_id: Optional project ID to include in log entries."),
      method_entry<kInitInDir, init_in_dir>(
          METH_STATIC,
          "init_in_dir(process, log_dir, project_id=None, session_id=None)\n--\n\n"
          "Test-only: initialize with an explicit log directory.\n"
          "Not re-exported by the public ``quillmore_code_unit_registry`` wrapper."),
      method_entry<kIsEnabled, bound<is_enabled>>(0, "is_enabled($self, level)\n--\n\n"),
      method_entry<kDebug, bound<log_at<LogLevel::Debug>>>(0, "debug($self, message)\n--\n\n"),
      method_entry<kInfo, bound<log_at<LogLevel::Info>>>(0, "info($self, message)\n--\n\n"),
      method_entry<kWarn, bound<log_at<LogLevel::Warn>>>(0, "warn($self, message)\n--\n\n"),
      method_entry<kError, bound<log_at<LogLevel::Error>>>(0, "error($self, message)\n--\n\n"),
      method_entry<kLog, bound<log>>(
          0,
          "log($self, level, message, context=None)\n--\n\n"
          "Log with optional structured context (dict serialized as JSON)."),
      no_args_entry<bound_method_without_arguments<Logger, &vemo_logger_class, log_path>>(
          "log_path", "log_path($self)\n--\n\nReturns the path of the current log file."),
      {nullptr, nullptr, 0, nullptr},
  };
  return table;
}

}  // namespace

// Each instance owns one logger, whose log file closes when the instance is deallocated.
PyObject* vemo_logger_class() {
  // ProcessWide holds the class between calls, so wrapper_class builds it only once per process.
  static ProcessWide cls;
  return wrapper_class<Logger>(cls, kModuleName, kClassName,
                               "Python wrapper for the unified VEMO logger.", &methods);
}

}  // namespace vemo::python
