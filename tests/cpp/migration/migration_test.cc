/*
 * Tests the schema-version driver through migrate_to_current and migrate_document. A document is
 * either a JSON object with a schemaVersion key or a positional array whose element at index 12
 * holds the version. Documents with no version pass unchanged. So do arrays too short to reach
 * index 12 and non-container values. Bad versions fail as SchemaMigrationError, with the offending
 * value dumped as JSON and cut at fifty bytes. Newer versions fail with their own kind and
 * details. The chain tests build MigrationStep lists of their own to check step order, version
 * stamping and how step failures are worded.
 */
#include "core/types/schema_migration.h"

#include <gtest/gtest.h>

#include <string>

namespace vemo::migration {
namespace {

using nlohmann::json;

// A positional document whose schemaVersion element holds `version`.
json positional_with_version(json version) {
  // Twelve nulls fill indexes 0 to 11, so the pushed version lands at index 12, the slot these
  // tests use as schemaVersion in the positional form.
  json document = json::array();
  for (int i = 0; i < 12; ++i) document.push_back(nullptr);
  document.push_back(std::move(version));
  return document;
}

// One failing input. `name` feeds SCOPED_TRACE, and `message` is the expected text that follows
// the "Schema migration failed: " prefix.
struct BadVersionCase {
  std::string name;
  json document;
  std::string message;
};

TEST(MigrateDocumentTest, DocumentsAtTheCurrentVersionComeBackUnchanged) {
  // Each of these is accepted as current and must come back equal to its input: objects without
  // schemaVersion, objects at version 1, arrays shorter than thirteen elements, a positional array
  // at version 1, and a plain string.
  const json cases[] = {
      json::object(),
      json{{"id", "a"}, {"schemaVersion", 1}},
      json::array(),
      json::array({nullptr, nullptr}),
      positional_with_version(1),
      json("text"),
  };
  for (const auto& document : cases) {
    SCOPED_TRACE(document.dump());
    auto migrated = migrate_to_current(document);
    ASSERT_TRUE(migrated.has_value()) << migrated.error().message();
    EXPECT_EQ(*migrated, document);  // in particular, no schemaVersion is added
  }
}

TEST(MigrateDocumentTest, BadVersionsFailWithTheirValueShown) {
  const std::string fifty_byte_text(48, 'x');  // 50 bytes with its quotes
  // Integers below 1 get the ">= 1" wording. Anything that is not an integer gets the "positive
  // integer" wording, including 1.0, strings, booleans, null, objects and integers above the int64
  // range.
  const BadVersionCase cases[] = {
      {"zero", {{"schemaVersion", 0}}, "schemaVersion must be >= 1, got: 0"},
      {"negative", {{"schemaVersion", -3}}, "schemaVersion must be >= 1, got: -3"},
      {"fraction", {{"schemaVersion", 1.0}}, "schemaVersion must be a positive integer, got: 1.0"},
      {"string", {{"schemaVersion", "1"}}, R"(schemaVersion must be a positive integer, got: "1")"},
      {"boolean", {{"schemaVersion", true}}, "schemaVersion must be a positive integer, got: true"},
      {"null", {{"schemaVersion", nullptr}}, "schemaVersion must be a positive integer, got: null"},
      {"above i64",
       {{"schemaVersion", 9223372036854775808ULL}},
       "schemaVersion must be a positive integer, got: 9223372036854775808"},
      {"object",
       {{"schemaVersion", {{"a", 1}}}},
       R"(schemaVersion must be a positive integer, got: {"a":1})"},
      {"fifty bytes shown whole",
       {{"schemaVersion", fifty_byte_text}},
       "schemaVersion must be a positive integer, got: \"" + fifty_byte_text + "\""},
      {"longer text cut at fifty bytes",
       {{"schemaVersion", fifty_byte_text + "yz"}},
       "schemaVersion must be a positive integer, got: \"" + fifty_byte_text + "y..."},
      // "é" takes bytes 50 and 51: the cut falls before it, never inside.
      {"cut before a split character",
       {{"schemaVersion", std::string(48, 'x') + "\xC3\xA9"}},
       "schemaVersion must be a positive integer, got: \"" + fifty_byte_text + "..."},
      {"positional negative", positional_with_version(-5), "schemaVersion must be >= 1, got: -5"},
      {"positional null",
       positional_with_version(nullptr),
       "schemaVersion must be a positive integer, got: null"},
      {"positional string",
       positional_with_version("2"),
       R"(schemaVersion must be a positive integer, got: "2")"},
  };
  // Every case must fail with the migration kind and the full message, prefix included.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto migrated = migrate_to_current(c.document);
    ASSERT_FALSE(migrated.has_value());
    EXPECT_EQ(migrated.error().kind(), ErrorKind::SchemaMigrationError);
    EXPECT_EQ(migrated.error().message(), "Schema migration failed: " + c.message);
  }
}

TEST(MigrateDocumentTest, NewerVersionIsRefusedInBothForms) {
  // The object form at 2 and the positional form at 7 must both be refused with the same kind. The
  // details name the document's version and a supported version of 1.
  for (const json& document : {json{{"schemaVersion", 2}}, positional_with_version(7)}) {
    SCOPED_TRACE(document.dump());
    auto migrated = migrate_to_current(document);
    ASSERT_FALSE(migrated.has_value());
    EXPECT_EQ(migrated.error().kind(), ErrorKind::SchemaVersionNewerThanSupported);
    // Both forms share one loop, so the expected version is recovered from the document's shape.
    const auto version = document.is_object() ? 2 : 7;
    EXPECT_EQ(*migrated.error().details(),
              (json{{"documentVersion", version}, {"supportedVersion", 1}}));
  }
}

// The driver over a chain of its own, as later versions of the library will have.
class MigrationChainTest : public ::testing::Test {
 protected:
  // Builds a step that starts at `from`, is not flagged as needing the registry, and sets `key` to
  // true. The key is captured by value, so the step does not depend on the argument's lifetime.
  static MigrationStep add_key(std::int64_t from, std::string key) {
    return {from, false, [key](json& document) -> Result<void> {
              document[key] = true;
              return {};
            }};
  }
};

TEST_F(MigrationChainTest, StepsRunInOrderAndStampEachVersion) {
  // The driver passes over the list once, in order. At v1 the step from 2 does not match and is
  // passed over. The step from 1 then runs and the document reaches v2. The list ends short of the
  // target 3, so the chain-incomplete error names v1, v2 and v3.
  const MigrationStep steps[] = {add_key(2, "second"), add_key(1, "first")};
  // The step from 2 comes first in the list, before the document has reached 2, and is passed.
  auto from_one = migrate_document(json{{"schemaVersion", 1}}, 3, steps);
  ASSERT_FALSE(from_one.has_value());
  EXPECT_EQ(from_one.error().message(),
            "Schema migration failed: Migration chain incomplete: document at v1, reached v2, "
            "expected v3. Add missing migration functions.");

  const MigrationStep ordered[] = {add_key(1, "first"), add_key(2, "second")};
  // An object without schemaVersion starts at v1. "first" runs (reaching v2), then "second" runs
  // (reaching v3), and the result is stamped with schemaVersion 3.
  auto migrated = migrate_document(json::object(), 3, ordered);
  ASSERT_TRUE(migrated.has_value()) << migrated.error().message();
  EXPECT_EQ(*migrated, (json{{"first", true}, {"schemaVersion", 3}, {"second", true}}));
}

TEST_F(MigrationChainTest, StepFailuresNameTheirVersions) {
  // A step's own error is wrapped with its "v1 to v2: " span, followed by the inner error's full
  // message.
  const MigrationStep failing[] = {{1, false, [](json&) -> Result<void> {
                                      return std::unexpected(Error::validation("no luck"));
                                    }}};
  auto failed = migrate_document(json::object(), 2, failing);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "Schema migration failed: v1 to v2: Validation error: no luck");

  // A step flagged as needing the registry is refused with the document and target versions in its
  // details. Its apply is null, so the refusal must come before any call to it.
  const MigrationStep needs_registry[] = {{1, true, nullptr}};
  auto refused = migrate_document(json::object(), 2, needs_registry);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ErrorKind::RegistrySchemaMigrationRequired);
  EXPECT_EQ(*refused.error().details(), (json{{"documentVersion", 1}, {"targetVersion", 2}}));

  // An array root runs through a step that changes nothing and still fails. This shows the
  // object-root requirement comes from the driver, not from the step.
  const MigrationStep no_change[] = {{1, false, [](json&) -> Result<void> { return {}; }}};
  auto positional = migrate_document(json::array(), 2, no_change);
  ASSERT_FALSE(positional.has_value());
  EXPECT_EQ(positional.error().message(),
            "Schema migration failed: document root must be a JSON object");
}

}  // namespace
}  // namespace vemo::migration
