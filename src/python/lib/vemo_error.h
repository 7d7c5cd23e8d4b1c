#pragma once

// The exception VemoError, the one way an Error of the core reaches Python, and the other
// ways a body ends with an exception.

#include "python/binding/python_api.h"

#include "core/error/error.h"
#include "python/binding/ref.h"
#include "python/convert/py_objects.h"
#include "python/convert/read_error.h"

namespace vemo::python {

// The type vemo_state.VemoError (borrowed), created on the first call and kept for the
// process. A failure to create it is a Fault.
PyObject* vemo_error_type();

// The VemoError to raise for `error`: its message as the one argument, `error_code` and, when
// it can be built, `info` (ErrorInfo as a dict). Empty, with an exception set, only when the
// exception object itself cannot be created.
Ref to_vemo_error(Error error);

// Raises `error` as VemoError; returns the empty Ref a body returns on failure. When an
// exception is set already (Python code that the core ran raised it), that one stands instead.
Ref raise_vemo_error(Error error);

// Raises the failure of reading an argument as ValueError with exactly its text; returns the
// empty Ref a body returns on failure.
Ref raise_read_error(const ReadError& error);

// A converted result as a body's return value; a failed conversion raises RuntimeError with
// its text.
Ref return_converted(Converted value);

// The value of a core operation, converted by `convert`, as a body's return value; an Error
// raises VemoError, a failed conversion RuntimeError.
template <typename T, typename Convert>
Ref return_result(Result<T> result, Convert&& convert) {
  if (!result) return raise_vemo_error(std::move(result.error()));
  return return_converted(convert(*result));
}

// None after a core operation that returns nothing; an Error raises VemoError.
Ref return_none(Result<void> result);

}  // namespace vemo::python
