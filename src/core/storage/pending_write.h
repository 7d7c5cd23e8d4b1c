#pragma once

// What a write operation plans before anything reaches the disk: one planned change of one unit
// file.

#include <optional>
#include <string>

#include "core/types/records.h"

namespace vemo {

// One planned change of the unit file registry::unit_file_path(root, id), handed from the
// planning of a write through the hooks to the parallel application.
struct PendingWrite {
  std::optional<CodeUnit> before{};  // the stored document; absent when nothing was stored
  std::optional<CodeUnit> after{};   // the document to store; absent: the file is removed
  std::string id{};
};

}  // namespace vemo
