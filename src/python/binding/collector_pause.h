#pragma once

// Pausing the interpreter's cyclic garbage collector while a large result is built.

#include "python/binding/python_api.h"

namespace vemo::python {

// Holds the cyclic collector off for its lifetime and then restores the state it found. Building
// tens of thousands of fresh dicts and lists otherwise sets off collection after collection, each
// walking every container made so far, although none of them can be part of a cycle. The GIL
// must be held from construction to destruction, so no other code sees the collector paused.
class CollectorPause {
 public:
  CollectorPause() : was_enabled_(PyGC_Disable() == 1) {}
  ~CollectorPause() {
    if (was_enabled_) PyGC_Enable();
  }
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;

 private:
  const bool was_enabled_;
};

}  // namespace vemo::python
