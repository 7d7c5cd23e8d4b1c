/*
 * Joins the failed assertion and any detail into the message, then throws an InternalFault.
 */
#include "core/error/internal_fault.h"

#include <string>

namespace vemo {

void fail_internal(std::string_view assertion, std::string_view detail) {
  std::string message(assertion);
  if (!detail.empty()) message.append(": ").append(detail);
  throw InternalFault(message);
}

}  // namespace vemo
