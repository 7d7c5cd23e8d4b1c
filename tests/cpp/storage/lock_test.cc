#include "core/storage/lock.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "core/registry/registry.h"
#include "support/registry_fixture.h"

namespace vemo::registry {
namespace {

namespace fs = std::filesystem;

class LockTest : public testing::RegistryTest {
 protected:
  fs::path lock_path() const { return registry_dir() / ".locks/registry.lock"; }

  // Whether another open of the lock file could take the lock right now.
  bool lock_is_free() const {
    UniqueFd probe(::open(lock_path().c_str(), O_RDONLY | O_CLOEXEC));
    return probe.valid() && ::flock(probe.get(), LOCK_EX | LOCK_NB) == 0;
  }
};

TEST_F(LockTest, HeldUntilDestroyedEvenWithinOneProcess) {
  {
    auto lock = acquire_lock(registry().root());
    ASSERT_TRUE(lock.has_value()) << lock.error().message();
    EXPECT_FALSE(lock_is_free());
    auto moved = std::move(*lock);
    EXPECT_FALSE(lock_is_free());
  }
  EXPECT_TRUE(lock_is_free());
  EXPECT_EQ(fs::file_size(lock_path()), 0u);
}

TEST_F(LockTest, SecondProcessWaitsUntilTheFirstReleases) {
  // Forked before the lock is taken, so that the child holds no copy of the lock's descriptor.
  // The child reports twice: whether a non-blocking attempt failed while the parent held the
  // lock, then whether its own blocking acquisition succeeded.
  int held[2], reports[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(reports), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char go = 0;
    const char excluded = ::read(held[0], &go, 1) == 1 && !lock_is_free() ? 'y' : 'n';
    (void)!::write(reports[1], &excluded, 1);
    const char acquired = acquire_lock(registry().root()).has_value() ? 'y' : 'n';
    (void)!::write(reports[1], &acquired, 1);
    ::_exit(0);
  }
  ::close(reports[1]);

  std::optional<Result<RegistryLock>> lock(acquire_lock(registry().root()));
  ASSERT_TRUE(lock->has_value()) << (*lock).error().message();
  ASSERT_EQ(::write(held[1], "g", 1), 1);
  char excluded = 0;
  EXPECT_EQ(::read(reports[0], &excluded, 1), 1);
  EXPECT_EQ(excluded, 'y');
  pollfd waiting{reports[0], POLLIN, 0};
  EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "the child took the lock while it was held";
  lock.reset();

  char acquired = 0;
  EXPECT_EQ(::read(reports[0], &acquired, 1), 1);
  EXPECT_EQ(acquired, 'y');
  for (int fd : {held[0], held[1], reports[0]}) ::close(fd);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// While this thread holds the lock, a second thread waits for it with `on_interrupted` and is
// interrupted by SIGUSR1 (a handler that does nothing, installed without SA_RESTART, so that the
// interrupted flock returns EINTR) until the wait ends; this thread releases the lock once
// `release_now` says so. Returns what the wait gave.
Result<RegistryLock> wait_interrupted(const fs::path& root,
                                      const OnLockInterrupted& on_interrupted,
                                      const std::function<bool()>& release_now) {
  struct sigaction quiet = {}, previous = {};
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);
  ::sigaction(SIGUSR1, &quiet, &previous);
  std::optional<Result<RegistryLock>> held(acquire_lock(root));
  std::optional<Result<RegistryLock>> waited;
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    waited.emplace(acquire_lock(root, LeftoverCleanup::kBeforeReturning, on_interrupted));
    done = true;
  });
  // Bounded: after that the lock is released and the wait ends whatever it does on signals.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    if (release_now()) held.reset();
    ::pthread_kill(waiter.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  held.reset();
  waiter.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  return std::move(*waited);
}

TEST_F(LockTest, AnInterruptedWaitFailsWhenTheCallerSaysNothingOrStop) {
  const OnLockInterrupted stop = [] { return false; };
  for (const auto* on_interrupted : {static_cast<const OnLockInterrupted*>(nullptr), &stop}) {
    SCOPED_TRACE(on_interrupted == nullptr ? "no handler" : "a handler that stops");
    auto lock = wait_interrupted(registry().root(), on_interrupted ? *on_interrupted : nullptr,
                                 [] { return false; });
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error().kind(), ErrorKind::LockError);
    EXPECT_EQ(lock.error().code(), 1006);
    EXPECT_EQ(lock.error().message(), "Lock acquisition failed: Interrupted system call (os error 4)");
  }
}

TEST_F(LockTest, AnInterruptedWaitGoesOnWhileTheCallerSaysSo) {
  std::atomic<int> interruptions{0};
  auto lock = wait_interrupted(
      registry().root(), [&] {
        ++interruptions;
        return true;
      },
      [&] { return interruptions >= 3; });
  ASSERT_TRUE(lock.has_value()) << lock.error().message();
  EXPECT_GE(interruptions, 3);
}

TEST_F(LockTest, RecreatesMissingDirectories) {
  fs::remove_all(registry_dir() / ".locks");
  ASSERT_TRUE(acquire_lock(registry().root()).has_value());
  EXPECT_TRUE(fs::exists(lock_path()));

  fs::remove_all(registry_dir());
  ASSERT_TRUE(acquire_lock(registry().root()).has_value());
  EXPECT_TRUE(fs::exists(lock_path()));
  EXPECT_FALSE(fs::exists(registry_dir() / ".gitignore"));
}

TEST_F(LockTest, UnusableLockDirectoryIsAnIoError) {
  fs::remove_all(registry_dir() / ".locks");
  std::ofstream(registry_dir() / ".locks") << "x";
  auto lock = acquire_lock(registry().root());
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error().kind(), ErrorKind::IoError);
}

// Through a link planted at its place, taking the lock would create or truncate a file anywhere
// the writer may write; a FIFO there would make the open wait for a reader. Each is refused,
// naming the lock file, and left as it was.
TEST_F(LockTest, RefusesALockFileThatIsNotARegularFile) {
  const auto victim = root() / "victim";
  const auto nowhere = root() / "nowhere";
  std::ofstream(victim) << "precious";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    std::string reason;
  };
  const Case cases[] = {
      {"link to a file", [&](const fs::path& at) { fs::create_symlink(victim, at); },
       "Is a symbolic link"},
      {"dangling link", [&](const fs::path& at) { fs::create_symlink(nowhere, at); },
       "Is a symbolic link"},
      {"FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); },
       "Not a regular file (FIFO)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(lock_path());
    c.plant(lock_path());
    auto lock = acquire_lock(registry().root());
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error().kind(), ErrorKind::IoError);
    EXPECT_EQ(lock.error().message(),
              "IO error: Refusing lock file '" + lock_path().string() + "': " + c.reason);
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
  }
}

}  // namespace
}  // namespace vemo::registry
