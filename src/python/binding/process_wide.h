#pragma once

// Python objects that exist once per process: created on first use under a once-only guard,
// shared by every module object made from the library, and never released.

#include "python/binding/python_api.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "python/binding/fault.h"

namespace vemo::python {

// Takes `mutex` for the calling thread, which holds the interpreter lock. While another thread
// holds the mutex the interpreter lock is let go, so that thread can finish its creation.
std::unique_lock<std::mutex> lock_letting_go_of_interpreter(std::mutex& mutex);

class ProcessWide {
 public:
  ProcessWide() = default;
  ProcessWide(const ProcessWide&) = delete;
  ProcessWide& operator=(const ProcessWide&) = delete;

  // The object (borrowed). `create` runs at most once at a time and returns a new reference,
  // or null with the Python error set; a failed creation is tried again on the next call. A
  // Fault thrown by `create` passes through.
  template <typename Create>
  PyObject* get(Create&& create) {
    if (PyObject* existing = value_.load(std::memory_order_acquire)) return existing;
    auto lock = lock_letting_go_of_interpreter(mutex_);
    if (PyObject* existing = value_.load(std::memory_order_acquire)) return existing;
    PyObject* made = create();
    if (made != nullptr) value_.store(made, std::memory_order_release);
    return made;
  }

  // As get(), but a failed creation throws a Fault with `what`, ": " and the Python error's text
  // (the error is cleared).
  template <typename Create>
  PyObject* get_or_fault(Create&& create, std::string_view what) {
    PyObject* made = get(std::forward<Create>(create));
    if (made == nullptr) throw Fault(std::string(what) + ": " + take_error_text());
    return made;
  }

 private:
  std::atomic<PyObject*> value_{nullptr};
  std::mutex mutex_;
};

}  // namespace vemo::python
