#include "python/convert/result_to_py.h"

#include "python/convert/error_to_py.h"

namespace vemo::python {

Converted texts_to_py(const std::vector<std::string>& texts) {
  return list_of(texts, [](const std::string& text) { return Converted(new_str(text)); });
}

Converted to_py(const BatchFailure& failure) {
  DictBuilder dict;
  dict.set("id", new_str(failure.id));
  dict.set("error", to_py(failure.error));
  return std::move(dict).finish();
}

Converted to_py(const BatchResult& result) {
  DictBuilder dict;
  dict.set("succeeded", texts_to_py(result.succeeded));
  dict.set("failed",
           list_of(result.failed, [](const BatchFailure& failure) { return to_py(failure); }));
  dict.set("sideEffectIds", texts_to_py(result.side_effect_ids));
  return std::move(dict).finish();
}

}  // namespace vemo::python
