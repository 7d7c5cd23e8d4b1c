#pragma once

// A data-parallel pass over numbered items on the process-wide pool, with the failure rule that
// every pass of the registry follows: the first error stored wins, later ones are dropped, and
// once one is stored no further item is started.

#include <cstddef>
#include <functional>
#include <optional>

#include "core/error/error.h"

namespace vemo::registry {

// Runs `item` for every index in [0, count) and waits for the pass. Returns the first error
// stored, or none when every item succeeded. Items may run on any pool thread in any order.
[[nodiscard]] std::optional<Error> run_parallel_pass(
    std::size_t count, const std::function<Result<void>(std::size_t)>& item);

}  // namespace vemo::registry
