#pragma once

// Internal faults: broken expectations of the binding code itself, never a caller's mistake.
// Nothing thrown may cross into the interpreter: every entry point runs its body through
// guard(), which turns a C++ exception into the panic exception, a BaseException.

#include "python/binding/python_api.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "python/binding/ref.h"

namespace vemo::python {

class Fault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The pending Python exception as "TypeName: text" ("<exception str() failed>" in place of the
// text when str() fails); the exception is cleared. Without one pending, the text of a
// SystemError "attempted to fetch exception but none was set".
std::string take_error_text();

// `obj`, the result of a C API call that creates an object, as an owned reference. When the
// creation failed, the pending error is reported as unraisable and a Fault is thrown.
Ref created(PyObject* obj);

// The panic exception type (borrowed), derived from BaseException; null with an error set when
// it cannot be created.
PyObject* panic_type();

// Raises the panic exception with `text`.
void raise_panic(std::string_view text) noexcept;

// Runs `body` and returns what it returns; if it throws, raises the panic exception with the
// exception's text and returns `failed`. The process, the module and its instances go on.
template <typename R, typename Body>
R guard(R failed, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& fault) {
    raise_panic(fault.what());
  } catch (...) {
    raise_panic("unknown internal fault");
  }
  return failed;
}

}  // namespace vemo::python
