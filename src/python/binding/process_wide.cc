/*
 * Tries the mutex first and releases the interpreter lock only when it must block.
 */
#include "python/binding/process_wide.h"

namespace vemo::python {

std::unique_lock<std::mutex> lock_letting_go_of_interpreter(std::mutex& mutex) {
  std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
  if (lock.owns_lock()) return lock;
  PyThreadState* saved = PyEval_SaveThread();
  lock.lock();
  PyEval_RestoreThread(saved);
  return lock;
}

}  // namespace vemo::python
