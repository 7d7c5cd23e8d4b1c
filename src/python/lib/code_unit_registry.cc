/*
 * Exposes the registry engine to Python as the CodeUnitRegistry class, whose methods come from one
 * static PyMethodDef table. Each entry joins a Signature, giving the method's parameter names and
 * how many of them lead without a default, to a body that reads the arguments, calls one registry
 * operation and hands its Result to return_value or return_result, which give a Python value or
 * raise VemoError. exists, init and open are static and take a path; init and open go through
 * wrap, which installs the lock-wait signal hook before placing the registry in a new instance.
 * The bound methods reach the registry of self through bound or bound_whole_registry, and several
 * share templates that read arguments in a fixed order.
 */
#include "python/lib/code_unit_registry.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/checksum/checksum.h"
#include "core/registry/registry.h"
#include "core/validation/validation.h"
#include "python/binding/arguments.h"
#include "python/binding/call.h"
#include "python/binding/classes.h"
#include "python/binding/process_wide.h"
#include "python/convert/code_unit_py.h"
#include "python/convert/free_form.h"
#include "python/convert/result_to_py.h"
#include "python/lib/call_arguments.h"
#include "python/lib/module.h"
#include "python/lib/vemo_error.h"

namespace vemo::python {
namespace {

// Every bound method reads its arguments in parameter order, the ones extracted directly
// (texts, the include list) before the ones the codec reads, and the write options last; a
// checksum-mode text is parsed after all of them. So the first misfit argument is reported,
// and nothing is written before every argument has been read.

constexpr const char* kClassName = "CodeUnitRegistry";

// The last number of each Signature matches how many leading parameters the docstrings below give
// without a default: for kUpdate, id and updates are required and options defaults to None.
constexpr const char* kPathParams[] = {"path"};
constexpr Signature kExists{kClassName, "exists", kPathParams, 1};
constexpr Signature kInit{kClassName, "init", kPathParams, 1};
constexpr Signature kOpen{kClassName, "open", kPathParams, 1};

constexpr const char* kUnitParams[] = {"code_unit", "options"};
constexpr Signature kCreate{kClassName, "create", kUnitParams, 1};
// create and upsert share their parameter names; only code_unit is required.
constexpr Signature kUpsert{kClassName, "upsert", kUnitParams, 1};
constexpr const char* kBatchParams[] = {"batch", "options"};
constexpr Signature kCreateBatch{kClassName, "create_batch", kBatchParams, 1};
// All three batch methods require the batch and take optional options.
constexpr Signature kUpdateBatch{kClassName, "update_batch", kBatchParams, 1};
constexpr Signature kUpsertBatch{kClassName, "upsert_batch", kBatchParams, 1};
constexpr const char* kGetParams[] = {"id", "include"};
constexpr Signature kGetById{kClassName, "get_by_id", kGetParams, 1};
constexpr const char* kFindAllParams[] = {"options"};
// find_all needs no argument at all; its options may be omitted.
constexpr Signature kFindAll{kClassName, "find_all", kFindAllParams, 0};
constexpr const char* kFindByObjectParams[] = {"partial", "include"};
constexpr Signature kFindByObject{kClassName, "find_by_object", kFindByObjectParams, 1};
constexpr const char* kUpdateParams[] = {"id", "updates", "options"};
constexpr Signature kUpdate{kClassName, "update", kUpdateParams, 2};
constexpr const char* kUpdateWhereParams[] = {"filter", "updates", "options"};
constexpr Signature kUpdateWhere{kClassName, "update_where", kUpdateWhereParams, 2};
constexpr const char* kIdModeParams[] = {"id", "checksum_mode"};
constexpr Signature kUpdateChecksum{kClassName, "update_checksum", kIdModeParams, 2};
constexpr Signature kValidateChecksum{kClassName, "validate_checksum", kIdModeParams, 2};
// validate_unit shares the parameter names of update_checksum but requires only the id, because
// its checksum_mode defaults to "all".
constexpr Signature kValidateUnit{kClassName, "validate_unit", kIdModeParams, 1};
constexpr const char* kModeParams[] = {"checksum_mode"};
constexpr Signature kValidate{kClassName, "validate", kModeParams, 0};
constexpr const char* kChangesParams[] = {"checksum_mode", "filter"};
constexpr Signature kFindSqlFileChanges{kClassName, "find_sql_file_changes", kChangesParams, 0};
constexpr const char* kIdParams[] = {"id"};
constexpr Signature kDelete{kClassName, "delete", kIdParams, 1};

// The mode validate, validate_unit and find_sql_file_changes use when the caller gives none.
constexpr std::string_view kDefaultChecksumMode = "all";

// A signal that interrupts the wait for the writer's lock runs the interpreter's pending signal
// handlers, as Python's own blocking calls do; the waiting thread holds the interpreter lock
// (handlers run only on the main thread, elsewhere this does nothing). The wait goes on unless
// a handler raised: the operation then fails, and its LockError gives way to that exception
// (raise_vemo_error).
bool run_signal_handlers() { return PyErr_CheckSignals() == 0; }

// The new instance wrapping a registry that init or open returned.
Ref wrap(Result<CodeUnitRegistry> registry) {
  // A failed init or open raises VemoError and returns an empty Ref, so no instance is made.
  if (!registry) return raise_vemo_error(std::move(registry.error()));
  // The hook is set before wrapping, so every lock wait of the wrapped registry runs the signal
  // handlers.
  registry->set_on_lock_interrupted(&run_signal_handlers);
  PyObject* cls = code_unit_registry_class();
  // Without the class the registry is not wrapped and is destroyed when this call returns.
  if (cls == nullptr) return {};
  return new_instance(cls, std::move(*registry));
}

// The unnamed first parameter is not used by this static method.
Ref exists(PyObject*, const Arguments& args) {
  auto path = args.text(0);
  if (!path) return {};
  // exists has no error path: whatever it returns becomes a Python bool.
  return new_bool(CodeUnitRegistry::exists(*path));
}

Ref init(PyObject*, const Arguments& args) {
  auto path = args.text(0);
  if (!path) return {};
  return wrap(CodeUnitRegistry::init(*path));
}

Ref open(PyObject*, const Arguments& args) {
  auto path = args.text(0);
  if (!path) return {};
  return wrap(CodeUnitRegistry::open(*path));
}

// A bound method taking arguments: `body` runs on the registry of `self`.
template <Ref (*body)(CodeUnitRegistry&, const Arguments&)>
constexpr Body bound = &bound_method<CodeUnitRegistry, &code_unit_registry_class, body>;

// What a core operation returned, as Python receives it: None, the id as a str, or the dict
// of the result record or unit; an Error raises VemoError.
Ref return_value(Result<void> result) { return return_none(std::move(result)); }

// For a Result<std::string> this non-template overload wins over the template below, so an id is
// returned as a str rather than through to_py.
Ref return_value(Result<std::string> id) {
  return return_result(std::move(id),
                       [](const std::string& text) { return Converted(new_str(text)); });
}

// Any other result type is written by its to_py overload, such as the BatchResult of the batch
// writes.
template <typename T>
Ref return_value(Result<T> result) {
  return return_result(std::move(result), [](const T& value) { return to_py(value); });
}

// create, upsert, create_batch, upsert_batch and update_batch: the first argument read by
// `read`, then the write options.
template <auto read, auto write>
Ref write_read_argument(CodeUnitRegistry& registry, const Arguments& args) {
  // A value the codec cannot read raises ValueError before the options are looked at, so a bad
  // code_unit is reported instead of bad options.
  auto value = read(args[0]);
  if (!value) return raise_read_error(value.error());
  // args[1] is null when options is omitted, which parse_write_options reads as the default
  // options.
  auto options = parse_write_options(args[1]);
  if (!options) return {};
  // std::invoke lets `write` be a member function pointer; the read value is moved into the
  // operation.
  return return_value(std::invoke(write, registry, std::move(*value), *options));
}

// update and update_where: a text (the id, or the filter), the updates, then the write options.
template <auto write>
Ref write_updates(CodeUnitRegistry& registry, const Arguments& args) {
  auto text = args.text(0);
  if (!text) return {};
  // The updates are read after the text, so for update a non-text id is reported before unreadable
  // updates.
  auto updates = read_updates(args[1]);
  if (!updates) return raise_read_error(updates.error());
  auto options = parse_write_options(args[2]);
  if (!options) return {};
  // The updates are passed as read, keeping their ascending path order.
  return return_value(std::invoke(write, registry, *text, *updates, *options));
}

Ref get_by_id(CodeUnitRegistry& registry, const Arguments& args) {
  auto id = args.text(0);
  if (!id) return {};
  // The include list is read after the id and before the registry is touched.
  auto include = args.text_list(1);
  if (!include) return {};
  return return_value(registry.get_by_id(*id, *include));
}

Ref find_all(CodeUnitRegistry& registry, const Arguments& args) {
  FindOptions options;
  // Omitted or None options leave the default-constructed FindOptions.
  if (args[0] != nullptr && args[0] != Py_None) {
    auto read = PyFindOptions::from_py(args[0]);
    if (!read) return raise_read_error(read.error());
    // to_find_options moves the read members into the engine's options.
    options = std::move(*read).to_find_options();
  }
  return return_result(registry.find_all(options), &code_units_to_py);
}

Ref find_by_object(CodeUnitRegistry& registry, const Arguments& args) {
  // include, the second parameter, is read before partial, so a bad include is reported even when
  // partial is also unreadable.
  auto include = args.text_list(1);
  if (!include) return {};
  auto partial = read_free_form_value(args[0]);
  if (!partial) return raise_read_error(partial.error());
  return return_result(registry.find_by_object(*partial, *include), &code_units_to_py);
}

// update_checksum and validate_checksum: the id, then the mode (both required).
template <auto operation>
Ref checksums_of_unit(CodeUnitRegistry& registry, const Arguments& args) {
  auto id = args.text(0);
  if (!id) return {};
  auto mode_text = args.text(1);
  if (!mode_text) return {};
  // Parsing follows both reads: an unknown mode raises VemoError, while a missing or non-text
  // argument has already failed in args.text.
  auto mode = parse_checksum_mode(*mode_text);
  if (!mode) return {};
  return return_value(std::invoke(operation, registry, *id, *mode));
}

Ref validate(CodeUnitRegistry& registry, const Arguments& args) {
  // An omitted checksum_mode reads as "all", which is then parsed like a given one.
  auto mode_text = args.text_or(0, kDefaultChecksumMode);
  if (!mode_text) return {};
  auto mode = parse_checksum_mode(*mode_text);
  if (!mode) return {};
  return return_value(registry.validate(*mode));
}

Ref validate_unit(CodeUnitRegistry& registry, const Arguments& args) {
  auto id = args.text(0);
  if (!id) return {};
  // The id is required; only the mode falls back to "all".
  auto mode_text = args.text_or(1, kDefaultChecksumMode);
  if (!mode_text) return {};
  auto mode = parse_checksum_mode(*mode_text);
  if (!mode) return {};
  return return_value(registry.validate_unit(*id, *mode));
}

Ref find_sql_file_changes(CodeUnitRegistry& registry, const Arguments& args) {
  auto mode_text = args.text_or(0, kDefaultChecksumMode);
  if (!mode_text) return {};
  auto filter = args.optional_text(1);
  // The filter is read before the mode is parsed, so an unreadable filter is reported even when
  // the mode text is unknown.
  if (!filter) return {};
  auto mode = parse_checksum_mode(*mode_text);
  if (!mode) return {};
  return return_value(registry.find_sql_file_changes(*mode, *filter));
}

// Named remove because delete is a C++ keyword; kDelete exposes it to Python as delete.
Ref remove(CodeUnitRegistry& registry, const Arguments& args) {
  auto id = args.text(0);
  if (!id) return {};
  return return_value(registry.remove(*id));
}

// refresh_dependencies and migrate_schema_all, which take no argument.
template <auto operation>
Ref whole_registry(CodeUnitRegistry& registry) {
  // return_value picks its overload from the operation's result type.
  return return_value(std::invoke(operation, registry));
}

// The no-argument counterpart of bound, for the two operations that take only the registry.
template <auto operation>
constexpr NoArgsBody bound_whole_registry =
    &bound_method_without_arguments<CodeUnitRegistry, &code_unit_registry_class,
                                    &whole_registry<operation>>;

PyMethodDef* methods() {
  // The table is a function-local static, built on the first call and kept afterwards; each
  // docstring opens with a text signature line ended by "--" and a blank line, the form CPython
  // reads into __text_signature__, and the final all-null entry marks the table's end.
  static PyMethodDef table[] = {
      method_entry<kExists, exists>(METH_STATIC, "exists(path)\n--\n\n"),
      method_entry<kInit, init>(METH_STATIC,
                                "init(path)\n--\n\nInitialize a new registry at the given path"),
      method_entry<kOpen, open>(METH_STATIC,
                                "open(path)\n--\n\nOpen an existing registry at the given path"),
      method_entry<kCreate,
                   bound<write_read_argument<&from_py<CodeUnit>, &CodeUnitRegistry::create>>>(
          0,
          "create($self, code_unit, options=None)\n--\n\n"
          "Create a new code unit on disk. Returns the ID."),
      method_entry<kCreateBatch,
                   bound<write_read_argument<&read_code_units, &CodeUnitRegistry::create_batch>>>(
          0,
          "create_batch($self, batch, options=None)\n--\n\n"
          "Batch create multiple code units efficiently.\n"
          "Returns a dict: {\"succeeded\": [id, ...], \"failed\": [{\"id\": ..., \"error\": "
          "{...}}, ...], \"sideEffectIds\": [...]}"),
      method_entry<kGetById, bound<get_by_id>>(
          0,
          "get_by_id($self, id, include=None)\n--\n\n"
          "Load a code unit by ID. Returns CodeUnit as a Python dict.\n"
          "Get a code unit by ID. Returns a Python dict."),
      method_entry<kFindAll, bound<find_all>>(
          0,
          "find_all($self, options=None)\n--\n\n"
          "Find all code units using a single options object.\n"
          "Returns a Python list of dicts."),
      method_entry<kFindByObject, bound<find_by_object>>(
          0,
          "find_by_object($self, partial, include=None)\n--\n\n"
          "Find code units matching all fields present in a partial code unit object.\n"
          "Returns a Python list of dicts."),
      method_entry<kUpdate, bound<write_updates<&CodeUnitRegistry::update>>>(
          0,
          "update($self, id, updates, options=None)\n--\n\n"
          "Update specific fields in a code unit by dot-notation paths."),
      method_entry<kUpdateWhere, bound<write_updates<&CodeUnitRegistry::update_where>>>(
          0,
          "update_where($self, filter, updates, options=None)\n--\n\n"
          "Update all code units matching a filter with the same updates."),
      method_entry<kUpdateBatch,
                   bound<write_read_argument<&read_update_batch, &CodeUnitRegistry::update_batch>>>(
          0,
          "update_batch($self, batch, options=None)\n--\n\n"
          "Batch update multiple code units efficiently."),
      method_entry<kUpsert,
                   bound<write_read_argument<&from_py<CodeUnit>, &CodeUnitRegistry::upsert>>>(
          0,
          "upsert($self, code_unit, options=None)\n--\n\n"
          "Create-or-merge a single code unit. Returns the ID."),
      method_entry<kUpsertBatch,
                   bound<write_read_argument<&read_code_units, &CodeUnitRegistry::upsert_batch>>>(
          0,
          "upsert_batch($self, batch, options=None)\n--\n\n"
          "Batch upsert multiple code units."),
      method_entry<kUpdateChecksum, bound<checksums_of_unit<&CodeUnitRegistry::update_checksum>>>(
          0,
          "update_checksum($self, id, checksum_mode)\n--\n\n"
          "Recompute checksums for selected file entries on an existing code unit.\n"
          "`checksum_mode`: \"none\" | \"source\" | \"converted\" | \"snapshot\" | \"all\""),
      method_entry<kValidateChecksum,
                   bound<checksums_of_unit<&CodeUnitRegistry::validate_checksum>>>(
          0,
          "validate_checksum($self, id, checksum_mode)\n--\n\n"
          "Validate checksums for an existing code unit."),
      method_entry<kValidate, bound<validate>>(
          0,
          "validate($self, checksum_mode=\"all\")\n--\n\n"
          "Validate all code units in the registry."),
      method_entry<kValidateUnit, bound<validate_unit>>(
          0,
          "validate_unit($self, id, checksum_mode=\"all\")\n--\n\n"
          "Validate a single code unit by ID."),
      method_entry<kFindSqlFileChanges, bound<find_sql_file_changes>>(
          0,
          "find_sql_file_changes($self, checksum_mode=\"all\", filter=None)\n--\n\n"
          "Detect source-code changes (modified, removed, untracked files)."),
      method_entry<kDelete, bound<remove>>(0, "delete($self, id)\n--\n\nDelete a code unit by ID."),
      no_args_entry<bound_whole_registry<&CodeUnitRegistry::refresh_dependencies>>(
          "refresh_dependencies",
          "refresh_dependencies($self)\n--\n\n"
          "Recompute dependency-derived fields across the entire registry.\n"
          "Uses strict cycle detection: raises VemoError with error_code 1014 on cycles."),
      no_args_entry<bound_whole_registry<&CodeUnitRegistry::migrate_schema_all>>(
          "migrate_schema_all",
          "migrate_schema_all($self)\n--\n\n"
          "Migrate all registry documents to the current schema version.\n\n"
          "Best-effort: per-file failures are returned in `BatchResult.failed`.\n"
          "Raises only on batch-level failures; partial progress may have occurred."),
      {nullptr, nullptr, 0, nullptr},
  };
  // The static array outlives the call, so the returned pointer stays valid.
  return table;
}

}  // namespace

PyObject* code_unit_registry_class() {
  // cls is a function-local static, so each call hands the same holder to wrapper_class.
  static ProcessWide cls;
  return wrapper_class<CodeUnitRegistry>(cls, kModuleName, kClassName,
                                         "Python wrapper for CodeUnitRegistry", &methods);
}

}  // namespace vemo::python
