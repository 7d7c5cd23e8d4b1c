#pragma once

// The result of every batch write, of update_where and of schema migration: which units were
// written, which failed and why, and which further units the write hooks wrote.

#include <string>
#include <vector>

#include "core/error/error.h"

namespace vemo {

struct BatchFailure {
  std::string id;  // "unknown" for a created unit without id, "_sync" for a failed directory sync
  ErrorInfo error;
};

struct BatchResult {
  std::vector<std::string> succeeded;
  std::vector<BatchFailure> failed;
  std::vector<std::string> side_effect_ids;  // written by the hooks beyond the batch
};

}  // namespace vemo
