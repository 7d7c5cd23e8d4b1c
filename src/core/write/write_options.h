#pragma once

// The options of every write operation, handed to every write hook.

#include "core/checksum/checksum_mode.h"

namespace vemo {

struct WriteOptions {
  // The file checksums the hooks recompute; the default selects none, like "none".
  ChecksumMode checksum_mode{};
};

}  // namespace vemo
