#include "python/lib/functions.h"

#include "core/error/error.h"
#include "core/migration/schema_version.h"
#include "core/registry/registry.h"
#include "python/binding/call.h"
#include "python/convert/error_to_py.h"
#include "python/lib/query_reference.h"
#include "python/lib/vemo_error.h"

namespace vemo::python {
namespace {

Ref generate_id(PyObject*) { return new_str(registry::generate_id()); }

Ref list_error_codes(PyObject*) {
  return return_converted(error_codes_to_py(error::error_code_table()));
}

Ref query_reference(PyObject*) { return new_str(query_reference_text()); }

Ref current_schema_version(PyObject*) { return new_int(migration::current_schema_version()); }

}  // namespace

std::span<PyMethodDef> module_functions() {
  static PyMethodDef table[] = {
      no_args_entry<generate_id>("generate_id", "generate_id()\n--\n\n"),
      no_args_entry<list_error_codes>(
          "list_error_codes",
          "list_error_codes()\n--\n\n"
          "Returns a list of [name, code] pairs for every error variant.\n\n"
          "Used by the Python contract test to verify the `ErrorCode` IntEnum\n"
          "stays in sync with the core's `Error` enumeration."),
      no_args_entry<query_reference>(
          "query_reference",
          "query_reference()\n--\n\n"
          "Return the auto-generated query reference for CodeUnit fields.\n\n"
          "Lists every queryable field path, type, allowed values, and supported\n"
          "SQL WHERE operators. Useful for LLM/agent tool descriptions."),
      no_args_entry<current_schema_version>(
          "current_schema_version",
          "current_schema_version()\n--\n\n"
          "Return the current schema version supported by this library."),
  };
  return table;
}

}  // namespace vemo::python
