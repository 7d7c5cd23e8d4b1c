/*
 * Creates Python objects for the writers of records, passing each C API result through created,
 * which ends the call when the result is null. DictBuilder records its first failure, skips every
 * later insertion and hands that failure back from finish().
 */
#include "python/convert/py_objects.h"

namespace vemo::python {

Ref new_str(std::string_view text) {
  return created(PyUnicode_FromStringAndSize(text.data(), std::ssize(text)));
}
Ref new_int(std::int64_t value) { return created(PyLong_FromLongLong(value)); }
Ref new_uint(std::uint64_t value) { return created(PyLong_FromUnsignedLongLong(value)); }
Ref new_float(double value) { return created(PyFloat_FromDouble(value)); }
// The bool and None singletons get an added reference, so each caller owns one like any other new
// object.
Ref new_bool(bool value) { return Ref::borrow(value ? Py_True : Py_False); }
Ref new_none() { return Ref::borrow(Py_None); }

DictBuilder::DictBuilder() : dict_(created(PyDict_New())) {}

// A plain Ref is wrapped as a successful conversion and goes through the same path.
void DictBuilder::set(const char* key, Ref value) { set(key, Converted(std::move(value))); }

void DictBuilder::set(const char* key, Converted value) {
  // After a failure the key str is not even created.
  if (failure_) return;
  set(created(PyUnicode_FromString(key)), std::move(value));
}

void DictBuilder::set(Ref key, Converted value) {
  if (failure_) return;
  if (!value) {
    failure_ = std::move(value.error());
  } else if (PyDict_SetItem(dict_.get(), key.get(), value->get()) < 0) {
    // A refused insertion leaves a Python error pending; its text is taken into the failure.
    failure_ = ConvertError{take_error_text()};
  }
}

Converted DictBuilder::finish() && {
  // finish() needs an rvalue, so the builder is spent; on failure the partly filled dict is
  // released with it.
  if (failure_) return std::unexpected(std::move(*failure_));
  return std::move(dict_);
}

}  // namespace vemo::python
