/*
 * Runs numbered items through one TBB parallel_for. A KeptError collects the failures under the
 * caller's OnFailure rule and cancels the pass's task_group_context when the rule says to stop.
 * run_side_by_side hands its two calls to parallel_invoke. BackgroundWork keeps a task_group in a
 * heap-held Running, so join may be called repeatedly and the destructor joins last.
 */
#include "core/storage/parallel_pass.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace vemo::registry {
namespace {

// The error a pass returns, kept by its rule as the items fail.
class KeptError {
 public:
  explicit KeptError(OnFailure rule) : rule_(rule) {}

  // Whether no further item may start.
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

  void store(std::size_t position, Error error, tbb::task_group_context& pass) {
    std::lock_guard guard(mutex_);
    // The first error is always kept; under kStopAtFirstStored later ones are dropped, otherwise a
    // lower position replaces it: under kRunEvery, item 7 failing and then item 3 leaves item 3's
    // error.
    const bool keep = !error_ || (rule_ != OnFailure::kStopAtFirstStored && position < position_);
    if (keep) {
      error_.emplace(std::move(error));
      position_ = position;
    }
    if (rule_ == OnFailure::kRunEvery) return;
    // The flag stops the items left in ranges already running, checked before each one; the cancel
    // keeps ranges not yet started from running.
    stopped_.store(true, std::memory_order_relaxed);
    pass.cancel_group_execution();
  }

  std::optional<Error> take() { return std::move(error_); }

 private:
  const OnFailure rule_;
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::optional<Error> error_;
  std::size_t position_ = 0;
};

}  // namespace

std::optional<Error> run_parallel_pass(std::size_t count, OnFailure rule,
                                       const std::function<Result<void>(std::size_t)>& item) {
  KeptError kept(rule);
  tbb::task_group_context pass;
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, count),
      [&](const tbb::blocked_range<std::size_t>& range) {
        for (auto i = range.begin(); i != range.end() && !kept.stopped(); ++i) {
          if (auto done = item(i); !done) kept.store(i, std::move(done.error()), pass);
        }
      },
      pass);
  return kept.take();
}

void run_side_by_side(const std::function<void()>& first, const std::function<void()>& second) {
  tbb::parallel_invoke(first, second);
}

struct BackgroundWork::Running {
  tbb::task_group group;
  bool joined = false;
};

BackgroundWork::BackgroundWork(std::function<void()> work) : running_(std::make_unique<Running>()) {
  running_->group.run(std::move(work));
}

BackgroundWork::~BackgroundWork() { join(); }

void BackgroundWork::join() {
  // A second join, such as the destructor's after an explicit one, returns here without waiting on
  // the group again.
  if (running_->joined) return;
  running_->group.wait();
  running_->joined = true;
}

}  // namespace vemo::registry
