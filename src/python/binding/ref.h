#pragma once

// The owning handle of a Python reference, and the result of a step that may leave a Python
// exception set.

#include "python/binding/python_api.h"

#include <expected>
#include <utility>

namespace vemo::python {

// Owns one strong reference, or none. Move-only: ~Ref() drops the reference on every path, so
// an early return never leaks and no cleanup label is needed.
class Ref {
 public:
  Ref() noexcept = default;
  Ref(Ref&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) Py_XDECREF(std::exchange(obj_, std::exchange(other.obj_, nullptr)));
    return *this;
  }
  ~Ref() { Py_XDECREF(obj_); }

  // Takes over a new reference (null allowed: an API call that failed).
  static Ref steal(PyObject* obj) noexcept { return Ref(obj); }
  // Adds a reference of its own to a borrowed one.
  static Ref borrow(PyObject* obj) noexcept {
    Py_XINCREF(obj);
    return Ref(obj);
  }

  PyObject* get() const noexcept { return obj_; }
  // Hands the reference to the caller (usually Python itself) and leaves this handle empty.
  PyObject* release() noexcept { return std::exchange(obj_, nullptr); }
  explicit operator bool() const noexcept { return obj_ != nullptr; }

 private:
  explicit Ref(PyObject* obj) noexcept : obj_(obj) {}

  PyObject* obj_ = nullptr;
};

// The failure of a step that has set a Python exception, which travels up unchanged.
struct Raised {};

template <typename T>
using PyResult = std::expected<T, Raised>;

inline std::unexpected<Raised> raised() { return std::unexpected(Raised{}); }

}  // namespace vemo::python
