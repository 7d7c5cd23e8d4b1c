/*
 * Reads a CodeUnit from a parsed tape by passing it to the field-table record reader.
 */
#include "core/types/record_tape.h"

#include "core/types/record_reader.h"

namespace vemo {

ReadResult<CodeUnit> code_unit_from_tape(JsonTapeRef value) {
  return json_reader::read_record<CodeUnit>(value);
}

}  // namespace vemo
