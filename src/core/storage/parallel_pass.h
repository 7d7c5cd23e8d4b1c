#pragma once

// The one data-parallel pass over numbered items on the process-wide pool. Every parallel loop
// of the registry runs through it; what a failing item does to the others is the caller's
// choice of OnFailure.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/error/error.h"

namespace vemo::registry {

enum class OnFailure : std::uint8_t {
  // The first error stored wins, later ones are dropped, and no item starts after it (which
  // item's error that is depends on scheduling).
  kStopAtFirstStored,
  // No item starts after a failure; the error is that of the lowest failed position among the
  // items tried.
  kStopAtLowestPosition,
  // Every item runs; the error is that of the lowest failed position, if any. Items that must
  // report every outcome store it themselves and return success.
  kRunEvery,
};

// Runs `item` for every index in [0, count) and waits for the pass. Returns the error that
// `rule` picks, or none when every item that ran succeeded. Items may run on any pool thread in
// any order.
[[nodiscard]] std::optional<Error> run_parallel_pass(
    std::size_t count, OnFailure rule, const std::function<Result<void>(std::size_t)>& item);

// Runs `first` and `second` at once on the pool (either may run its own passes) and waits for
// both.
void run_side_by_side(const std::function<void()>& first, const std::function<void()>& second);

// Frees what the items hold on the pool, each item left as a default-constructed one, then the
// list itself on the calling thread: freeing the units of a whole registry on one thread costs
// a good part of what loading them on every thread does.
template <typename T>
void release_in_parallel(std::vector<T> items) {
  (void)run_parallel_pass(items.size(), OnFailure::kRunEvery, [&](std::size_t i) -> Result<void> {
    std::destroy_at(&items[i]);
    std::construct_at(&items[i]);
    return {};
  });
}

// A piece of work started on the pool that the caller goes on beside and joins later. Joined at
// the latest when destroyed.
class BackgroundWork {
 public:
  explicit BackgroundWork(std::function<void()> work);
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;
  ~BackgroundWork();

  // Waits until the work is done (at once when it is); the calling thread may run it itself.
  void join();

 private:
  struct Running;
  std::unique_ptr<Running> running_;
};

}  // namespace vemo::registry
