#pragma once

// The operating system's I/O error as the error model keeps it: the error number (so callers can
// test its kind, e.g. not found) or, for a failure that has no number, a message of its own.

#include <string>
#include <system_error>

namespace vemo {

class OsError {
 public:
  OsError() = default;
  // An error carrying an operating-system error number (errno) or any std::error_code.
  explicit OsError(std::error_code code) : code_(code) {}
  // A failure that the system itself detected and that has no error number.
  static OsError custom(std::string message, std::errc kind = std::errc::io_error);
  // The calling thread's current errno.
  static OsError last();

  const std::error_code& code() const { return code_; }
  bool is(std::errc kind) const { return code_ == kind; }

  // "No such file or directory (os error 2)" for a numbered error; the own message otherwise.
  std::string to_string() const;

 private:
  std::error_code code_;
  std::string custom_message_;
};

}  // namespace vemo
