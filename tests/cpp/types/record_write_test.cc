/*
 * Checks how document records turn into JSON: which fields a default record writes, where extra
 * keys fall among the named ones, how scalars such as enums, signed numbers and checksums are
 * encoded, and that a clone is deep. Table cases compare each record's to_json_value output with
 * parsed expected text. A template walks every registered document record through a write and a
 * read, to confirm that a default record comes back equal. Key order is read through keys_of, so
 * any test that compares key vectors pins the order as well as the set.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/types/record_fields.h"
#include "core/types/record_list.h"
#include "core/types/records.h"

namespace vemo {
namespace {

using nlohmann::json;

// Keys in the order items() visits them; the tests compare these vectors to fix the key order, not
// only which keys exist.
std::vector<std::string> keys_of(const json& value) {
  std::vector<std::string> keys;
  for (const auto& [key, _] : value.items()) keys.push_back(key);
  return keys;
}

// Absent optional members give no key at all, so a default CodeUnit writes exactly these four.
TEST(RecordWrite, DefaultCodeUnitWritesOnlyItsAlwaysWrittenFields) {
  const json value = CodeUnit{}.to_json_value();
  EXPECT_EQ(value, json::parse(R"({"extensions": {}, "inScope": true, "isMissing": false,
                                   "schemaVersion": 1})"));
  EXPECT_EQ(keys_of(value),
            (std::vector<std::string>{"extensions", "inScope", "isMissing", "schemaVersion"}));
}

// One table row: a label for SCOPED_TRACE, the JSON a record wrote, and the text it must equal
// once parsed.
struct WriteCase {
  const char* name;
  json written;
  const char* expected;
};

// Fields with defaults (empty arrays or objects, fixed booleans, a default kind) are still
// written, while unset optionals are left out, so records made only of optionals write {}.
TEST(RecordWrite, DefaultedFieldsAreWrittenAndAbsentOptionalsLeftOut) {
  // Setting planning and issues to empty values makes them present, so they write {} and []
  // instead of vanishing; in_scope false shows a non-default boolean is written too.
  CodeUnit with_empty_parts;
  with_empty_parts.planning = Planning{};
  with_empty_parts.issues = std::vector<Issue>{};
  with_empty_parts.in_scope = false;

  const WriteCase cases[] = {
      {"Dependencies", Dependencies{}.to_json_value(),
       R"({"dependsOn": [], "hasTransitiveMissingDependencies": false, "requiredBy": []})"},
      {"Dependency", Dependency{}.to_json_value(), R"({"relationTypes": []})"},
      {"ScriptBinding", ScriptBinding{}.to_json_value(), R"({"kind": "string"})"},
      {"ColumnDef", ColumnDef{}.to_json_value(), R"({"nullable": true})"},
      {"ParameterDef", ParameterDef{}.to_json_value(), R"({"required": false})"},
      {"ScriptMetadata", ScriptMetadata{}.to_json_value(), R"({"IO": []})"},
      {"TestingStatus", TestingStatus{}.to_json_value(), R"({"details": {}})"},
      {"DeploymentStatus", DeploymentStatus{}.to_json_value(), R"({"details": {}})"},
      {"Part", Part{}.to_json_value(), R"({"issues": []})"},
      {"Signature", Signature{}.to_json_value(), R"({"columns": []})"},
      {"Parameters", Parameters{}.to_json_value(), R"({"arguments": [], "returns": []})"},
      {"Planning", Planning{}.to_json_value(), "{}"},
      {"CodeStatus", CodeStatus{}.to_json_value(), "{}"},
      {"ScriptIoFormatOptions", ScriptIoFormatOptions{}.to_json_value(), "{}"},
      {"CodeUnit with empty planning and issues", with_empty_parts.to_json_value(),
       R"({"extensions": {}, "inScope": false, "isMissing": false, "issues": [],
           "planning": {}, "schemaVersion": 1})"},
  };
  // All rows share one EXPECT, so the trace names the failing case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.written, json::parse(c.expected));
  }
}

// A default record reads back equal from what it writes, through its entry point (records
// without one through their object form).
template <DocumentRecord R>
void expect_default_reads_back() {
  SCOPED_TRACE(std::string(RecordInfo<R>::name));
  const json written = R{}.to_json_value();
  ReadResult<R> read;
  // Positional records read from the whole value; the others take a JsonObject, which needs the
  // written value to be an object before get<JsonObject> converts it.
  if constexpr (kPositional<R>) {
    read = R::from_json_value(written);
  } else {
    read = R::from_json_object(written.get<JsonObject>());
  }
  // ASSERT stops before *read is used on a failed result; the message carries the read error.
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(*read, R{});
}

// VEMO_TUPLE_OF makes a tuple type over the records listed in VEMO_DOCUMENT_RECORDS; std::apply
// unpacks a value-initialised instance, and the fold calls the check once per element type.
TEST(RecordWrite, EveryDefaultRecordReadsBack) {
  std::apply([](auto... r) { (expect_default_reads_back<decltype(r)>(), ...); },
             VEMO_TUPLE_OF(VEMO_DOCUMENT_RECORDS){});
}

// Extra keys merge with the named ones and sort by byte value, so uppercase "B" comes before
// "alpha"; a null extra is kept as JSON null rather than dropped.
TEST(RecordWrite, ExtraKeysFallAmongNamedKeysInByteOrder) {
  CodeStatus code;
  code.assessment = AssessmentStatus{.status = OperationStatus::kCompleted};
  code.extra = {{"zeta", 1}, {"alpha", nullptr}, {"B", true}};
  const json written = code.to_json_value();
  EXPECT_EQ(keys_of(written), (std::vector<std::string>{"B", "alpha", "assessment", "zeta"}));
  EXPECT_TRUE(written["alpha"].is_null());
  EXPECT_EQ(written["assessment"], json::parse(R"({"status": "completed"})"));

  // "data" lands before the named "testing" while "zeta" lands after it, which shows merging
  // rather than appending.
  CloudStatus cloud;
  cloud.testing = TestingStatus{};
  cloud.extra = {{"zeta", "z"}, {"data", 1}};
  EXPECT_EQ(keys_of(cloud.to_json_value()),
            (std::vector<std::string>{"data", "testing", "zeta"}));
}

// The -1 rank stays a signed integer while schemaVersion is unsigned; enums write their camelCase
// texts; extension objects get sorted keys at every depth, while arrays keep their element order
// and numbers keep integer or float.
TEST(RecordWrite, ScalarEncodings) {
  CodeUnit unit;
  unit.planning = Planning{.topological_rank = -1, .wave = 3};
  unit.kind = Kind::kDatabaseObject;
  unit.code_status = CodeStatus{.resync = ResyncStatus{.status = OperationStatus::kInProgress}};
  unit.files = Files{.source = FileEntry{
                         .checksum = *FileEntryChecksum::from_str(std::string(32, 'a')),
                         .path = "source/a.sql"}};
  unit.extensions = json::parse(R"({"z": {"b": 2.5, "a": 3}, "a": [3, 1, 2]})");

  const json written = unit.to_json_value();
  EXPECT_TRUE(written["planning"]["topologicalRank"].is_number_integer());
  EXPECT_FALSE(written["planning"]["topologicalRank"].is_number_unsigned());
  EXPECT_EQ(written["planning"]["topologicalRank"], -1);
  EXPECT_TRUE(written["schemaVersion"].is_number_unsigned());
  EXPECT_EQ(written["kind"], "databaseObject");
  EXPECT_EQ(written["codeStatus"]["resync"]["status"], "inProgress");
  EXPECT_EQ(written["files"]["source"]["checksum"], std::string(32, 'a'));
  EXPECT_EQ(keys_of(written["extensions"]), (std::vector<std::string>{"a", "z"}));
  EXPECT_EQ(keys_of(written["extensions"]["z"]), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(written["extensions"]["z"]["b"].is_number_float());
  EXPECT_TRUE(written["extensions"]["z"]["a"].is_number_integer());
  EXPECT_EQ(written["extensions"]["a"], json::parse("[3, 1, 2]"));
}

// Changing an issue nested in the copy's parts must leave the original alone, so clone copies the
// nested vectors.
TEST(RecordWrite, CloneIsADeepEqualCopy) {
  CodeUnit unit;
  unit.parts = std::vector<Part>{Part{.id = "p1", .issues = {Issue{.code = "X"}}}};
  CodeUnit copy = unit.clone();
  EXPECT_EQ(copy, unit);
  (*copy.parts)[0].issues[0].code = "Y";
  EXPECT_NE(copy, unit);
}

}  // namespace
}  // namespace vemo
