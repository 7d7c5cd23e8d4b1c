/*
 * Runs schema migration over a registry directory, using RegistryTest's helpers put, text_of and
 * in_load_order, and calls migrate_file directly. Files already at the current version are left
 * byte-for-byte as written. Files that cannot be opened, parsed or migrated are reported under
 * their file stems in listing order, each with the code for its error kind. migrate_file is also
 * driven with a one-step chain past the current version. It must write the migrated value back
 * with a trailing newline, and leave the file untouched when the result is rejected as JsonError.
 */
#include "core/migration/registry_migration.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/registry/registry.h"
#include "core/storage/files.h"
#include "support/registry_fixture.h"

namespace vemo {
namespace {

using nlohmann::json;

class RegistryMigrationTest : public testing::RegistryTest {
 protected:
  // Records a failed batch call and returns an empty BatchResult instead, so the caller's
  // expectations fail visibly rather than reading from an error.
  BatchResult migrate_all() const {
    auto result = registry().migrate_schema_all();
    EXPECT_TRUE(result.has_value()) << result.error().message();
    return result.value_or(BatchResult{});
  }
};

TEST_F(RegistryMigrationTest, FilesAtTheCurrentVersionAreLeftAlone) {
  // The uneven spacing makes any rewrite visible, since text_of compares the exact bytes.
  const std::string unversioned = R"({"id": "a",   "kind": "script"})";
  const std::string current = R"({"id": "b", "schemaVersion": 1, "unknown": [1]})";
  put("a.json", unversioned);
  put("b.json", current);
  const auto result = migrate_all();
  EXPECT_TRUE(result.succeeded.empty());
  EXPECT_TRUE(result.failed.empty());
  // With nothing migrated, no unit ids are reported as touched.
  EXPECT_TRUE(result.side_effect_ids.empty());
  EXPECT_EQ(text_of("a"), unversioned);
  EXPECT_EQ(text_of("b"), current);
}

TEST_F(RegistryMigrationTest, BadFilesAreListedUnderTheirStemsInListingOrder) {
  put("good.json", R"({"id": "good"})");
  put("broken.json", "{");
  put("newer.json", R"({"schemaVersion": 2})");
  put("odd.json", R"({"schemaVersion": "1"})");
  // The failure for this file comes back with an empty id, so the expected map keys it under ""
  // and the ordering checks map it back to its raw stem.
  put("\xff.json", "[");
  // A directory and a FIFO carrying the .json suffix are listed like unit files, and each fails as
  // IoError.
  std::filesystem::create_directory(registry_dir() / "dir.json");
  ASSERT_EQ(::mkfifo((registry_dir() / "pipe.json").c_str(), 0666), 0);
  // Listed but gone when opened, like a unit removed after the listing: no failure of its own.
  std::filesystem::create_symlink(registry_dir() / "removed", registry_dir() / "gone.json");

  const std::map<std::string, ErrorKind> expected = {
      {"broken", ErrorKind::JsonError},
      {"newer", ErrorKind::SchemaVersionNewerThanSupported},
      {"odd", ErrorKind::SchemaMigrationError},
      {"", ErrorKind::JsonError},
      {"dir", ErrorKind::IoError},
      {"pipe", ErrorKind::IoError},
  };
  std::set<std::string> stems;
  // The empty id is swapped for the raw stem so that in_load_order sorts these the way the listing
  // does.
  for (const auto& [stem, kind] : expected) stems.insert(stem == "" ? "\xff" : stem);

  const auto result = migrate_all();
  EXPECT_TRUE(result.succeeded.empty());
  std::vector<std::string> failed_ids;
  for (const auto& failure : result.failed) {
    SCOPED_TRACE(failure.id);
    failed_ids.push_back(failure.id == "" ? "\xff" : failure.id);
    ASSERT_TRUE(expected.contains(failure.id));
    EXPECT_EQ(failure.error.code, error::code_of(expected.at(failure.id)));
  }
  // Exactly these stems must fail, in listing order; good.json and gone.json are not among them.
  EXPECT_EQ(failed_ids, in_load_order(stems));
}

TEST_F(RegistryMigrationTest, WithoutARegistryTheLockMakesOneAndNothingIsFound) {
  // With the registry directory removed, the batch still succeeds with nothing found. Taking the
  // lock creates registry/.locks on the way.
  std::filesystem::remove_all(registry_dir());
  const auto result = migrate_all();
  EXPECT_TRUE(result.succeeded.empty());
  EXPECT_TRUE(result.failed.empty());
  EXPECT_TRUE(std::filesystem::is_directory(registry_dir() / ".locks"));
}

// The rewrite path, driven with a chain that goes one version further.
TEST_F(RegistryMigrationTest, MigrateFileWritesTheMigratedValueItself) {
  // Targets a version one past the current one. The step adds an extensions object, and its other
  // fields keep their defaults.
  const migration::MigrationStep add_extension{.from = 1,
                                               .apply = [](json& document) -> Result<void> {
                                                 document["extensions"] = {{"migrated", true}};
                                                 return {};
                                               }};
  // Sets kind to a number, a value the migrated document is then rejected for.
  const migration::MigrationStep bad_kind{.from = 1, .apply = [](json& document) -> Result<void> {
                                            document["kind"] = 5;
                                            return {};
                                          }};

  put("a.json", R"({"id": "a", "unknown": "kept"})");
  // The chain is a span over one step with target 2. The written file must keep the unknown key,
  // add extensions, and be stamped with schemaVersion 2.
  auto file = migration::migrate_file(registry_dir() / "a.json", 2, {&add_extension, 1});
  EXPECT_EQ(file.id, "a");
  EXPECT_TRUE(std::holds_alternative<migration::Rewritten>(file.outcome));
  auto stored = registry::read_json_file(registry_dir() / "a.json");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, (json{{"id", "a"},
                           {"unknown", "kept"},
                           {"extensions", {{"migrated", true}}},
                           {"schemaVersion", 2}}));
  // The rewritten text ends with a newline.
  EXPECT_EQ(text_of("a").back(), '\n');

  put("b.json", R"({"id": "b"})");
  file = migration::migrate_file(registry_dir() / "b.json", 2, {&bad_kind, 1});
  ASSERT_TRUE(std::holds_alternative<Error>(file.outcome));
  // The rejected result surfaces as JsonError, and the file keeps its original text.
  EXPECT_EQ(std::get<Error>(file.outcome).kind(), ErrorKind::JsonError);
  EXPECT_EQ(text_of("b"), R"({"id": "b"})");
}

}  // namespace
}  // namespace vemo
