#pragma once

// The failure value of the unified logger. It depends on nothing but the standard library, so
// the error model can read it without depending on the logger itself.

#include <string>
#include <system_error>
#include <variant>

namespace vemo::logger {

struct LoggerError {
  // An unknown level text. `message` is already the whole text:
  // "Invalid log level '<text>': expected one of debug, info, warn, error".
  struct InvalidLevel {
    std::string message;
  };
  // A failed file-system call: `op` is "create_dir_all" or "open", `path` the directory's or
  // file's path as display text, `source` what the operating system reported.
  struct File {
    std::string op;
    std::string path;
    std::error_code source;
  };

  std::variant<InvalidLevel, File> value;
};

}  // namespace vemo::logger
