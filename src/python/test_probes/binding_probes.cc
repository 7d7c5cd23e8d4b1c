/*
 * Supplies three test probes of the binding layer as a static method table. _probe_fault throws a
 * C++ exception from inside a call. _probe_bind hands back what the binder made of four
 * parameters, of which three are required. _probe_extract passes a value to one of the Arguments
 * extraction methods and returns the result as a new object.
 */
#include "python/test_probes/binding_probes.h"

#include <stdexcept>
#include <string>

#include "python/binding/call.h"
#include "python/binding/raise.h"
#include "python/convert/py_objects.h"
#include "python/lib/vemo_error.h"

namespace vemo::python {
namespace {

// Throws, as a broken expectation inside a call would.
Ref probe_fault(PyObject*) { throw std::logic_error("deliberate fault inside a call"); }

constexpr const char* kBindParams[] = {"first", "second", "third", "fourth"};
// With three of the four parameters required, only `fourth` may be omitted. The null owner marks a
// plain function, not a method.
constexpr Signature kBind{nullptr, "_probe_bind", kBindParams, 3};

// The four arguments as bound, None for an omitted one.
Ref probe_bind(PyObject*, const Arguments& args) {
  Ref tuple = created(PyTuple_New(4));
  for (std::size_t i = 0; i < 4; ++i) {
    // PyTuple_SetItem takes over a reference, so each borrowed argument, or None in its place,
    // gains its own reference before being released into the tuple.
    PyTuple_SetItem(tuple.get(), static_cast<Py_ssize_t>(i),
                    Ref::borrow(args[i] != nullptr ? args[i] : Py_None).release());
  }
  return tuple;
}

constexpr const char* kExtractParams[] = {"kind", "value"};
constexpr Signature kExtract{nullptr, "_probe_extract", kExtractParams, 2};

Ref text_or_none(const std::optional<std::string>& text) {
  return text ? new_str(*text) : new_none();
}

// `value` extracted as `kind` says ("text", "optional_text", "text_list", "text_map") and
// handed back as a new object.
Ref probe_extract(PyObject*, const Arguments& args) {
  auto kind = args.text(0);
  if (!kind) return {};
  if (*kind == "text") {
    auto text = args.text(1);
    return text ? new_str(*text) : Ref();
  }
  if (*kind == "optional_text") {
    auto text = args.optional_text(1);
    // An empty outer optional means the read failed; an empty inner value comes back as None.
    return text ? text_or_none(*text) : Ref();
  }
  if (*kind == "text_list") {
    auto texts = args.text_list(1);
    if (!texts) return {};
    // A None value gives a missing list, and the probe hands back None for it.
    if (!*texts) return new_none();
    auto to_py = [](const std::string& text) { return Converted(new_str(text)); };
    return return_converted(list_of(**texts, to_py));
  }
  if (*kind == "text_map") {
    auto texts = args.text_map(1);
    if (!texts) return {};
    DictBuilder dict;
    for (const auto& [key, text] : *texts) dict.set(new_str(key), new_str(text));
    return return_converted(std::move(dict).finish());
  }
  // Any kind outside the four named ones gets a ValueError.
  raise_text(PyExc_ValueError, "unknown extraction kind");
  return {};
}

}  // namespace

// The table has no terminating entry; it is handed out as a span, so callers iterate over exactly
// its three entries.
std::span<PyMethodDef> binding_probes() {
  static PyMethodDef table[] = {
      no_args_entry<probe_fault>("_probe_fault", nullptr),
      method_entry<kBind, probe_bind>(0, nullptr),
      method_entry<kExtract, probe_extract>(0, nullptr),
  };
  return table;
}

}  // namespace vemo::python
