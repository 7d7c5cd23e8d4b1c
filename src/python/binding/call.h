#pragma once

// Method table entries and the call wrapper through which Python enters every method and
// module function. A callable is a Signature, a documentation text that opens with its text
// signature, and a body:
//
//   constexpr const char* kPathParams[] = {"path"};
//   constexpr Signature kInit{"CodeUnitRegistry", "init", kPathParams, 1};
//   Ref init(PyObject* self, const Arguments& args);
//   PyMethodDef* methods() {
//     static PyMethodDef table[] = {
//         method_entry<kInit, init>(METH_STATIC, "init(path)\n--\n\nInitialize ..."), ...};
//     return table;
//   }
//
// A body returns a new reference, or an empty Ref with the Python error set. It runs with the
// interpreter lock held throughout, and anything it throws becomes the panic exception.
//
// An entry is no constant expression (its function is cast to the table's pointer type), so a
// table of entries is a function-local static, filled on first use during import: loading the
// library runs none of the module's code.

#include "python/binding/python_api.h"

#include "python/binding/arguments.h"
#include "python/binding/classes.h"
#include "python/binding/fault.h"
#include "python/binding/ref.h"

namespace vemo::python {

using Body = Ref (*)(PyObject* self, const Arguments& args);
using NoArgsBody = Ref (*)(PyObject* self);

namespace detail {

template <const Signature& signature, Body body>
PyObject* call_with_arguments(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
  return guard<PyObject*>(nullptr, [&] {
    Arguments bound(signature);
    if (!bound.bind(args, kwargs)) return static_cast<PyObject*>(nullptr);
    return body(self, bound).release();
  });
}

template <NoArgsBody body>
PyObject* call_without_arguments(PyObject* self, PyObject*) noexcept {
  return guard<PyObject*>(nullptr, [&] { return body(self).release(); });
}

template <typename F>
PyCFunction as_cfunction(F* function) {
  // The interpreter calls the entry by the signature its flags name.
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

}  // namespace detail

// An entry taking positional and keyword arguments. `flags` adds METH_STATIC for a static
// method. `doc` must have static storage.
template <const Signature& signature, Body body>
PyMethodDef method_entry(int flags, const char* doc) {
  return {signature.name,
          detail::as_cfunction(&detail::call_with_arguments<signature, body>),
          METH_VARARGS | METH_KEYWORDS | flags, doc};
}

// An entry taking no argument: the interpreter refuses any with its own TypeError.
template <NoArgsBody body>
PyMethodDef no_args_entry(const char* name, const char* doc) {
  return {name, detail::as_cfunction(&detail::call_without_arguments<body>), METH_NOARGS, doc};
}

// The bodies of the bound methods of a class whose instances wrap a T (classes.h). `self` must
// be an instance of cls(), and `body` runs on the wrapped value while a shared borrow of the
// instance is held; the arguments are read by `body`, after the check of `self`:
//
//   template <Ref (*body)(Logger&, const Arguments&)>
//   constexpr Body bound = &bound_method<Logger, &vemo_logger_class, body>;
//   method_entry<kInfo, bound<info>>(0, "info($self, message)\n--\n\n")
template <typename T, PyObject* (*cls)(), typename F>
Ref with_instance(PyObject* self, F&& body) {
  auto instance = instance_of<T>(self, cls());
  if (!instance) return {};
  SharedBorrow<T> value(*instance);
  return body(*value);
}

template <typename T, PyObject* (*cls)(), Ref (*body)(T&, const Arguments&)>
Ref bound_method(PyObject* self, const Arguments& args) {
  return with_instance<T, cls>(self, [&args](T& value) { return body(value, args); });
}

template <typename T, PyObject* (*cls)(), Ref (*body)(T&)>
Ref bound_method_without_arguments(PyObject* self) {
  return with_instance<T, cls>(self, [](T& value) { return body(value); });
}

}  // namespace vemo::python
