/*
 * Checks update_checksum on a unit u1 that tracks a source file and a converted file whose stored
 * checksums are both stale. The success test replants u1 for each mode and compares each checksum
 * with either a fresh compute_file_checksum of the file or the stale value. The failure test
 * checks that an unknown id, or a tracked file that is gone, fails with the listed error kind and
 * leaves u1's bytes unchanged.
 */
#include <fstream>

#include "core/checksum/checksum.h"
#include "support/registry_fixture.h"

namespace vemo::testing {
namespace {

using nlohmann::json;

// Stored as both checksums, so a field that still holds this value was not recomputed.
constexpr const char* kStale = "00000000000000000000000000000000";

class UpdateChecksumTest : public RegistryTest {
 protected:
  // Unit u1 tracks a.sql (source) and b.sql (converted) with stale checksums, carries a stale
  // canonical name and an old stamp.
  void plant_unit() {
    std::ofstream(root() / "a.sql", std::ios::binary) << "select 1";
    std::ofstream(root() / "b.sql", std::ios::binary) << "select 2";
    put("u1.json", stored_text());
  }

  static std::string stored_text() {
    return std::string(R"({"id": "u1", "kind": "databaseObject",
        "updatedAt": "2020-01-01T00:00:00Z",
        "source": {"objectType": "table", "name": "T", "canonicalName": "stale"},
        "files": {"source": {"path": "a.sql", "checksum": ")") +
           kStale + R"("}, "converted": {"path": "b.sql", "checksum": ")" + kStale + R"("}}})";
  }

  std::string digest(const char* name) const {
    // Dereferenced without a check: the tests call it only for files that plant_unit has just
    // written.
    return *checksum::compute_file_checksum(root() / name);
  }
};

TEST_F(UpdateChecksumTest, RecomputesTheSelectedChecksumsAndRunsTheHooks) {
  struct Case {
    const char* mode;
    bool source, converted;  // which checksums are recomputed
  };
  const Case cases[] = {
      {"none", false, false},
      {"source", true, false},
      {"converted", false, true},
      {"all", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Replanted on every pass, so each mode starts again from stale checksums, the stale name and
    // the old stamp.
    plant_unit();
    // Every mode name in the table is one that parse accepts, so the result is dereferenced
    // directly.
    ASSERT_TRUE(registry().update_checksum("u1", *ChecksumMode::parse(c.mode)));
    const auto stored = json_of("u1");
    EXPECT_EQ(stored["files"]["source"]["checksum"], c.source ? digest("a.sql") : kStale);
    EXPECT_EQ(stored["files"]["converted"]["checksum"], c.converted ? digest("b.sql") : kStale);
    // The hooks' own changes are written whatever the mode.
    EXPECT_NE(stored["source"]["canonicalName"], "stale");
    EXPECT_NE(stored["updatedAt"], "2020-01-01T00:00:00Z");
  }
}

TEST_F(UpdateChecksumTest, FailuresWriteNothing) {
  plant_unit();
  // With a.sql removed, mode "all" must fail while reading it, before anything is stored.
  std::filesystem::remove(root() / "a.sql");
  const auto before = text_of("u1");
  struct Case {
    const char* id;
    ErrorKind kind;
  };
  const Case cases[] = {
      {"nope", ErrorKind::CodeUnitNotFound},
      {"u1", ErrorKind::FileIoError},  // its source file is gone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto result = registry().update_checksum(c.id, *ChecksumMode::parse("all"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), c.kind);
  }
  EXPECT_EQ(text_of("u1"), before);
  EXPECT_FALSE(std::filesystem::exists(file_of("nope")));
}

}  // namespace
}  // namespace vemo::testing
