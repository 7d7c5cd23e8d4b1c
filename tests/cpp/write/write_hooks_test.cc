/*
 * Checks what the write hooks change in each stored document: a leading "./" trimmed from file
 * paths, updatedAt stamps on the root and on status sections, and canonical names recomputed. Each
 * test plants or creates a unit, writes it through the registry and reads the raw JSON back.
 * Stamps are compared by value before and after a write, since their actual values are the time of
 * the write.
 */
#include <cstdint>
#include <limits>
#include <string>

#include "core/canonical_name/canonical_name.h"
#include "core/types/timestamp.h"
#include "support/registry_fixture.h"

namespace vemo::testing {
namespace {

using nlohmann::json;
using registry::UpdateList;

class WriteHooksTest : public RegistryTest {
 protected:
  // A unit with two stamped sections, stored with fixed stamps.
  void plant_stamped() {
    put("u1.json", R"({"id": "u1", "updatedAt": "2020-01-01T00:00:00Z",
      "codeStatus": {"conversion": {"status": "pending", "updatedAt": "2020-01-02T00:00:00Z"},
                     "registration": {"status": "completed", "updatedAt": "2020-01-03T00:00:00Z"}},
      "cloudStatus": {"testing": {"details": {}, "updatedAt": "2020-01-04T00:00:00Z"}}})");
  }

  // Returns four stamps in a fixed order: root, conversion, registration, testing. value() with a
  // JSON pointer yields null where the stamp is absent, so a stamp that appears also counts as
  // changed.
  json stamps(const std::string& id) const {
    auto stored = json_of(id);
    auto at = [&](const char* pointer) {
      return stored.value(json::json_pointer(pointer), json());
    };
    return {at("/updatedAt"), at("/codeStatus/conversion/updatedAt"),
            at("/codeStatus/registration/updatedAt"), at("/cloudStatus/testing/updatedAt")};
  }
};

// Only one leading "./" is removed: "././b.sql" keeps one, "./" becomes an empty path, and an
// absolute path is left as it is.
TEST_F(WriteHooksTest, PathsLoseOneLeadingDotSlash) {
  auto id = create(R"({"files": {"source": {"path": "./src/a.sql"},
                       "converted": {"path": "././b.sql"}, "snapshot": {"path": "./"},
                       "artifacts": {"path": "/abs/c"}}})");
  auto files = json_of(id)["files"];
  EXPECT_EQ(files["source"]["path"], "src/a.sql");
  EXPECT_EQ(files["converted"]["path"], "./b.sql");
  EXPECT_EQ(files["snapshot"]["path"], "");
  EXPECT_EQ(files["artifacts"]["path"], "/abs/c");
}

TEST_F(WriteHooksTest, CreateStampsTheRootAndEveryNonEmptySectionAlike) {
  auto id = create(R"({"updatedAt": "2020-01-01T00:00:00Z",
      "codeStatus": {"conversion": {"status": "pending"}, "registration": {}},
      "cloudStatus": {"testing": {}}})");
  auto stored = json_of(id);
  const auto stamp = stored["updatedAt"];
  ASSERT_TRUE(stamp.is_string());
  EXPECT_NE(stamp, "2020-01-01T00:00:00Z");
  EXPECT_TRUE(parse_timestamp(stamp.get<std::string>()).has_value());
  // Only the length is compared with a sample timestamp string, because the actual value is the
  // time of the write.
  EXPECT_EQ(stamp.get<std::string>().size(), std::string("2026-01-01T00:00:00Z").size());
  EXPECT_EQ(stored["codeStatus"]["conversion"]["updatedAt"], stamp);
  EXPECT_EQ(stored["cloudStatus"]["testing"]["updatedAt"], stamp);           // holds "details"
  // The registration section is empty, so it gets no stamp, while testing holds "details" and is
  // stamped.
  EXPECT_FALSE(stored["codeStatus"]["registration"].contains("updatedAt"));  // empty
}

TEST_F(WriteHooksTest, UpdateStampsOnlyWhatChanged) {
  struct Case {
    const char* name;
    UpdateList updates;
    bool root, conversion, registration, testing;  // which stamps are renewed
  };
  const Case cases[] = {
      {"nothing changes",
       {{"codeStatus.conversion.status", "pending"}},
       false,
       false,
       false,
       false},
      {"one section", {{"codeStatus.conversion.status", "completed"}}, true, true, false, false},
      {"a free-form member of a section",
       {{"cloudStatus.testing.details.suite", "s"}},
       true,
       false,
       false,
       true},
      // The section keeps the caller's new stamp (checked below); the root is stamped.
      {"only a section's own stamp",
       {{"codeStatus.conversion.updatedAt", "2021-05-05T00:00:00Z"}},
       true,
       true,
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plant_stamped();
    // Derive the dependency fields first, so that only the update itself can change the unit.
    ASSERT_TRUE(registry().refresh_dependencies());
    const auto old_stamps = stamps("u1");
    ASSERT_TRUE(registry().update("u1", c.updates));
    const auto new_stamps = stamps("u1");
    // In the order that stamps() returns them.
    const bool renewed[] = {c.root, c.conversion, c.registration, c.testing};
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      // A stamp counts as renewed exactly when its value differs from the one stored before the
      // update.
      EXPECT_EQ(new_stamps[i] != old_stamps[i], renewed[i]);
    }
  }
  // The caller's value of a section's own stamp is kept.
  EXPECT_EQ(stamps("u1")[1], "2021-05-05T00:00:00Z");
}

// -1 and 2^64-1 are different numbers, though both fill the same 64 bits.
TEST_F(WriteHooksTest, AnIntegerBeyondTheSignedRangeDiffersFromMinusOne) {
  put("u1.json", R"({"id": "u1", "updatedAt": "2020-01-01T00:00:00Z",
      "cloudStatus": {"testing": {"details": {"n": -1}, "updatedAt": "2020-01-04T00:00:00Z"}}})");
  ASSERT_TRUE(registry().refresh_dependencies());
  // The stored -1 and this value compare unequal, so the update counts as a change and renews both
  // the testing section's stamp and the root's.
  ASSERT_TRUE(registry().update(
      "u1", {{"cloudStatus.testing.details.n", std::numeric_limits<std::uint64_t>::max()}}));
  const auto stored = json_of("u1");
  EXPECT_EQ(stored["cloudStatus"]["testing"]["details"]["n"],
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_NE(stored["cloudStatus"]["testing"]["updatedAt"], "2020-01-04T00:00:00Z");
  EXPECT_NE(stored["updatedAt"], "2020-01-01T00:00:00Z");
}

TEST_F(WriteHooksTest, CanonicalNamesAreRecomputedOnTheSidesPresent) {
  // unit_from_json only builds the document; the stale canonicalName in it must be replaced when
  // it is stored.
  auto document = unit_from_json(R"({"kind": "databaseObject", "source": {"objectType": "table",
      "database": "D", "schema": "S", "name": "T", "canonicalName": "stale"}})");
  auto id = registry().create(document);
  ASSERT_TRUE(id);
  const auto stored = json_of(*id);
  // The expected name comes from the same canonical_name function applied to the document as sent,
  // on the source side.
  EXPECT_EQ(stored["source"].value("canonicalName", json()),
            *canonical_name::compute_canonical_name(document, canonical_name::Side::kSource));
  EXPECT_NE(stored["source"]["canonicalName"], "stale");
  // The document has no target side, so none is added.
  EXPECT_FALSE(stored.contains("target"));
}

}  // namespace
}  // namespace vemo::testing
