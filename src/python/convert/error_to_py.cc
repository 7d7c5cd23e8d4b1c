#include "python/convert/error_to_py.h"

#include "python/convert/json_value.h"

namespace vemo::python {
namespace {

Ref pair_to_py(const std::pair<std::string, std::int32_t>& entry) {
  Ref tuple = created(PyTuple_New(2));
  PyTuple_SetItem(tuple.get(), 0, new_str(entry.first).release());  // steals
  PyTuple_SetItem(tuple.get(), 1, new_int(entry.second).release());
  return tuple;
}

}  // namespace

Converted to_py(const TraceEntry& entry) {
  DictBuilder dict;
  dict.set("location", new_str(entry.location));
  dict.set("message", new_str(entry.message));
  return std::move(dict).finish();
}

Converted to_py(const ErrorInfo& info) {
  DictBuilder dict;
  dict.set("code", new_int(info.code));
  dict.set("message", new_str(info.message));
  dict.set("trace", list_of(info.trace, [](const TraceEntry& entry) { return to_py(entry); }));
  if (info.details) dict.set("details", json_to_py(*info.details));
  return std::move(dict).finish();
}

Converted error_codes_to_py(const std::vector<std::pair<std::string, std::int32_t>>& table) {
  return list_of(table, [](const auto& entry) { return Converted(pair_to_py(entry)); });
}

}  // namespace vemo::python
