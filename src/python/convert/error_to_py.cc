/*
 * Turns the table of error codes into a new Python list of (name, code) tuples.
 */
#include "python/convert/error_to_py.h"

namespace vemo::python {
namespace {

Ref pair_to_py(const std::pair<std::string, std::int32_t>& entry) {
  Ref tuple = created(PyTuple_New(2));
  // PyTuple_SetItem steals each released reference, so the tuple alone owns both items.
  PyTuple_SetItem(tuple.get(), 0, new_str(entry.first).release());  // steals
  PyTuple_SetItem(tuple.get(), 1, new_int(entry.second).release());
  return tuple;
}

}  // namespace

Converted error_codes_to_py(const std::vector<std::pair<std::string, std::int32_t>>& table) {
  return list_of(table, [](const auto& entry) { return Converted(pair_to_py(entry)); });
}

}  // namespace vemo::python
