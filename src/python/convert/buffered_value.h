#pragma once

// The values of the keys that CodeStatus and CloudStatus keep without knowing them. Such a
// value is read in two stages: taken apart into a BufferedValue when its key is visited
// (stage 1), then, after the section's last key, converted to a generic JSON value (stage 2).
// Each stage has error texts of its own.

#include "python/binding/python_api.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "python/convert/read_error.h"

namespace vemo::python {

struct BufferedValue {
  enum class Kind : std::uint8_t {
    kNull, kBoolean, kUnsigned, kSigned, kFloat, kText, kBytes, kSequence, kMapping,
  };

  Kind kind = Kind::kNull;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double floating = 0.0;
  std::string bytes;  // a text's UTF-8 or a byte string's bytes
  std::vector<BufferedValue> elements;
  std::vector<std::pair<BufferedValue, BufferedValue>> members;  // in the object's key order
};

// Stage 1: any Python value; its failures are the ones met while taking it apart (an int
// beyond 64 bits, a bytearray, an unsupported type, a Python error).
FromPy<BufferedValue> buffer_value(PyObject* obj);

// Stage 2: the generic JSON value; byte strings and keys that are not texts fail here.
FromPy<nlohmann::json> buffered_to_json(const BufferedValue& value);

}  // namespace vemo::python
