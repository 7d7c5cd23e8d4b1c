#include "python/lib/vemo_error.h"

#include "python/binding/process_wide.h"
#include "python/binding/raise.h"
#include "python/convert/error_to_py.h"

namespace vemo::python {

PyObject* vemo_error_type() {
  static ProcessWide type;
  // No docstring and no class dictionary: error_code and info are set on each instance.
  return type.get_or_fault(
      [] { return PyErr_NewException("vemo_state.VemoError", PyExc_Exception, nullptr); },
      "Failed to initialize new exception type.");
}

Ref to_vemo_error(Error error) {
  const ErrorInfo info = error.to_error_info();
  Ref exception = Ref::steal(
      PyObject_CallFunctionObjArgs(vemo_error_type(), new_str(info.message).get(), nullptr));
  if (!exception) return exception;
  // A failure to set either attribute leaves that attribute missing; the exception stands.
  if (PyObject_SetAttrString(exception.get(), "error_code", new_int(info.code).get()) < 0) {
    PyErr_Clear();
  }
  Converted info_dict = to_py(info);
  if (info_dict && PyObject_SetAttrString(exception.get(), "info", info_dict->get()) < 0) {
    PyErr_Clear();
  }
  return exception;
}

Ref raise_vemo_error(Error error) {
  // An exception already set was raised by Python code that the operation ran on its way (a
  // signal handler, while it waited for the writer's lock): the error only tells that the
  // operation stopped there, and the exception stands.
  if (PyErr_Occurred() != nullptr) return {};
  Ref exception = to_vemo_error(std::move(error));
  if (exception) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())), exception.get());
  }
  return {};
}

Ref raise_read_error(const ReadError& error) {
  raise_text(PyExc_ValueError, error.text);
  return {};
}

Ref return_converted(Converted value) {
  if (value) return std::move(*value);
  raise_text(PyExc_RuntimeError, value.error().text);
  return {};
}

Ref return_none(Result<void> result) {
  if (!result) return raise_vemo_error(std::move(result.error()));
  return new_none();
}

}  // namespace vemo::python
