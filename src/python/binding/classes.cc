#include "python/binding/classes.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "python/binding/fault.h"
#include "python/binding/object_text.h"
#include "python/binding/raise.h"

// PyMemberDef and its type codes.
#include <structmember.h>

namespace vemo::python {
namespace {

// The classes have no constructor: instances come only from their static methods. Without a
// tp_new of its own the class would inherit object.__new__ and hand out an empty instance.
PyObject* refuse_new(PyTypeObject* type, PyObject*, PyObject*) {
  return guard<PyObject*>(nullptr, [type]() -> PyObject* {
    auto* cls = reinterpret_cast<PyObject*>(type);
    std::string text = fmt::format("cannot create '{}.{}' instances",
                                   str_attr_or(cls, "__module__", "<unknown>"),
                                   str_attr_or(cls, "__qualname__", "<unknown>"));
    raise_text(PyExc_TypeError, text);
    return nullptr;
  });
}

// A type spec whose name has no module part leaves __module__ unset, and the interpreter then
// warns (DeprecationWarning, an error under -W error) while it creates the type, unless the new
// type's dictionary already holds "__module__". A read-only member of that name, which always
// reads None, is there before the check; create_class replaces it by the module's name at once.
PyMemberDef kModulePlaceholder[] = {
    {"__module__", T_NONE, 0, READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

}  // namespace

PyObject* create_class(const ClassSpec& spec) {
  std::vector<PyType_Slot> slots = {
      {Py_tp_doc, const_cast<char*>(spec.doc)},
      {Py_tp_new, reinterpret_cast<void*>(&refuse_new)},
      {Py_tp_members, kModulePlaceholder},
      {Py_tp_dealloc, reinterpret_cast<void*>(spec.dealloc)},
  };
  if (spec.methods != nullptr) slots.push_back({Py_tp_methods, spec.methods});
  slots.push_back({0, nullptr});

  // No Py_TPFLAGS_BASETYPE: the class cannot be subclassed. Without a dictionary or weak-list
  // offset, instances have neither.
  PyType_Spec type_spec = {spec.name, spec.basicsize, 0, Py_TPFLAGS_DEFAULT, slots.data()};
  Ref cls = Ref::steal(PyType_FromSpec(&type_spec));
  if (!cls) return nullptr;
  Ref module = created(PyUnicode_FromString(spec.module));
  if (PyObject_SetAttrString(cls.get(), "__module__", module.get()) < 0) return nullptr;
  return cls.release();
}

namespace detail {

std::unexpected<Raised> refuse_foreign_self(PyObject* self, PyObject* cls) {
  std::string text = fmt::format("'{}' object is not an instance of '{}'", type_qualname(self),
                                 str_attr_or(cls, "__qualname__", "<unknown>"));
  raise_text(PyExc_TypeError, text);
  return raised();
}

}  // namespace detail
}  // namespace vemo::python
