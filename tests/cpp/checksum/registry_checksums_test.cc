/*
 * Checks the registry's checksum entry points against units stored in a temporary registry
 * fixture. validate_checksum reports a status for each file entry of one unit, and it maps an
 * unknown unit or an unreadable unit to its own error kind. find_sql_file_changes compares every
 * unit, or only those a filter selects, and lists files on disk that no compared unit claims. Each
 * test writes files and unit documents under the fixture root before it calls the registry.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "checksum/digests.h"
#include "core/checksum/checksum.h"
#include "core/registry/registry.h"
#include "support/registry_fixture.h"

namespace vemo {
namespace {

using testing::file_entry;
using testing::kAbcDigest;
using testing::kStaleDigest;
using testing::unit_with_files;

class RegistryChecksumsTest : public testing::RegistryTest {};

TEST_F(RegistryChecksumsTest, ValidateChecksumReadsTheStoredUnit) {
  write("source/a.sql", "abc");
  // Stored with the prefix that every read removes.
  store(unit_with_files("a", file_entry("./source/a.sql", kAbcDigest)));
  // Unit b has no file entry, so its source entry reports a missing path and its second entry is
  // skipped under source-only mode.
  store(unit_with_files("b", std::nullopt));

  // The stored digest agrees with the file's content, so source mode reports a match for the first
  // entry.
  auto a = registry().validate_checksum("a", {.source = true});
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->entries[0].status, ChecksumStatus::kMatch);

  auto b = registry().validate_checksum("b", {.source = true});
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->entries[0].status, ChecksumStatus::kMissingPath);
  EXPECT_EQ(b->entries[1].status, ChecksumStatus::kSkipped);

  // An id with no stored document gives CodeUnitNotFound.
  auto missing = registry().validate_checksum("nobody", {.source = true});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::CodeUnitNotFound);

  // A document that exists but fails to parse gives JsonError instead, so the error kind tells a
  // missing unit from a broken one.
  write("registry/broken.json", "{");
  auto broken = registry().validate_checksum("broken", {.source = true});
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().kind(), ErrorKind::JsonError);
}

TEST_F(RegistryChecksumsTest, FilterSelectsTheComparedUnits) {
  write("source/a.sql", "abc");
  write("source/b.sql", "abc");
  // Both stored digests are stale while the files exist, so each unit shows up as a change.
  store(unit_with_files("a", file_entry("source/a.sql", kStaleDigest)));
  store(unit_with_files("b", file_entry("source/b.sql", kStaleDigest)));

  auto all = registry().find_sql_file_changes({.source = true}, std::nullopt);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->code_unit_changes.size(), 2u);
  EXPECT_TRUE(all->untracked_files.empty());

  // The excluded unit's file is no longer tracked.
  auto in_scope = registry().find_sql_file_changes({.source = true}, "id = 'b'");
  ASSERT_TRUE(in_scope.has_value());
  EXPECT_EQ(in_scope->code_unit_changes.size(), 1u);
  EXPECT_TRUE(in_scope->code_unit_changes.contains("b"));
  // a.sql now belongs to no compared unit, so it comes back as an added source file.
  EXPECT_EQ(in_scope->untracked_files,
            (std::vector<SqlFileChange>{{"source/a.sql", FileType::kSource, ChangeType::kAdded}}));

  // A filter that does not parse fails the whole call rather than selecting nothing.
  auto bad = registry().find_sql_file_changes({.source = true}, "id = ");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind(), ErrorKind::FilterError);
}

TEST_F(RegistryChecksumsTest, FindSqlFileChangesFailsOnUnloadableRegistry) {
  // A document stored as x.json whose id is y fails validation, and this one unit makes the whole
  // scan fail.
  write("registry/x.json", R"({"id": "y"})");
  auto changes = registry().find_sql_file_changes({.source = true}, std::nullopt);
  ASSERT_FALSE(changes.has_value());
  EXPECT_EQ(changes.error().kind(), ErrorKind::ValidationError);

  // Without a registry directory there are no units, and the trees are still scanned.
  std::filesystem::remove_all(root() / "registry");
  write("quillmore/c.sql", "c");
  // In converted mode the tree under quillmore is scanned, and its unclaimed files are reported as
  // converted additions.
  auto scanned = registry().find_sql_file_changes({.converted = true}, std::nullopt);
  ASSERT_TRUE(scanned.has_value());
  EXPECT_EQ(scanned->untracked_files,
            (std::vector<SqlFileChange>{
                {"quillmore/c.sql", FileType::kConverted, ChangeType::kAdded}}));
}

}  // namespace
}  // namespace vemo
