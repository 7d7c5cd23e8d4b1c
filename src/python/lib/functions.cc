/*
 * Defines the public module-level functions of the native module. Each one reads its arguments
 * from Python, calls into the core (id generation, file checksums, error codes, query reference,
 * binding and script I/O validation, schema version) and converts the result back. Core results go
 * through return_result, with a converter lambda for the success value. module_functions returns
 * one static table that module.cc searches by name when it adds the functions.
 */
#include "python/lib/functions.h"

#include "core/bindings/bindings.h"
#include "core/checksum/checksum.h"
#include "core/error/error.h"
#include "core/registry/registry.h"
#include "core/storage/paths.h"
#include "core/types/schema_version.h"
#include "core/validation/query_reference.h"
#include "core/validation/script_io/script_io.h"
#include "python/binding/call.h"
#include "python/convert/code_unit_py.h"
#include "python/convert/error_to_py.h"
#include "python/convert/result_to_py.h"
#include "python/lib/call_arguments.h"
#include "python/lib/vemo_error.h"

namespace vemo::python {
namespace {

// Takes no arguments and returns whatever id registry::generate_id produces, as a str.
Ref generate_id(PyObject*) { return new_str(registry::generate_id()); }

constexpr const char* kPathParams[] = {"path"};
constexpr Signature kComputeFileChecksum{nullptr, "compute_file_checksum", kPathParams, 1};

// The path is used as given: a relative one is resolved against the working directory.
Ref compute_file_checksum(PyObject*, const Arguments& args) {
  auto path = args.text(0);
  if (!path) return {};
  // On success the digest string becomes a Python str. The failure path is left to return_result.
  return return_result(checksum::compute_file_checksum(*path),
                       [](const std::string& digest) { return Converted(new_str(digest)); });
}

// The whole error code table is converted in one step, and a conversion failure raises
// RuntimeError through return_converted.
Ref list_error_codes(PyObject*) {
  return return_converted(error_codes_to_py(error::error_code_table()));
}

// Returns the text from validation::query_reference_text as a str.
Ref query_reference(PyObject*) { return new_str(validation::query_reference_text()); }

constexpr const char* kScriptParams[] = {"script", "provided"};
constexpr Signature kValidateBindings{nullptr, "validate_bindings", kScriptParams, 2};
constexpr Signature kValidateScriptIo{nullptr, "validate_script_io", kScriptParams, 2};

Ref validate_bindings(PyObject*, const Arguments& args) {
  // The provided map is read before the script, so when both arguments are bad the map's error is
  // the one reported.
  auto provided = args.text_map(1);
  if (!provided) return {};
  auto script = from_py<CodeUnit>(args[0]);
  if (!script) return raise_read_error(script.error());
  auto diff = bindings::validate_bindings(
      *script, bindings::BindingMap(provided->begin(), provided->end()));
  return return_result(std::move(diff), [](const auto& value) { return to_py(value); });
}

// Here the script is read first and then the provided I/O, which is the opposite order to
// validate_bindings.
Ref validate_script_io(PyObject*, const Arguments& args) {
  auto script = from_py<CodeUnit>(args[0]);
  if (!script) return raise_read_error(script.error());
  // A bad provided value raises ValueError with the reader's text, the same way a bad script does.
  auto provided = read_provided_io(args[1]);
  if (!provided) return raise_read_error(provided.error());
  auto diff = script_io::validate_script_io(*script, *provided);
  return return_result(std::move(diff), [](const auto& value) { return to_py(value); });
}

Ref current_schema_version(PyObject*) { return new_int(migration::current_schema_version()); }

}  // namespace

// The table's order is not the order in which the functions are added, because module.cc finds
// each entry by its ml_name. Each docstring starts with "name(args)\n--\n\n", the form from which
// CPython takes the text signature.
std::span<PyMethodDef> module_functions() {
  static PyMethodDef table[] = {
      no_args_entry<generate_id>("generate_id", "generate_id()\n--\n\n"),
      method_entry<kComputeFileChecksum, compute_file_checksum>(
          0,
          "compute_file_checksum(path)\n--\n\n"
          "Hash a file with xxHash3-128 and return the 32-character lowercase hex digest.\n\n"
          "The path must be absolute. File-not-found raises VemoError (code 1023, FileIoError)."),
      no_args_entry<list_error_codes>(
          "list_error_codes",
          "list_error_codes()\n--\n\n"
          "Returns a list of [name, code] pairs for every error variant.\n\n"
          "Used by the Python contract test to verify the `ErrorCode` IntEnum\n"
          "stays in sync with the core's `Error` enumeration."),
      method_entry<kValidateScriptIo, validate_script_io>(
          0, "validate_script_io(script, provided)\n--\n\n"),
      no_args_entry<query_reference>(
          "query_reference",
          "query_reference()\n--\n\n"
          "Return the auto-generated query reference for CodeUnit fields.\n\n"
          "Lists every queryable field path, type, allowed values, and supported\n"
          "SQL WHERE operators. Useful for LLM/agent tool descriptions."),
      method_entry<kValidateBindings, validate_bindings>(
          0,
          "validate_bindings(script, provided)\n--\n\n"
          "Diff a script's declared `scriptBindings[].name` set against a caller-supplied\n"
          "`name → value` map.\n\n"
          "Returns a dict ``{\"missing\": [...], \"extra\": [...], \"empty\": [...]}`` "
          "(sorted).\n"
          "Raises ``VemoError`` only when the script's ``kind`` is not ``\"script\"``."),
      no_args_entry<current_schema_version>(
          "current_schema_version",
          "current_schema_version()\n--\n\n"
          "Return the current schema version supported by this library."),
  };
  return table;
}

}  // namespace vemo::python
