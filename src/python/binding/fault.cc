/*
 * Turns a pending Python error into text, wraps the results of object-creating calls, and raises
 * the module's panic exception. panic_type creates that exception type once per process in a
 * ProcessWide slot. If the type cannot be made, raise_panic falls back to SystemError.
 */
#include "python/binding/fault.h"

#include "python/binding/object_text.h"
#include "python/binding/process_wide.h"
#include "python/binding/raise.h"

namespace vemo::python {

std::string take_error_text() {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) return "SystemError: attempted to fetch exception but none was set";
  // Normalizing makes `value` an instance, so str() gives the exception's message.
  PyErr_NormalizeException(&type, &value, &traceback);
  Ref type_ref = Ref::steal(type), value_ref = Ref::steal(value), tb_ref = Ref::steal(traceback);
  return str_attr_or(type, "__name__", "<unknown>") + ": " +
         str_or(value, "<exception str() failed>");
}

Ref created(PyObject* obj) {
  if (obj == nullptr) {
    // This reports the pending error and clears it, so the thrown Fault does not leave a stale
    // Python error behind.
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
  PyObject* type = nullptr;
  // panic_type may throw a Fault from its creation. The function is noexcept, so every exception
  // is caught and the fallback is used.
  try {
    type = panic_type();
  } catch (...) {
  }
  if (type == nullptr) {
    // The creation's error is cleared so that raise_text sets a fresh one.
    PyErr_Clear();
    type = PyExc_SystemError;
  }
  raise_text(type, text);
}

}  // namespace vemo::python
