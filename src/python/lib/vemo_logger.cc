#include "python/lib/vemo_logger.h"

#include "logger/logger.h"
#include "python/binding/classes.h"
#include "python/binding/process_wide.h"
#include "python/lib/module.h"

namespace vemo::python {

// Each instance owns one logger, whose log file closes when the instance is deallocated.
PyObject* vemo_logger_class() {
  static ProcessWide cls;
  return cls.get([] {
    return create_class(wrapper_class_spec<logger::Logger>(
        kModuleName, "VemoLogger", "Python wrapper for the unified VEMO logger.", nullptr));
  });
}

}  // namespace vemo::python
