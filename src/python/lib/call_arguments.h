#pragma once

// The structured call arguments that are not documents: the options of the write methods and
// of find_all, the provided file references of validate_script_io, the updates of one unit and
// the batch of update_batch. Each is read by the record-reading rules of the codec; a failure
// is a ReadError whose text the caller raises as ValueError.

#include "python/binding/python_api.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/checksum/checksum_mode.h"
#include "core/query/find_options.h"
#include "core/types/enums.h"
#include "core/types/records.h"
#include "core/validation/script_io/script_io.h"
#include "core/write/write_options.h"
#include "python/binding/ref.h"
#include "python/convert/read_error.h"

namespace vemo::python {

// The `options` of the write methods.
struct PyWriteOptions {
  std::optional<std::string> checksum_mode;  // None reads as absent

  static FromPy<PyWriteOptions> from_py(PyObject* obj);
};

// The `options` of find_all.
struct PyFindOptions {
  std::optional<std::string> filter;
  std::optional<std::vector<std::string>> fields;
  bool include_dependencies = false;
  std::optional<std::map<std::string, std::string, std::less<>>> bindings;

  static FromPy<PyFindOptions> from_py(PyObject* obj);

  // The options as the engine's find_all takes them; this record is left moved from.
  FindOptions to_find_options() &&;
};

// The `options` argument of a write method (null when omitted). Omitted, None, or options
// whose `checksum_mode` is absent or None give the default options, which select no checksum.
// Options that cannot be read raise ValueError; a mode text that is not one of "none",
// "source", "converted", "snapshot" and "all" raises VemoError (InvalidChecksumMode).
[[nodiscard]] PyResult<WriteOptions> parse_write_options(PyObject* options);

// A `checksum_mode` text parsed; an unknown one raises VemoError (InvalidChecksumMode).
[[nodiscard]] PyResult<ChecksumMode> parse_checksum_mode(std::string_view text);

// A list-like object of code units, in order; the first unreadable one fails the whole list.
FromPy<std::vector<CodeUnit>> read_code_units(PyObject* obj);

// One element of the `provided` list of validate_script_io; both keys are required.
FromPy<script_io::ProvidedIo> provided_io_from_py(PyObject* obj);

// The updates of one unit: (dotted path, value) pairs, unique and in ascending byte order of
// the paths, so that a path always comes after every path that is a prefix of it.
using UpdateList = std::vector<std::pair<std::string, nlohmann::json>>;

// A mapping of dotted paths to free-form values; a key met twice keeps its last value.
FromPy<UpdateList> read_updates(PyObject* obj);

// A sequence of (id, updates) pairs, in sequence order; each item a sequence of exactly two.
FromPy<std::vector<std::pair<std::string, UpdateList>>> read_update_batch(PyObject* obj);

// A list-like object of provided references, in order.
FromPy<std::vector<script_io::ProvidedIo>> read_provided_io(PyObject* obj);

}  // namespace vemo::python
