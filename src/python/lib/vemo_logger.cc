#include "python/lib/vemo_logger.h"

#include "python/binding/classes.h"
#include "python/binding/process_wide.h"
#include "python/lib/module.h"

namespace vemo::python {

// No instance exists until the class has the static methods that open a logger, so its
// instances hold nothing yet.
PyObject* vemo_logger_class() {
  static ProcessWide cls;
  return cls.get([] {
    return create_class({kModuleName, "VemoLogger", "Python wrapper for the unified VEMO logger.",
                         static_cast<int>(sizeof(PyObject)), nullptr, nullptr});
  });
}

}  // namespace vemo::python
