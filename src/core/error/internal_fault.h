#pragma once

// Internal faults: an expectation that this library's own code or data guarantees did not hold
// (the carried schema does not compile, a digest does not look like one). Such a fault is no
// Error: no input or environment causes it, and no caller can act on it. It is thrown, so that
// the process goes on, and the Python layer reports it as its panic exception.

#include <stdexcept>
#include <string_view>

namespace vemo {

class InternalFault : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Throws an InternalFault whose message is the assertion that failed, followed by ": " and the
// detail when there is one ("embedded schema compiles: <why not>").
[[noreturn]] void fail_internal(std::string_view assertion, std::string_view detail = {});

}  // namespace vemo
