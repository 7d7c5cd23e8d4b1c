#pragma once

// Building new Python objects from records. Creating an object cannot fail as a conversion:
// when the C API cannot create one, the pending error is reported as unraisable and a Fault
// ends the call. The one conversion failure is an insertion that the host refuses; its text
// ("TypeName: text") reaches the caller, usually as RuntimeError.

#include "python/binding/python_api.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/binding/fault.h"
#include "python/binding/ref.h"

namespace vemo::python {

struct ConvertError {
  std::string text;
};

// A new object, or the failure of the conversion that was building it.
using Converted = std::expected<Ref, ConvertError>;

Ref new_str(std::string_view text);
Ref new_int(std::int64_t value);
Ref new_uint(std::uint64_t value);
Ref new_float(double value);
Ref new_bool(bool value);
Ref new_none();

// Builds one new dict, inserting keys in the order of the calls. After the first refused
// insertion, or a failed value, later calls do nothing and finish() returns that failure.
class DictBuilder {
 public:
  DictBuilder();

  void set(const char* key, Ref value);
  void set(const char* key, Converted value);
  void set(Ref key, Converted value);

  Converted finish() &&;

 private:
  Ref dict_;
  std::optional<ConvertError> failure_;
};

// A new list of `convert(item)` for every item in order, or the first item's failure (the
// elements converted so far are released). The list is created at its final length.
template <typename Range, typename Convert>
Converted list_of(const Range& items, Convert&& convert) {
  std::vector<Ref> elements;
  elements.reserve(std::size(items));
  for (const auto& item : items) {
    Converted element = convert(item);
    if (!element) return std::unexpected(std::move(element.error()));
    elements.push_back(std::move(*element));
  }
  Ref list = created(PyList_New(std::ssize(elements)));
  for (std::size_t i = 0; i < elements.size(); ++i) {
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), elements[i].release());  // steals
  }
  return list;
}

}  // namespace vemo::python
