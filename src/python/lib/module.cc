/*
 * Builds the _native module by multi-phase initialisation. PyInit__native returns the definition,
 * and Python later runs exec_module, which calls module_init. module_init adds CodeUnitRegistry,
 * VemoLogger, the functions in a fixed order and finally VemoError. Every name goes through
 * add_name, which appends it to __all__ and then sets the attribute. Python errors travel back as
 * raised PyResults, while table mismatches throw Fault and guard turns them into -1.
 */
#include "python/lib/module.h"

#include <string>
#include <string_view>

#include "python/binding/fault.h"
#include "python/binding/raise.h"
#include "python/convert/py_objects.h"
#include "python/lib/code_unit_registry.h"
#include "python/lib/functions.h"
#include "python/lib/vemo_error.h"
#include "python/lib/vemo_logger.h"

namespace vemo::python {
namespace {

// The list __all__ of `module`, created empty when the module has none.
PyResult<Ref> all_list(PyObject* module) {
  // An AttributeError here only means that __all__ does not exist yet, so an empty list is made
  // and stored on the module.
  Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    // Any other lookup error is passed on unchanged.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return raised();
    PyErr_Clear();
    all = created(PyList_New(0));
    if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) return raised();
  } else if (!PyList_Check(all.get())) {
    raise_text(PyExc_TypeError, "the module's __all__ is not a list");
    return raised();
  }
  return all;
}

PyResult<void> add_class(PyObject* module, const char* name, PyObject* cls) {
  // A null class means its factory already failed with an exception set, so that exception is
  // reported as it stands.
  if (cls == nullptr) return raised();
  return add_name(module, new_str(name).get(), cls);
}

// The function object of `def`, bound to `module`, with the module's own name as __module__.
PyResult<Ref> bound_function(PyObject* module, PyMethodDef& def) {
  // The module's own name is passed as __module__, whatever name the package imports the module
  // under.
  Ref function = Ref::steal(PyCFunction_NewEx(&def, module, new_str(kModuleName).get()));
  if (!function) return raised();
  return function;
}

// The module functions in the order start-up adds them, which is also their order in __all__;
// the function table keeps another order.
constexpr std::string_view kFunctionsInAdditionOrder[] = {
    "generate_id",       "compute_file_checksum", "list_error_codes",       "query_reference",
    "validate_bindings", "validate_script_io",    "current_schema_version",
};

// A linear search by ml_name. A name missing from the table is a mismatch between two C++ tables
// and not a Python error, so it throws Fault.
PyMethodDef& function_entry(std::string_view name) {
  for (PyMethodDef& def : module_functions()) {
    if (def.ml_name == name) return def;
  }
  throw Fault(std::string("the module's function table has no entry ") + std::string(name));
}

// The function's own __name__ serves as the attribute key, so the attribute and the __all__ entry
// always equal the table's ml_name.
PyResult<void> add_function(PyObject* module, PyMethodDef& def) {
  auto function = bound_function(module, def);
  if (!function) return raised();
  Ref name = Ref::steal(PyObject_GetAttrString(function->get(), "__name__"));
  if (!name) return raised();
  if (!PyUnicode_Check(name.get())) {
    raise_text(PyExc_TypeError, "a module function's __name__ is not a str");
    return raised();
  }
  return add_name(module, name.get(), function->get());
}

int exec_module(PyObject* module) noexcept {
  // guard receives -1 as its fallback result for the C++ exceptions it handles, and -1 is what a
  // Py_mod_exec slot returns on failure.
  return guard<int>(-1, [module] {
    if (!PyModule_Check(module)) {
      raise_text(PyExc_TypeError, "the module's execution step was given a non-module");
      return -1;
    }
    return module_init(module) ? 0 : -1;
  });
}

// The slot list is terminated by the zero entry.
PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_module)},
    {0, nullptr},
};

PyModuleDef kModuleDef = {
    PyModuleDef_HEAD_INIT, kModuleName, "Python module definition",
    0,  // no per-module state: the classes and the exception type are process-wide
    nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace

PyResult<void> add_name(PyObject* module, PyObject* name, PyObject* value) {
  auto all = all_list(module);
  if (!all) return raised();
  if (PyList_Append(all->get(), name) < 0) {
    // Failing to append to a list that was just checked or created is treated as a fault, not as a
    // Python error, and the Python error text is carried in the message.
    throw Fault("could not append __name__ to __all__: " + take_error_text());
  }
  // The name is already in __all__ before the attribute is set.
  if (PyObject_SetAttr(module, name, value) < 0) return raised();
  return {};
}

// After a successful run, __all__ reads CodeUnitRegistry, VemoLogger, the seven functions in
// kFunctionsInAdditionOrder, then VemoError.
PyResult<void> module_init(PyObject* module) {
  if (!add_class(module, "CodeUnitRegistry", code_unit_registry_class())) return raised();
  if (!add_class(module, "VemoLogger", vemo_logger_class())) return raised();
  for (std::string_view name : kFunctionsInAdditionOrder) {
    if (!add_function(module, function_entry(name))) return raised();
  }
  return add_class(module, "VemoError", vemo_error_type());
}

}  // namespace vemo::python

// Only returns the definition. Multi-phase initialisation runs the exec slot later, once the
// module object exists.
PyMODINIT_FUNC PyInit__native() { return PyModuleDef_Init(&vemo::python::kModuleDef); }
