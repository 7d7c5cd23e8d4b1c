#pragma once

// Reading a CodeUnit straight from a parsed tape (json_tape.h), with the results and errors of
// CodeUnit::from_json_value on the generic value of the same text.

#include "core/types/json_tape.h"
#include "core/types/records.h"

namespace vemo {

// The unit in `value`, read by the record readers; the tape is left unchanged.
[[nodiscard]] ReadResult<CodeUnit> code_unit_from_tape(JsonTapeRef value);

}  // namespace vemo
