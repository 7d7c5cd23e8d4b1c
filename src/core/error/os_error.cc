/*
 * Builds OsError values, either from an errc with a message of its own or from errno, and renders
 * them as text; a custom message takes precedence over the code's text.
 */
#include "core/error/os_error.h"

#include <cerrno>

#include <fmt/format.h>

namespace vemo {

OsError OsError::custom(std::string message, std::errc kind) {
  // The errc still sets the code, so is() also works on custom errors.
  OsError error(std::make_error_code(kind));
  error.custom_message_ = std::move(message);
  return error;
}

OsError OsError::last() { return OsError(std::error_code(errno, std::system_category())); }

std::string OsError::to_string() const {
  if (!custom_message_.empty()) return custom_message_;
  const auto& category = code_.category();
  if (category == std::system_category() || category == std::generic_category()) {
    return fmt::format("{} (os error {})", code_.message(), code_.value());
  }
  return code_.message();
}

}  // namespace vemo
