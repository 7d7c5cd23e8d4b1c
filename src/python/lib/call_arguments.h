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
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/types/enums.h"
#include "core/types/records.h"
#include "core/validation/script_io/script_io.h"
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
};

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
