// A filter evaluated on a record gives what it gives on the record's JSON value.

#include <gtest/gtest.h>

#include <string_view>

#include "core/filter/filter.h"
#include "core/types/records.h"
#include "filter/filter_test_support.h"
#include "support/document_generator.h"

namespace vemo::filter {
namespace {

TEST(RecordFilterTest, ValuesAreThoseOfTheUnitsJsonValue) {
  // Every kind of field, absent and defaulted ones, `extra` keys (the generator uses "a", "Z",
  // "status", "" and "0" among its texts), free-form values and what lies in them, lists and
  // records compared as text, and paths that lead nowhere.
  constexpr std::string_view kWheres[] = {
      "id LIKE '%a%'",
      "kind IN ('script', 'etl', 'databaseObject')",
      "inScope",
      "isMissing = 0",
      "schemaVersion >= 1",
      "schemaVersion < 0",
      "updatedAt > '5000'",
      "updatedAt LIKE '%.%Z'",
      "planning.wave BETWEEN -1 AND 5",
      "planning.topologicalRank < 0",
      "planning.generatedBy IS NULL",
      "source.objectType IN ('table', 'view')",
      "source.platform NOT LIKE 't%'",
      "files.source.checksum LIKE 'a%'",
      "files.source",
      "files",
      "dependencies.dependsOn LIKE '%\"id\"%'",
      "dependencies.requiredBy IS NULL",
      "dependencies.hasTransitiveMissingDependencies",
      "codeStatus.registration.status = 'completed'",
      "codeStatus.registration.updatedAt < '1900'",
      "codeStatus.status IS NOT NULL",
      "codeStatus.a = codeStatus.Z",
      "codeStatus.\"0\" IS NULL",
      "codeStatus.status.a IS NULL",
      "cloudStatus.testing.details",
      "cloudStatus.testing.details.a > 0",
      "cloudStatus.status LIKE '%'",
      "extensions.a",
      "extensions.a.a IS NULL",
      "extensions = '{}'",
      "extensions.status > 1",
      "scriptMetadata.IO",
      "scriptBindings",
      "parts",
      "issues LIKE '%E%'",
      "signature.columns",
      "signature.parameters.arguments",
      "nosuch.field IS NULL",
      "kind.x IS NULL",
      "parts.\"0\" IS NULL",
  };
  vemo::testing::DocumentGenerator generator(5);
  std::vector<CodeUnit> units;
  for (int i = 0; i < 300; ++i) units.push_back(generator.make<CodeUnit>());
  for (std::string_view where : kWheres) {
    SCOPED_TRACE(where);
    auto expression = parse_filter(where);
    ASSERT_TRUE(expression.has_value()) << expression.error().message();
    for (const CodeUnit& unit : units) {
      const FilterValue expected = evaluate(*expression, unit.to_json_value());
      const FilterValue actual = evaluate(*expression, unit);
      ASSERT_EQ(actual, expected) << testing::describe(actual) << " instead of "
                                  << testing::describe(expected) << " on "
                                  << unit.to_json_value().dump();
    }
  }
}

}  // namespace
}  // namespace vemo::filter
