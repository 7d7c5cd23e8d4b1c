/*
 * Treats a failed digest as file-not-found only when its OS error is no_such_file_or_directory.
 */
#include "core/checksum/checksum_files.h"

#include <system_error>

namespace vemo::checksum {

bool is_file_not_found(const Error& error) {
  const OsError* os = error.os_error();
  return os != nullptr && os->is(std::errc::no_such_file_or_directory);
}

}  // namespace vemo::checksum
