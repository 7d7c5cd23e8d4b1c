#include "python/lib/code_unit_registry.h"

#include "core/registry/registry.h"
#include "python/binding/arguments.h"
#include "python/binding/call.h"
#include "python/binding/classes.h"
#include "python/binding/process_wide.h"
#include "python/lib/module.h"
#include "python/lib/vemo_error.h"

namespace vemo::python {
namespace {

constexpr const char* kClassName = "CodeUnitRegistry";

constexpr const char* kPathParams[] = {"path"};
constexpr Signature kExists{kClassName, "exists", kPathParams, 1};
constexpr Signature kInit{kClassName, "init", kPathParams, 1};
constexpr Signature kOpen{kClassName, "open", kPathParams, 1};

// The new instance wrapping a registry that init or open returned.
Ref wrap(Result<CodeUnitRegistry> registry) {
  if (!registry) return raise_vemo_error(std::move(registry.error()));
  PyObject* cls = code_unit_registry_class();
  if (cls == nullptr) return {};
  return new_instance(cls, std::move(*registry));
}

Ref exists(PyObject*, const Arguments& args) {
  auto path = args.text(0);
  if (!path) return {};
  return Ref::borrow(CodeUnitRegistry::exists(*path) ? Py_True : Py_False);
}

Ref init(PyObject*, const Arguments& args) {
  auto path = args.text(0);
  if (!path) return {};
  return wrap(CodeUnitRegistry::init(*path));
}

Ref open(PyObject*, const Arguments& args) {
  auto path = args.text(0);
  if (!path) return {};
  return wrap(CodeUnitRegistry::open(*path));
}

PyMethodDef* methods() {
  static PyMethodDef table[] = {
      method_entry<kExists, exists>(METH_STATIC, "exists(path)\n--\n\n"),
      method_entry<kInit, init>(METH_STATIC,
                                "init(path)\n--\n\nInitialize a new registry at the given path"),
      method_entry<kOpen, open>(METH_STATIC,
                                "open(path)\n--\n\nOpen an existing registry at the given path"),
      {nullptr, nullptr, 0, nullptr},
  };
  return table;
}

}  // namespace

PyObject* code_unit_registry_class() {
  static ProcessWide cls;
  return cls.get([] {
    return create_class(wrapper_class_spec<CodeUnitRegistry>(
        kModuleName, kClassName, "Python wrapper for CodeUnitRegistry", methods()));
  });
}

}  // namespace vemo::python
