// The test-only module _native_test_probes: the probes of binding_probes.h and codec_probes.h
// as module functions, never part of the installed package. It links its own copy of the
// library, so its process-wide objects (the panic exception type among them) are not those of
// _native.

#include "python/binding/python_api.h"

#include <span>

#include "python/binding/fault.h"
#include "python/binding/ref.h"
#include "python/convert/py_objects.h"
#include "python/test_probes/binding_probes.h"
#include "python/test_probes/codec_probes.h"

namespace vemo::python {
namespace {

constexpr const char* kProbeModuleName = "_native_test_probes";

PyResult<void> add_probes(PyObject* module) {
  Ref module_name = new_str(kProbeModuleName);
  for (std::span<PyMethodDef> probes : {binding_probes(), codec_probes()}) {
    for (PyMethodDef& def : probes) {
      Ref function = Ref::steal(PyCFunction_NewEx(&def, module, module_name.get()));
      if (!function || PyObject_SetAttrString(module, def.ml_name, function.get()) < 0) {
        return raised();
      }
    }
  }
  return {};
}

int exec_module(PyObject* module) noexcept {
  return guard<int>(-1, [module] { return add_probes(module) ? 0 : -1; });
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_module)},
    {0, nullptr},
};

PyModuleDef kModuleDef = {
    PyModuleDef_HEAD_INIT, kProbeModuleName, "Test-only probes of the Python layer",
    0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace vemo::python

PyMODINIT_FUNC PyInit__native_test_probes() { return PyModuleDef_Init(&vemo::python::kModuleDef); }
