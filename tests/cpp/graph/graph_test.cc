/*
 * Tests the dependency-graph refresh over an in-memory index of code units. It covers ranks by
 * longest path, the `requiredBy` lists, the transitive missing-dependency flag, the per-entry
 * `isMissing` values and cycle handling in strict and lenient mode. The GraphTest fixture owns the
 * index that each test fills through `add` and then refreshes through `full`, `refresh_scoped` or
 * `refresh_selected`. Its accessors read the stored result back by id. A final test checks that a
 * `RegistryImage` with appended and removed units refreshes exactly like an index holding the same
 * units.
 */
#include "core/graph/graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/documents.h"

namespace vemo {
namespace {

using Positions = std::vector<std::size_t>;
using Ids = std::vector<std::string>;

using testing::dependency;
using testing::unit;
using testing::with_part;

// The fixture holds one index per test; the accessors look units up by id, so they only work for
// ids that were added.
class GraphTest : public ::testing::Test {
 protected:
  void add(CodeUnit unit) { index_.insert(std::move(unit)); }
  void add_all(std::vector<CodeUnit> units) {
    for (auto& u : units) add(std::move(u));
  }

  // `value()` throws when the id is absent, which turns a lookup of a unit that is not in the
  // index into a test error.
  std::size_t pos(const std::string& id) const { return index_.position_of(id).value(); }
  const CodeUnit& at(const std::string& id) const { return index_.at(pos(id)); }
  CodeUnit& edit(const std::string& id) { return index_.at(pos(id)); }
  // Throws when the unit has no planning or no rank, so call it only on units that a refresh has
  // reached.
  std::int64_t rank(const std::string& id) const {
    return at(id).planning.value().topological_rank.value();
  }
  // An absent `dependencies` reads as a lowered flag.
  bool flag(const std::string& id) const {
    const auto& deps = at(id).dependencies;
    return deps && deps->has_transitive_missing_dependencies;
  }
  // An absent `dependencies` reads as an empty list, the same as an empty stored list.
  Ids required_by(const std::string& id) const {
    const auto& deps = at(id).dependencies;
    return deps ? deps->required_by : Ids{};
  }
  // The `isMissing` of every entry of the unit, in entry order.
  std::vector<std::optional<bool>> missing(const std::string& id) const {
    std::vector<std::optional<bool>> values;
    for (const auto& e : graph::dependency_entries(at(id)))
      values.push_back(e.dependency->is_missing);
    return values;
  }

  // Fails the test if the refresh reports an error, then yields no positions, so later
  // expectations still run.
  Positions full(bool strict = false) {
    auto changed = graph::refresh_full(index_, strict);
    EXPECT_TRUE(changed.has_value()) << changed.error().message();
    return changed.value_or(Positions{});
  }

  InMemoryIndex index_;
};

// D depends on A (rank 0) and on C (rank 2), so it ranks max(0, 2) + 1 = 3. Dependents are listed
// in index order: B was added before D.
TEST_F(GraphTest, ChainIsRankedByLongestPathAndDependentsAreRecorded) {
  add_all({unit("C", {"B"}), unit("B", {"A"}), unit("A"), unit("D", {"A", "C"})});
  EXPECT_EQ(full().size(), 4u);
  EXPECT_EQ(rank("A"), 0);
  EXPECT_EQ(rank("B"), 1);
  EXPECT_EQ(rank("C"), 2);
  EXPECT_EQ(rank("D"), 3);
  EXPECT_EQ(required_by("A"), (Ids{"B", "D"}));
  EXPECT_EQ(required_by("B"), (Ids{"C"}));
  EXPECT_EQ(required_by("D"), Ids{});
  EXPECT_FALSE(at("D").dependencies->has_transitive_missing_dependencies);
  EXPECT_EQ(missing("D"), (std::vector<std::optional<bool>>{false, false}));
  // Nothing changes on a second pass.
  EXPECT_EQ(full(true), Positions{});
}

// C is not in the A-B cycle but depends on it. It is still unranked, so the message names A, B and
// C.
TEST_F(GraphTest, StrictCycleFailsListingEveryUnrankedUnitAndChangesNothing) {
  add_all({unit("C", {"A"}), unit("B", {"A"}), unit("A", {"B"}), unit("Z")});
  const auto before = index_.units();
  auto result = graph::refresh_full(index_, true);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), ErrorKind::CycleDetected);
  EXPECT_EQ(result.error().message(), "Dependency cycle detected: A -> B -> C");
  EXPECT_EQ(index_.units(), before);
}

// C only depends on the cycle, yet it gets -1 and the flag like A and B. Z stays ranked at 0.
TEST_F(GraphTest, LenientCycleRanksMinusOneAndRaisesTheFlag) {
  add_all({unit("C", {"A"}), unit("B", {"A"}), unit("A", {"B"}), unit("Z")});
  full();
  for (const char* id : {"A", "B", "C"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(rank(id), -1);
    EXPECT_TRUE(flag(id));
  }
  EXPECT_EQ(rank("Z"), 0);
  EXPECT_EQ(required_by("A"), (Ids{"B", "C"}));
  EXPECT_EQ(required_by("B"), (Ids{"A"}));
}

// How one unit U's entries resolve, and what that does to its rank, flag and entries.
struct EntryCase {
  const char* name;
  std::vector<CodeUnit> units;  // U among them
  std::int64_t rank;
  bool flag;
  std::vector<std::optional<bool>> missing;
};

// A placeholder counts as a ranked dependency (rank 1) but raises the flag. A unit-level self
// entry is ignored for the rank. A part-level self entry is a cycle and gives -1.
std::vector<EntryCase> entry_cases() {
  CodeUnit no_id = unit("U");
  no_id.dependencies = Dependencies{.depends_on = {Dependency{}}};
  CodeUnit placeholder = unit("P");
  placeholder.is_missing = true;
  CodeUnit self_missing = unit("U", {"U"});
  self_missing.is_missing = true;
  return {
      {"entry without id", {no_id}, 0, true, {true}},
      {"unknown id", {unit("U", {"X", "D"}), unit("D")}, 1, true, {true, false}},
      {"placeholder unit", {unit("U", {"P"}), placeholder}, 1, true, {true}},
      {"unit-level self entry", {unit("U", {"U"})}, 0, false, {false}},
      {"unit-level self entry of a missing unit", {self_missing}, 0, true, {true}},
      {"part-level self entry", {with_part(unit("U"), {"U"})}, -1, true, {false}},
      {"same unit twice",
       {with_part(unit("U", {"D", "D"}), {"D"}), unit("D")},
       1,
       false,
       {false, false, false}},
  };
}

TEST_F(GraphTest, EntriesResolveToRanksFlagsAndMissingValues) {
  for (auto& c : entry_cases()) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty index, so units of one case cannot resolve the entries of the
    // next.
    index_ = InMemoryIndex();
    add_all(std::move(c.units));
    full();
    EXPECT_EQ(rank("U"), c.rank);
    EXPECT_EQ(flag("U"), c.flag);
    EXPECT_EQ(missing("U"), c.missing);
  }
}

// The flag passes along the chain U, V, W. The ranks still count P: P 0, U 1, V 2, W 3.
TEST_F(GraphTest, MissingDependencyRaisesTheFlagOfEveryDependentButNotOfThePlaceholder) {
  CodeUnit placeholder = unit("P");
  placeholder.is_missing = true;
  add_all({unit("W", {"V"}), unit("V", {"U"}), unit("U", {"P"}), placeholder});
  full();
  EXPECT_TRUE(flag("U"));
  EXPECT_TRUE(flag("V"));
  EXPECT_TRUE(flag("W"));
  EXPECT_FALSE(flag("P"));
  EXPECT_EQ(rank("W"), 3);
}

// Before any refresh the unit has no stored dependents. The refresh records U as its own dependent
// through its part's entry.
TEST_F(GraphTest, SelfDependencyOfAPartListsTheUnitAsItsOwnDependent) {
  add(with_part(unit("U"), {"U"}));
  EXPECT_EQ(required_by("U"), Ids{});
  full();
  EXPECT_EQ(required_by("U"), Ids{"U"});
  auto strict = graph::refresh_full(index_, true);
  ASSERT_FALSE(strict.has_value());
  EXPECT_EQ(strict.error().message(), "Dependency cycle detected: U");
}

// U names D twice, once at unit level and once in its part, so D lists U twice.
TEST_F(GraphTest, DependentThroughSeveralEntriesIsListedOncePerEntry) {
  add_all({with_part(unit("U", {"D"}), {"D"}), unit("D")});
  full();
  EXPECT_EQ(required_by("D"), (Ids{"U", "U"}));
}

TEST_F(GraphTest, WritesOnlyWhatDiffersFromTheComputedValues) {
  add_all({unit("B", {"A"}), unit("A")});
  full();
  // Stored values equal to the computed ones, a stored list in another order, a `planning`
  // with more than a rank: none of them is a change.
  add(unit("C", {"A"}));
  // The same members in another order, {C, B} against the computed {B, C}, does not count as a
  // change.
  edit("A").dependencies->required_by = {"C", "B"};
  edit("C").dependencies->depends_on[0].is_missing = false;
  edit("C").dependencies->has_transitive_missing_dependencies = false;
  // A `planning` with a wave beside the equal rank is not rewritten, and the wave survives the
  // refresh.
  edit("C").planning = Planning{.topological_rank = 1, .wave = 7};
  EXPECT_EQ(full(), Positions{});
  EXPECT_EQ(required_by("A"), (Ids{"C", "B"}));
  EXPECT_EQ(at("C").planning->wave, 7);

  // An entry whose `isMissing` is absent is written with an explicit value.
  edit("C").dependencies->depends_on[0].is_missing.reset();
  EXPECT_EQ(full(), Positions{pos("C")});
  EXPECT_EQ(missing("C"), (std::vector<std::optional<bool>>{false}));
}

// A gains C as a dependent and C gets its rank and entry values. The observer receives each unit
// as stored before the refresh writes it.
TEST_F(GraphTest, ObserverSeesEachChangedUnitOnceBeforeItChanges) {
  add_all({unit("B", {"A"}), unit("A")});
  full();
  add(unit("C", {"A"}));
  const CodeUnit stored_a = at("A");
  std::vector<std::pair<std::size_t, CodeUnit>> seen;
  auto changed = graph::refresh_full(index_, false, [&](std::size_t position, const CodeUnit& u) {
    seen.emplace_back(position, u);
  });
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(*changed, (Positions{pos("A"), pos("C")}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::pair(pos("A"), stored_a));
  EXPECT_EQ(seen[1], std::pair(pos("C"), unit("C", {"A"})));
}

TEST_F(GraphTest, NewPlanningHoldsOnlyTheRank) {
  add(unit("A"));
  full();
  EXPECT_EQ(at("A").planning, (Planning{.topological_rank = 0}));
  // Without dependents or a raised flag it gets no `dependencies` either.
  EXPECT_FALSE(at("A").dependencies.has_value());
}

// 100,000 links would overflow the stack of a recursive walk. The scoped refresh from u0
// afterwards finds nothing left to change.
TEST_F(GraphTest, DeepChainIsRankedWithoutRecursion) {
  constexpr std::size_t kLength = 100'000;
  add(unit("u0"));
  for (std::size_t i = 1; i < kLength; ++i) {
    CodeUnit next = unit("u" + std::to_string(i));
    next.dependencies = Dependencies{.depends_on = {dependency("u" + std::to_string(i - 1))}};
    add(std::move(next));
  }
  EXPECT_EQ(full().size(), kLength);
  EXPECT_EQ(rank("u" + std::to_string(kLength - 1)), static_cast<std::int64_t>(kLength - 1));
  auto scoped = graph::refresh_scoped(index_, Positions{0}, false);
  ASSERT_TRUE(scoped.has_value());
  EXPECT_EQ(*scoped, Positions{});
}

TEST_F(GraphTest, ScopedRefreshFollowsDependenciesAndStoredDependents) {
  // C -> B -> A, refreshed; then D starts to depend on B, and E on A without A knowing it.
  add_all({unit("C", {"B"}), unit("B", {"A"}), unit("A"), unit("X")});
  full();
  add(unit("D", {"B"}));
  add(unit("E", {"A"}));
  edit("X").planning.reset();

  auto changed = graph::refresh_scoped(index_, Positions{pos("D")}, false);
  ASSERT_TRUE(changed.has_value());
  // D reaches B and A through its entries, and C through B's stored `requiredBy`. B gains D;
  // A, whose stored list names only B, gains E as well, since the edges cover the whole index.
  EXPECT_EQ(rank("D"), 2);
  EXPECT_EQ(required_by("B"), (Ids{"C", "D"}));
  EXPECT_EQ(required_by("A"), (Ids{"B", "E"}));
  // E is not reached, because the walk follows A's stored `requiredBy`, which does not name E.
  EXPECT_FALSE(at("E").planning.has_value());
  // X is outside the scope, so its reset planning is not restored.
  EXPECT_FALSE(at("X").planning.has_value());
  std::sort(changed->begin(), changed->end());
  // C is reached but unchanged: B keeps rank 1, so C keeps rank 2.
  EXPECT_EQ(*changed, (Positions{pos("B"), pos("A"), pos("D")}));
}

TEST_F(GraphTest, SelectionLeavesOtherUnitsUntouched) {
  add_all({unit("B", {"A"}), unit("A")});
  // An empty selection changes nothing. A position given twice is refreshed and reported once.
  EXPECT_EQ(graph::refresh_selected(index_, Positions{}, true).value(), Positions{});
  EXPECT_EQ(graph::refresh_selected(index_, Positions{pos("A"), pos("A")}, true).value(),
            Positions{pos("A")});
  EXPECT_EQ(required_by("A"), Ids{"B"});
  // B, though a dependent of A, is left unranked.
  EXPECT_FALSE(at("B").planning.has_value());
}

TEST_F(GraphTest, EntryAndPositionListsFollowEntryOrder) {
  CodeUnit u = with_part(unit("U", {"B", "U", "X"}), {"U", "A"});
  // A part with no `dependencies` at the front contributes no entries. The entries are B, U and X
  // from the unit, then U and A from the last part.
  u.parts->insert(u.parts->begin(), Part{});  // a part without `dependencies`
  u.dependencies->required_by = {"B", "X", "A"};
  u.parts->back().dependencies->required_by = {"U"};
  add_all({u, unit("A"), unit("B")});
  const auto entries = graph::dependency_entries(at("U"));
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].part, nullptr);
  EXPECT_EQ(entries[3].part, &at("U").parts->back());
  EXPECT_EQ(*entries[4].dependency->id, "A");
  // X names no unit and is dropped. U appears once in the result although two entries name it.
  EXPECT_EQ(graph::resolved_dependencies(index_, at("U")),
            (Positions{pos("B"), pos("U"), pos("A")}));
  // The unit's own list comes first, then the part's. X, which names no unit, is dropped.
  EXPECT_EQ(graph::required_by_positions(index_, at("U")),
            (Positions{pos("B"), pos("A"), pos("U")}));
}

// A scoped refresh reports its units in the order of a breadth-first queue, also where a level
// of the walk is wide: the hub, its stored dependents in list order, then their leaves.
TEST_F(GraphTest, ScopedRefreshKeepsQueueOrderOverAWideLevel) {
  constexpr int kWidth = 100;
  CodeUnit hub = unit("H");
  hub.dependencies = Dependencies{};
  Ids expected{"H"};
  // The hub stores its dependents in descending order, so the expected queue is U99 down to U0,
  // then their leaves in the same order.
  for (int i = kWidth - 1; i >= 0; --i) {
    hub.dependencies->required_by.push_back("U" + std::to_string(i));
    expected.push_back("U" + std::to_string(i));
  }
  for (int i = kWidth - 1; i >= 0; --i) expected.push_back("L" + std::to_string(i));
  add(hub);
  for (int i = 0; i < kWidth; ++i) {
    add(unit("L" + std::to_string(i)));
    CodeUnit dependent = unit("U" + std::to_string(i));
    dependent.dependencies =
        Dependencies{.depends_on = {dependency("H"), dependency("L" + std::to_string(i))}};
    add(std::move(dependent));
  }
  // Each leaf changes because it gains its Ui as a dependent, so every leaf appears in the result
  // after the wide level.
  const auto changed = graph::refresh_scoped(index_, Positions{pos("H")}, false);
  ASSERT_TRUE(changed.has_value());
  Ids order;
  for (const std::size_t position : *changed) order.push_back(*index_.at(position).id);
  EXPECT_EQ(order, expected);
}

// Units appended to an image beside a loaded index, one of them removed again, refresh as if
// the index itself held them.
TEST_F(GraphTest, ImageWithAppendedUnitsRefreshesLikeOneIndex) {
  add_all({unit("A"), unit("B", {"A"}), unit("Z", {"E"})});
  full();
  // `whole` copies the refreshed units into a plain index that gets the same inserts and removals
  // as the image, as a reference.
  InMemoryIndex whole = InMemoryIndex::from_units(index_.units());
  graph::RegistryImage image(index_);
  for (const auto& added : {unit("C", {"B"}), unit("E"), unit("D", {"C", "E"})}) {
    // Each insert must report the same result as the same insert into the reference index.
    EXPECT_EQ(image.insert(added), whole.insert(added));
  }
  image.remove("E");
  whole.remove("E");
  image.remove("A");
  whole.remove("A");
  ASSERT_EQ(image.size(), whole.size());
  // A and E were removed, so their positions must be absent in both.
  for (const char* id : {"A", "B", "C", "D", "E", "Z"}) {
    EXPECT_EQ(image.position_of(id), whole.position_of(id)) << id;
  }
  const auto changed = graph::refresh_full(image, false);
  ASSERT_TRUE(changed.has_value());
  // The refresh must report the same changed positions and leave every unit the same as the
  // reference index.
  EXPECT_EQ(*changed, graph::refresh_full(whole, false).value());
  for (std::size_t p = 0; p < whole.size(); ++p) EXPECT_EQ(image.at(p), whole.at(p)) << p;
}

}  // namespace
}  // namespace vemo
