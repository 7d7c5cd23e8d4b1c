#include "python/binding/fault.h"

#include "python/binding/object_text.h"
#include "python/binding/process_wide.h"

namespace vemo::python {

std::string take_error_text() {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) return "SystemError: attempted to fetch exception but none was set";
  PyErr_NormalizeException(&type, &value, &traceback);
  Ref type_ref = Ref::steal(type), value_ref = Ref::steal(value), tb_ref = Ref::steal(traceback);
  return str_attr_or(type, "__name__", "<unknown>") + ": " +
         str_or(value, "<exception str() failed>");
}

Ref created(PyObject* obj) {
  if (obj == nullptr) {
    PyErr_WriteUnraisable(nullptr);
    throw Fault("a Python object could not be created");
  }
  return Ref::steal(obj);
}

PyObject* panic_type() {
  static ProcessWide type;
  return type.get([] {
    return PyErr_NewExceptionWithDoc(
        "vemo_state.InternalFault",
        "An internal fault of the extension module. Derived from BaseException, so that\n"
        "`except Exception` does not swallow it.",
        PyExc_BaseException, nullptr);
  });
}

void raise_panic(std::string_view text) noexcept {
  try {
    Ref message = Ref::steal(PyUnicode_DecodeUTF8(text.data(), std::ssize(text), "replace"));
    if (!message) return;  // the MemoryError stays set
    if (PyObject* type = panic_type()) {
      PyErr_SetObject(type, message.get());
    } else {
      PyErr_SetObject(PyExc_SystemError, message.get());
    }
  } catch (...) {
    PyErr_SetString(PyExc_SystemError, "internal fault");
  }
}

}  // namespace vemo::python
