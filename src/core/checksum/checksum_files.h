#pragma once

// How the checksum module tells a missing file from other failures of a digest.

#include "core/error/error.h"

namespace vemo::checksum {

// Whether a digest failed because the operating system reports that the file does not exist.
bool is_file_not_found(const Error& error);

}  // namespace vemo::checksum
