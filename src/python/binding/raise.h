#pragma once

// Setting the pending Python exception from a text of ours.

#include "python/binding/python_api.h"

#include <string_view>

namespace vemo::python {

// Sets an exception of `type` whose message is the whole of `text`: a NUL byte inside stays
// part of the message, and bytes that are not UTF-8 become U+FFFD. When the message cannot be
// created, the MemoryError of that failure is the pending exception instead.
void raise_text(PyObject* type, std::string_view text) noexcept;

}  // namespace vemo::python
