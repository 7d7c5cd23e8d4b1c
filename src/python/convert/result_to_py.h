#pragma once

// The result records of the registry as new Python dicts, keys in a fixed order, each written
// from its description in result_fields.h. No record value makes a writer fail; only an
// insertion that the host refuses does.

#include <string>
#include <vector>

#include "core/storage/batch_result.h"
#include "python/convert/py_objects.h"

namespace vemo {
struct ChecksumValidation;
struct SqlFileChanges;
struct ValidationResult;
}  // namespace vemo

namespace vemo::bindings {
struct BindingsDiff;
}  // namespace vemo::bindings

namespace vemo::script_io {
struct ScriptIoDiff;
}  // namespace vemo::script_io

namespace vemo::python {

// {"id": str, "error": ErrorInfo dict}.
Converted to_py(const BatchFailure& failure);

// {"succeeded": [str], "failed": [BatchFailure dicts], "sideEffectIds": [str]}.
Converted to_py(const BatchResult& result);

// {"is_valid": bool, "files_checked": int, "issues": [{"file", "kind", "message",
// "error_code"}]}, an issue's "error_code" only when it has one.
Converted to_py(const ValidationResult& result);

// {"entries": [{"field", "status", "stored_checksum", "computed_checksum"}]}, an absent
// checksum as None.
Converted to_py(const ChecksumValidation& validation);

// {"code_unit_changes": {id: [change dicts]}, "untracked_files": [change dicts],
// "errors": [{"id", "field", "message"}]}, ids in ascending byte order, "errors" only when
// there are some.
Converted to_py(const SqlFileChanges& changes);

// {"missing": [str], "extra": [str], "empty": [str]}, in the engine's (sorted) order.
Converted to_py(const bindings::BindingsDiff& diff);

// {"missing": [str], "extra": [str], "direction_mismatch": [str]}.
Converted to_py(const script_io::ScriptIoDiff& diff);

// A new list of str.
Converted texts_to_py(const std::vector<std::string>& texts);

}  // namespace vemo::python
