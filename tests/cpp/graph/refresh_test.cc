/*
 * Tests the two refreshes of derived dependency fields: `registry::refresh_planned_writes`, which
 * takes a batch of pending writes against the registry root and returns them with planning ranks,
 * `requiredBy` lists and missing-dependency flags filled in, plus a write for each other unit the
 * batch touches; and `refresh_dependencies`, which recomputes every stored unit and rewrites the
 * ones that changed. The fixture's store, load, `text_of` and `file_of` read and write the unit
 * files under the root. In these tests the caller's own write comes back first and the side-effect
 * writes follow it.
 */
#include "core/graph/refresh.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/registry/registry.h"
#include "support/registry_fixture.h"

namespace vemo {
namespace {

namespace fs = std::filesystem;
using Ids = std::vector<std::string>;

using testing::unit;

class RefreshTest : public testing::RegistryTest {
 protected:
  // Stores the units, then brings their derived fields up to date.
  void store_refreshed(std::initializer_list<CodeUnit> units) {
    for (const auto& u : units) store(u);
    auto refreshed = registry().refresh_dependencies();
    // An ASSERT inside a helper returns only from the helper, so a failed refresh here marks the
    // test failed, but the calling test keeps running.
    ASSERT_TRUE(refreshed.has_value()) << refreshed.error().message();
  }

  // On failure this records a non-fatal error and returns an empty vector, so the caller's size
  // assertion fails instead of indexing into nothing.
  std::vector<PendingWrite> refresh(std::vector<PendingWrite> writes) {
    auto refreshed = registry::refresh_planned_writes(root(), std::move(writes));
    EXPECT_TRUE(refreshed.has_value()) << refreshed.error().message();
    return refreshed.value_or(std::vector<PendingWrite>{});
  }
};

// An absent unit or one with no `dependencies` block yields an empty list, so a deleted or
// dependency-free unit compares equal to `Ids{}`.
Ids required_by(const std::optional<CodeUnit>& u) {
  return u && u->dependencies ? u->dependencies->required_by : Ids{};
}
// Every step uses `value()`, so a unit, planning block or rank that is missing throws
// `bad_optional_access` instead of comparing.
std::int64_t rank(const std::optional<CodeUnit>& u) {
  return u.value().planning.value().topological_rank.value();
}

TEST_F(RefreshTest, CreateInEmptyRegistryIsRankedWithoutSideEffects) {
  // A write with no `before` creates the unit; with nothing stored and no dependencies, no other
  // unit is touched and the rank is 0.
  const auto writes = refresh({{.after = unit("A"), .id = "A"}});
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].after->planning, (Planning{.topological_rank = 0}));
  EXPECT_FALSE(writes[0].before.has_value());
}

TEST_F(RefreshTest, CreatingADependentAddsTheDependencyAsASideEffect) {
  store_refreshed({unit("A")});
  const CodeUnit stored_a = load("A");
  // B names A, so B ranks one above A's 0, and A comes back as a side effect whose `before` is
  // exactly the stored A and whose `requiredBy` now holds B.
  const auto writes = refresh({{.after = unit("B", {"A"}), .id = "B"}});
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(rank(writes[0].after), 1);
  EXPECT_EQ(writes[1].id, "A");
  EXPECT_EQ(writes[1].before, stored_a);
  EXPECT_EQ(required_by(writes[1].after), Ids{"B"});
}

TEST_F(RefreshTest, DroppedDependencyIsRefreshedThroughTheOldDocument) {
  store_refreshed({unit("A"), unit("B", {"A"})});
  CodeUnit b = load("B");
  CodeUnit new_b = b;
  new_b.dependencies->depends_on.clear();
  // The new B no longer names A, so A can only be found through the old document in `before`; B
  // drops to rank 0 and A's `requiredBy` empties.
  const auto writes = refresh({{.before = b, .after = new_b, .id = "B"}});
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(rank(writes[0].after), 0);
  EXPECT_EQ(writes[1].id, "A");
  EXPECT_EQ(required_by(writes[1].after), Ids{});
}

TEST_F(RefreshTest, DeletingAUnitUpdatesItsDependenciesAndStoredDependents) {
  // C depends on A but is left out of A's stored `requiredBy`, so only a full refresh finds it.
  store_refreshed({unit("Z"), unit("A", {"Z"}), unit("B", {"A"}), unit("C", {"A"})});
  CodeUnit a = load("A");
  a.dependencies->required_by = {"B"};
  store(a);
  // A write with no `after` deletes A. The expected three writes are the deletion, Z, which A
  // depended on, and B, which A's stored `requiredBy` names; C is absent because only that stored
  // list is consulted.
  const auto writes = refresh({{.before = a, .id = "A"}});
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_FALSE(writes[0].after.has_value());
  std::map<std::string, CodeUnit> side_effects;
  // The side effects are keyed by id, so their order among themselves is not checked.
  for (std::size_t k = 1; k < writes.size(); ++k) side_effects[writes[k].id] = *writes[k].after;
  ASSERT_EQ(side_effects.size(), 2u);
  EXPECT_EQ(required_by(side_effects.at("Z")), Ids{});
  const auto& b = side_effects.at("B").dependencies.value();
  EXPECT_EQ(b.depends_on[0].is_missing, true);
  EXPECT_TRUE(b.has_transitive_missing_dependencies);
}

TEST_F(RefreshTest, CycleIsWrittenByAWriteButRefusedByTheMaintenanceRefresh) {
  store_refreshed({unit("A"), unit("B", {"A"})});
  CodeUnit a = load("A");
  CodeUnit new_a = a;
  new_a.dependencies->depends_on.push_back(Dependency{.id = "B"});
  // Adding B to A's dependencies closes the loop A -> B -> A; the planned refresh still returns
  // both writes instead of refusing them.
  auto writes = refresh({{.before = a, .after = new_a, .id = "A"}});
  ASSERT_EQ(writes.size(), 2u);
  for (const auto& write : writes) {
    SCOPED_TRACE(write.id);
    // Both units in the loop get rank -1 and the transitive-missing flag, and are stored that way
    // for the full refresh that follows.
    EXPECT_EQ(rank(write.after), -1);
    EXPECT_TRUE(write.after->dependencies->has_transitive_missing_dependencies);
    store(*write.after);
  }
  const std::string stored_a = text_of("A");
  store(unit("C", {"B"}));
  // With C now depending on B, the full refresh must fail with `CycleDetected` and leave every
  // file as it was: A's text is unchanged and C gets no planning.
  auto refreshed = registry().refresh_dependencies();
  ASSERT_FALSE(refreshed.has_value());
  EXPECT_EQ(refreshed.error().kind(), ErrorKind::CycleDetected);
  EXPECT_EQ(refreshed.error().message(), "Dependency cycle detected: A -> B -> C");
  EXPECT_EQ(text_of("A"), stored_a);
  EXPECT_FALSE(load("C").planning.has_value());
}

TEST_F(RefreshTest, UnreadableUnitFileFailsBothRefreshes) {
  store(unit("A"));
  // A unit file holding only "{" is not valid JSON, which makes both refreshes fail with
  // `JsonError` before anything is written.
  std::ofstream(file_of("broken")) << "{";
  auto hook = registry::refresh_planned_writes(root(), {{.after = unit("B"), .id = "B"}});
  ASSERT_FALSE(hook.has_value());
  EXPECT_EQ(hook.error().kind(), ErrorKind::JsonError);
  auto refreshed = registry().refresh_dependencies();
  ASSERT_FALSE(refreshed.has_value());
  EXPECT_EQ(refreshed.error().kind(), ErrorKind::JsonError);
  EXPECT_FALSE(load("A").planning.has_value());
}

TEST_F(RefreshTest, RefreshWritesChangedUnitsOnlyAndKeepsUnknownKeys) {
  store(unit("A"));
  store(unit("B", {"A"}));
  // A is rewritten by hand with a key the unit type does not hold, to check that the refresh keeps
  // it when it rewrites A.
  std::ofstream(file_of("A")) << R"({"id": "A", "custom": {"kept": true}})";
  ASSERT_TRUE(registry().refresh_dependencies().has_value());
  EXPECT_EQ(required_by(load("A")), Ids{"B"});
  EXPECT_EQ(rank(load("B")), 1);
  EXPECT_NE(text_of("A").find("\"kept\": true"), std::string::npos);

  const std::string stored_a = text_of("A");
  // The second refresh finds nothing to change, so A's text and B's modification time must stay as
  // they were.
  const auto modified = fs::last_write_time(file_of("B"));
  ASSERT_TRUE(registry().refresh_dependencies().has_value());
  EXPECT_EQ(text_of("A"), stored_a);
  EXPECT_EQ(fs::last_write_time(file_of("B")), modified);
  // A leftover `.tmp` file would mean a write went through a temporary file that was never cleaned
  // up.
  EXPECT_FALSE(fs::exists(root() / "registry" / "B.json.tmp"));
}

TEST_F(RefreshTest, FailedWriteWithNothingWrittenIsReportedAsItIs) {
  store(unit("A"));
  // A directory at the path of A's temporary file makes the write fail, so the refresh reports
  // `IoError` and A keeps its unplanned contents.
  fs::create_directory(root() / "registry" / "A.json.tmp");
  auto refreshed = registry().refresh_dependencies();
  ASSERT_FALSE(refreshed.has_value());
  EXPECT_EQ(refreshed.error().kind(), ErrorKind::IoError);
  EXPECT_FALSE(load("A").planning.has_value());
}

}  // namespace
}  // namespace vemo
