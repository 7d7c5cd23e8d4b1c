// Two processes writing one registry at once: the writer's lock serialises every
// read-merge-write, so no update is lost.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/registry_fixture.h"

// The process environment, copied whole into each child so that it inherits every variable of the
// parent before the two test variables are appended.
extern char** environ;

namespace vemo::testing {
namespace {

// Each child makes this many updates of the shared unit and this many creates, so after both
// children the shared unit must hold 2 × 25 = 50 extension keys.
constexpr int kWritesPerProcess = 25;
constexpr const char* kRootVariable = "VEMO_WRITES_CHILD_ROOT";
constexpr const char* kTagVariable = "VEMO_WRITES_CHILD_TAG";

// The body of a child process: runs only when the parent started this executable for it.
TEST(ConcurrentWriterChild, WritesItsShare) {
  const char* root = std::getenv(kRootVariable);
  const char* tag = std::getenv(kTagVariable);
  // Both variables are set only by spawn_child, so a direct run of the test binary skips here
  // instead of writing into a registry it was not given.
  if (!root || !tag) GTEST_SKIP() << "runs only as a child of ConcurrentWritersTest";
  auto registry = CodeUnitRegistry::open(root);
  ASSERT_TRUE(registry);
  for (int i = 0; i < kWritesPerProcess; ++i) {
    const auto key = std::string(tag) + "_" + std::to_string(i);
    // Every update targets the same unit "shared", so each one is a read-merge-write racing the
    // other child's; a lost update would show up as a missing key.
    ASSERT_TRUE(registry->update("shared", {{"extensions." + key, i}}));
    CodeUnit unit;
    unit.id = key;
    ASSERT_TRUE(registry->create(std::move(unit)));
  }
}

// Starts this same test binary again, filtered to the child test, with the registry root and the
// tag passed through the environment. It returns the child's pid, or -1 when posix_spawn fails.
pid_t spawn_child(const std::filesystem::path& root, const std::string& tag) {
  std::vector<std::string> env_text;
  for (char** entry = environ; *entry; ++entry) env_text.emplace_back(*entry);
  env_text.push_back(std::string(kRootVariable) + "=" + root.string());
  env_text.push_back(std::string(kTagVariable) + "=" + tag);
  std::vector<char*> env;
  // The pointers refer into env_text, which must outlive the posix_spawn call; the list is ended
  // with nullptr as posix_spawn requires.
  for (auto& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);
  // On Linux this path names the running executable, so the child runs the same tests it was built
  // with.
  std::string program = "/proc/self/exe";
  std::string filter = "--gtest_filter=ConcurrentWriterChild.*";
  char* argv[] = {program.data(), filter.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()) != 0) return -1;
  return pid;
}

class ConcurrentWritersTest : public RegistryTest {};

TEST_F(ConcurrentWritersTest, TwoProcessesLoseNoWrite) {
  create(R"({"id": "shared"})");
  // Both children are started before either is waited for, so their writes overlap in time.
  const pid_t children[] = {spawn_child(root(), "a"), spawn_child(root(), "b")};
  for (pid_t child : children) {
    ASSERT_GT(child, 0);
    int status = 0;
    // A child that fails an assertion exits nonzero, which fails the status check below.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto extensions = json_of("shared")["extensions"];
  // 2 tags × 25 keys; the size check catches extra keys, and the loop catches lost or wrong
  // values.
  EXPECT_EQ(extensions.size(), 2u * kWritesPerProcess);
  for (const char* tag : {"a", "b"}) {
    for (int i = 0; i < kWritesPerProcess; ++i) {
      const auto key = std::string(tag) + "_" + std::to_string(i);
      EXPECT_EQ(extensions.value(key, -1), i) << key;
      // Each child also created one unit per key, so every one of those files must exist and name
      // its own id.
      EXPECT_EQ(json_of(key)["id"], key);
    }
  }
}

}  // namespace
}  // namespace vemo::testing
