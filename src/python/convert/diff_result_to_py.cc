// The binding and script-IO diffs as Python dicts.

#include "python/convert/result_to_py.h"

#include "core/bindings/bindings.h"
#include "core/validation/script_io/script_io.h"

namespace vemo::python {

// Builds a dict with the keys "missing", "extra" and "empty" in that order; the first list that
// fails to convert is the dict's failure.
Converted to_py(const bindings::BindingsDiff& diff) {
  DictBuilder dict;
  dict.set("missing", texts_to_py(diff.missing));
  dict.set("extra", texts_to_py(diff.extra));
  dict.set("empty", texts_to_py(diff.empty));
  return std::move(dict).finish();
}

// The same shape with "direction_mismatch" as its third key.
Converted to_py(const script_io::ScriptIoDiff& diff) {
  DictBuilder dict;
  dict.set("missing", texts_to_py(diff.missing));
  dict.set("extra", texts_to_py(diff.extra));
  dict.set("direction_mismatch", texts_to_py(diff.direction_mismatch));
  return std::move(dict).finish();
}

}  // namespace vemo::python
