#include "core/storage/parallel_pass.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace vemo::registry {
namespace {

class FirstError {
 public:
  bool failed() const { return failed_.load(std::memory_order_relaxed); }

  void store(Error error, tbb::task_group_context& pass) {
    std::lock_guard guard(mutex_);
    if (error_) return;
    error_.emplace(std::move(error));
    failed_.store(true, std::memory_order_relaxed);
    pass.cancel_group_execution();
  }

  std::optional<Error> take() { return std::move(error_); }

 private:
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::optional<Error> error_;
};

}  // namespace

std::optional<Error> run_parallel_pass(std::size_t count,
                                       const std::function<Result<void>(std::size_t)>& item) {
  FirstError first_error;
  tbb::task_group_context pass;
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, count),
      [&](const tbb::blocked_range<std::size_t>& range) {
        for (auto i = range.begin(); i != range.end() && !first_error.failed(); ++i) {
          auto done = item(i);
          if (!done) return first_error.store(std::move(done.error()), pass);
        }
      },
      pass);
  return first_error.take();
}

}  // namespace vemo::registry
