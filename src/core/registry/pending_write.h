#pragma once

// One planned change of a unit file, handed from the planning of a write through the hooks to
// the parallel application.

#include <optional>
#include <string>

#include "core/types/records.h"

namespace vemo {

struct PendingWrite {
  std::optional<CodeUnit> before{};  // the stored unit, when there is one
  std::optional<CodeUnit> after{};   // absent: the unit file is removed
  std::string id{};
};

}  // namespace vemo
