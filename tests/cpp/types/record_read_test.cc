/*
 * Tests how `CodeUnit` and its nested records are read from JSON, where each record may be an
 * object of named members or a positional array. `kErrorCases` is run both through
 * `from_json_value` on an nlohmann value and through `code_unit_from_tape` on parsed text, and
 * both must give identical messages. Other tests cover defaults for empty input, null as absence,
 * which unknown members are dropped or kept in status extras, how positional and object forms
 * nest, number kinds, UTC timestamps, moving strings out of the source, the single-form entry
 * points, and reading from text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/types/json_tape.h"
#include "core/types/json_view.h"
#include "core/types/record_tape.h"
#include "core/types/record_reader.h"
#include "core/types/records.h"

namespace vemo {
namespace {

using nlohmann::json;

// `json::parse` throws on malformed text, so only well-formed documents go through this helper.
ReadResult<CodeUnit> read_unit(const char* text) {
  return CodeUnit::from_json_value(json::parse(text));
}

struct ErrorCase {
  const char* document;
  const char* message;
};

// Every shape of reading error, at the top and at depth, in both forms.
constexpr ErrorCase kErrorCases[] = {
    // The document itself.
    {R"("x")", R"(invalid type: string "x", expected struct CodeUnit)"},
    {"null", "invalid type: null, expected struct CodeUnit"},
    {"true", "invalid type: boolean `true`, expected struct CodeUnit"},
    {"-5", "invalid type: integer `-5`, expected struct CodeUnit"},
    {"2.5", "invalid type: floating point `2.5`, expected struct CodeUnit"},
    // Null in a field that is never absent.
    {R"({"inScope": null})", "invalid type: null, expected a boolean"},
    {R"({"extensions": null})", "invalid type: null, expected a map"},
    {R"({"extensions": []})", "invalid type: sequence, expected a map"},
    {R"({"cloudStatus": {"testing": {"details": null}}})", "invalid type: null, expected a map"},
    {R"({"scriptMetadata": {"IO": null}})", "invalid type: null, expected a sequence"},
    {R"({"scriptMetadata": [null]})", "invalid type: null, expected a sequence"},
    {R"({"parts": [{"issues": null}]})", "invalid type: null, expected a sequence"},
    {R"({"scriptBindings": [{"kind": null}]})", "invalid type: null, expected string or map"},
    // The fault whose key sorts first wins, at any depth.
    {R"({"inScope": null, "id": 5})", "invalid type: integer `5`, expected a string"},
    {R"({"files": 1, "codeStatus": 2})", "invalid type: integer `2`, expected struct CodeStatus"},
    {R"({"codeStatus": {"zeta": 1, "assessment": 5}, "cloudStatus": {"x": 1}})",
     "invalid type: integer `5`, expected struct AssessmentStatus"},
    {R"({"Z": 1, "a": {"b": 2}, "dependencies": {"requiredBy": ["a", 1]}, "id": 2})",
     "invalid type: integer `1`, expected a string"},
    // Objects only, arrays only.
    {R"({"cloudStatus": []})", "invalid type: sequence, expected struct CloudStatus"},
    {R"({"codeStatus": [null]})", "invalid type: sequence, expected struct CodeStatus"},
    {R"({"parts": {}})", "invalid type: map, expected a sequence"},
    {R"({"issues": [null]})", "invalid type: null, expected struct Issue"},
    {R"({"planning": "soon"})", R"(invalid type: string "soon", expected struct Planning)"},
    // Integers.
    {R"({"schemaVersion": "1"})", R"(invalid type: string "1", expected i64)"},
    {R"({"schemaVersion": 1.0})", "invalid type: floating point `1.0`, expected i64"},
    {R"({"planning": {"wave": 1e16}})", "invalid type: floating point `1e16`, expected i64"},
    {R"({"schemaVersion": 9223372036854775808})",
     "invalid value: integer `9223372036854775808`, expected i64"},
    {R"({"schemaVersion": 18446744073709551615})",
     "invalid value: integer `18446744073709551615`, expected i64"},
    // Timestamps.
    {R"({"updatedAt": 0})",
     "invalid type: integer `0`, expected an RFC 3339 formatted date and time string"},
    {R"({"updatedAt": "2024-05-01"})", "premature end of input"},
    {R"({"codeStatus": {"resync": {"updatedAt": "2024-05-01T12:00:00Zx"}}})", "trailing input"},
    // Checksums.
    {R"({"files": {"source": {"checksum": 5}}})", "invalid type: integer `5`, expected a string"},
    {R"({"files": {"converted": {"checksum": "0123456789ABCDEF0123456789abcdef"}}})",
     R"(doesn't match pattern "^[a-f0-9]{32}$")"},
    {R"({"codeStatus": {"stabilization": ["0123456789abcdef0123456789abcde"]}})",
     R"(doesn't match pattern "^[a-f0-9]{32}$")"},
    // Enumerations in both forms.
    {R"({"kind": "Script"})",
     "unknown variant `Script`, expected one of `databaseObject`, `script`, `etl`, "
     "`parameterizedReference`"},
    {R"({"issues": [{"severity": "urgent"}]})",
     "unknown variant `urgent`, expected one of `low`, `medium`, `high`, `critical`"},
    {R"({"signature": {"parameters": {"arguments": [{"direction": "io"}]}}})",
     "unknown variant `io`, expected one of `in`, `out`, `inout`"},
    {R"({"scriptMetadata": {"IO": [{"direction": "both"}]}})",
     "unknown variant `both`, expected `read` or `write`"},
    {R"({"codeStatus": {"resync": {"status": 3}}})",
     "invalid type: integer `3`, expected string or map"},
    {R"({"codeStatus": {"resync": {"status": {}}}})",
     "invalid value: map, expected map with a single key"},
    {R"({"codeStatus": {"resync": {"status": {"failed": null, "pending": null}}}})",
     "invalid value: map, expected map with a single key"},
    {R"({"codeStatus": {"resync": {"status": {"failed": true}}}})",
     "invalid type: boolean `true`, expected unit"},
    {R"({"codeStatus": {"resync": {"status": {"done": null}}}})",
     "unknown variant `done`, expected one of `pending`, `inProgress`, `completed`, `failed`, "
     "`excluded`"},
    // The positional length rule, at the top and at depth.
    {R"([null, null, null, {}, null, 5])", "invalid type: integer `5`, expected a string"},
    {R"([null, null, null, {}, null, null, null])", "invalid type: null, expected a boolean"},
    {R"({"files": [null, {}, null, null, null]})",
     "invalid length 5, expected fewer elements in array"},
    {R"({"files": [null, 7, null, null, null]})",
     "invalid type: integer `7`, expected struct FileEntry"},
    {R"({"parts": [[null, [[], false, [], 1]]]})",
     "invalid length 4, expected fewer elements in array"},
};

// One tape is reused, so each `parse` call must replace the previous document.
TEST(RecordRead, ErrorsHaveExactTexts) {
  JsonTape tape;
  for (const auto& c : kErrorCases) {
    SCOPED_TRACE(c.document);
    auto unit = read_unit(c.document);
    ASSERT_FALSE(unit.has_value());
    EXPECT_EQ(unit.error().message, c.message);
    // A read from an in-memory value has no text position to give, so the line is 0.
    EXPECT_EQ(unit.error().line, 0u);
    // Read straight from the parsed text, the same.
    ASSERT_TRUE(tape.parse(c.document));
    auto from_tape = code_unit_from_tape(tape.root());
    ASSERT_FALSE(from_tape.has_value());
    EXPECT_EQ(from_tape.error().message, c.message);
  }
}

// With these non-null entries, a 19-element array is accepted. A 20th element is reported with the
// whole length, 20, rather than the position of the first extra element.
TEST(RecordRead, TooLongPositionalUnitReportsWholeLength) {
  json::array_t elements(19, nullptr);
  elements[3] = json::object();
  elements[6] = true;
  elements[7] = false;
  elements[12] = 1;
  ASSERT_TRUE(CodeUnit::from_json_value(elements).has_value());

  elements.push_back("extra");
  auto unit = CodeUnit::from_json_value(elements);
  ASSERT_FALSE(unit.has_value());
  EXPECT_EQ(unit.error().message, "invalid length 20, expected fewer elements in array");
}

// Both the named and the positional form with no entries give a default `CodeUnit`.
TEST(RecordRead, EmptyObjectAndEmptyArrayGiveDefaults) {
  for (const char* text : {"{}", "[]"}) {
    SCOPED_TRACE(text);
    auto unit = read_unit(text);
    ASSERT_TRUE(unit.has_value());
    EXPECT_EQ(*unit, CodeUnit{});
  }
  auto deps = Dependencies::from_json_value(json::object());
  ASSERT_TRUE(deps.has_value());
  EXPECT_EQ(*deps, Dependencies{});
}

// A null in an optional field leaves it absent. The "files" object still makes `source` present,
// as a default `FileEntry` whose checksum is absent.
TEST(RecordRead, NullMakesOptionalFieldsAbsent) {
  auto unit = read_unit(R"({"id": null, "cloudStatus": null, "issues": null, "kind": null,
                            "updatedAt": null, "files": {"source": {"checksum": null}}})");
  ASSERT_TRUE(unit.has_value());
  CodeUnit expected;
  expected.files = Files{.source = FileEntry{}};
  EXPECT_EQ(*unit, expected);
}

// "ID" and lower-case "io" do not match field names and are dropped, while "IO" is read.
// `codeStatus` keeps its unknown members in `extra`, including the empty key and one named
// "status", and the float kind of 1.5 is kept. "nullValue" is dropped from the format options, so
// writing back leaves it out.
TEST(RecordRead, UnrecognisedMembersAreDroppedExceptInStatusExtras) {
  auto unit = read_unit(R"({
    "ID": "x", "status": "completed", "deep": [[[[{"a": [[[]]]}]]]],
    "codeStatus": {"registration": {"status": "completed"}, "zeta": 1.5, "": null,
                   "status": {"x": [1]}},
    "cloudStatus": {"testing": null, "zz": -1},
    "scriptMetadata": {"io": [{}], "IO": [{"formatOptions": {"separator": ",",
                                                            "nullValue": "NULL"}}]}
  })");
  ASSERT_TRUE(unit.has_value());
  EXPECT_FALSE(unit->id.has_value());

  const CodeStatus& code = *unit->code_status;
  EXPECT_EQ(code.registration, RegistrationStatus{.status = OperationStatus::kCompleted});
  EXPECT_EQ(json(code.extra), json::parse(R"({"": null, "status": {"x": [1]}, "zeta": 1.5})"));
  EXPECT_TRUE(code.extra.at("zeta").is_number_float());

  const CloudStatus& cloud = *unit->cloud_status;
  EXPECT_FALSE(cloud.testing.has_value());
  EXPECT_EQ(json(cloud.extra), json::parse(R"({"zz": -1})"));

  ASSERT_EQ(unit->script_metadata->io.size(), 1u);
  EXPECT_EQ(unit->script_metadata->io[0].format_options,
            ScriptIoFormatOptions{.separator = ","});
  EXPECT_EQ(unit->to_json_value()["scriptMetadata"]["IO"][0]["formatOptions"],
            json::parse(R"({"separator": ","})"));
}

TEST(RecordRead, PositionalRecordsNestAndMixWithObjects) {
  // The dependencies sit at position 2 of the unit, and both the dependencies record and its entry
  // ["u2", true, []] are themselves positional.
  auto unit = read_unit(R"([null, null, [[["u2", true, []]], true, ["u3"]]])");
  ASSERT_TRUE(unit.has_value());
  CodeUnit expected;
  expected.dependencies = Dependencies{
      .depends_on = {Dependency{.id = "u2", .is_missing = true}},
      .has_transitive_missing_dependencies = true,
      .required_by = {"u3"},
  };
  EXPECT_EQ(*unit, expected);

  // Files [null, {...}] fills `converted` from position 1. ["B", 2, "low"] gives code, count and
  // severity in order. The part's position 2 is its id, and {"failed": null} is the map form of
  // the status enumeration.
  unit = read_unit(R"({"files": [null, {"path": "c.sql"}],
                       "issues": [{"code": "A"}, ["B", 2, "low"]],
                       "parts": [[{"testing": {"status": {"failed": null}}}, null, "p1"]]})");
  ASSERT_TRUE(unit.has_value());
  EXPECT_EQ(unit->files, Files{.converted = FileEntry{.path = "c.sql"}});
  EXPECT_EQ(unit->issues, (std::vector<Issue>{
                              Issue{.code = "A"},
                              Issue{.code = "B", .count = 2, .severity = IssueSeverity::kLow}}));
  ASSERT_EQ(unit->parts->size(), 1u);
  const Part& part = (*unit->parts)[0];
  EXPECT_EQ(part.id, "p1");
  EXPECT_EQ(part.cloud_status->testing->status, OperationStatus::kFailed);
}

// Negative numbers are kept as given. A binding object naming only "name" reads with kind
// `kString`, and the positional ["table"] gives `kTable`.
TEST(RecordRead, ValuesReadAsGiven) {
  auto unit = read_unit(R"({"schemaVersion": -5, "planning": {"topologicalRank": -1},
                            "scriptBindings": [{"name": "ENV"}, ["table"]],
                            "parts": [{"target": {"objectType": "task"}}],
                            "extensions": {"n": null, "a": [1, "x"], "big": 18446744073709551615,
                                           "neg": -3, "f": 0.00001}})");
  ASSERT_TRUE(unit.has_value());
  EXPECT_EQ(unit->schema_version, -5);
  EXPECT_EQ(unit->planning->topological_rank, -1);
  EXPECT_EQ(unit->script_bindings,
            (std::vector<ScriptBinding>{{.kind = ScriptBindingKind::kString, .name = "ENV"},
                                        {.kind = ScriptBindingKind::kTable}}));
  EXPECT_EQ((*unit->parts)[0].target->object_type, "task");

  // Number kinds survive the read and the write back.
  const json extensions = unit->to_json_value()["extensions"];
  EXPECT_EQ(extensions, json::parse(R"({"n": null, "a": [1, "x"], "big": 18446744073709551615,
                                        "neg": -3, "f": 0.00001})"));
  EXPECT_TRUE(extensions["big"].is_number_unsigned());
  EXPECT_TRUE(extensions["neg"].is_number_integer());
  EXPECT_TRUE(extensions["f"].is_number_float());
  EXPECT_TRUE(extensions["a"][0].is_number_unsigned());
}

TEST(RecordRead, UpdatedAtIsHeldInUtc) {
  // 12:00 at +02:00 is written back as 10:00 in UTC with a "Z" suffix.
  auto unit = read_unit(R"({"updatedAt": "2024-05-01T12:00:00+02:00"})");
  ASSERT_TRUE(unit.has_value());
  EXPECT_EQ(unit->to_json_value()["updatedAt"], "2024-05-01T10:00:00Z");
}

TEST(RecordRead, TextsAreMovedOutOfTheValue) {
  // 1,000 characters is too long for a small-string buffer, so a matching data pointer shows the
  // string was moved, not copied.
  const std::string long_text(1000, 'x');
  json value = json::object({{"id", long_text}});
  const char* buffer = value["id"].get_ref<const std::string&>().data();
  auto unit = CodeUnit::from_json_value(std::move(value));
  ASSERT_TRUE(unit.has_value());
  EXPECT_EQ(unit->id->data(), buffer);
}

TEST(RecordRead, EntryPointsOfBothForms) {
  // `from_json_array` reads only the positional form, with fields in position order.
  auto planning = Planning::from_json_array(json::array_t{"tool", -1});
  ASSERT_TRUE(planning.has_value());
  EXPECT_EQ(*planning, (Planning{.generated_by = "tool", .topological_rank = -1}));

  // `from_json_object` reads only the named form. ["pending"] is the positional resync record, and
  // the unknown "x" goes into `extra`.
  auto code = CodeStatus::from_json_object(json::parse(R"({"resync": ["pending"], "x": 1})"));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(code->resync->status, OperationStatus::kPending);
  EXPECT_EQ(code->extra.size(), 1u);
}

TEST(RecordRead, TakingAFieldValueWhenNoneIsSetAsideFails) {
  std::optional<JsonRef> pending;
  // Taking a field value when none was set aside is an error, not an empty result.
  auto taken = json_reader::take_field_value(pending);
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().message, "value is missing");
}

TEST(RecordRead, FromJsonTextKeepsParseErrorsAndReadsTheLastOfRepeatedKeys) {
  // Reading from text keeps the last of the repeated "id" keys.
  auto unit = code_unit_from_json_text(R"({"id": "a", "id": "b"})");
  ASSERT_TRUE(unit.has_value());
  EXPECT_EQ(unit->id, "b");

  // Unlike reads from a value, text parse errors carry a real line number.
  auto broken = code_unit_from_json_text("{\n  \"id\": }");
  ASSERT_FALSE(broken.has_value());
  EXPECT_GT(broken.error().line, 0u);
}

}  // namespace
}  // namespace vemo
