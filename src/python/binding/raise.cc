/*
 * Decodes the text to a str, replacing bytes that are not UTF-8, and makes it the message of a new
 * exception of the given type; when decoding fails, the decoder's own error stays pending.
 */
#include "python/binding/raise.h"

#include <iterator>

#include "python/binding/ref.h"

namespace vemo::python {

void raise_text(PyObject* type, std::string_view text) noexcept {
  Ref message = Ref::steal(PyUnicode_DecodeUTF8(text.data(), std::ssize(text), "replace"));
  if (!message) return;
  PyErr_SetObject(type, message.get());
}

}  // namespace vemo::python
