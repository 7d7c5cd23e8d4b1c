/*
 * Tests schema validation: the embedded code-unit schema from compiled_schema, the JsonSchema
 * compiler beneath it, and the enumerations that schema and document model must share. Validation
 * returns a list of SchemaError values, each a message and a JSON pointer into the document. The
 * tests compare whole lists, so both wording and order are fixed. Pattern checks run on a json
 * value and on a JsonTape root to show both inputs validate alike. The compiler rejects schemas it
 * cannot evaluate, and a broken embedded text throws InternalFault.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error/internal_fault.h"
#include "core/types/enums.h"
#include "core/types/json_text.h"
#include "core/validation/code_unit_schema.h"
#include "core/validation/json_schema.h"

namespace vemo::validation {
namespace {

using nlohmann::json;

// A parse failure is reported with the text, so the bad case is easy to find.
std::vector<SchemaError> errors_of(const std::string& document_text) {
  auto document = json_text::parse(document_text);
  EXPECT_TRUE(document.has_value()) << document_text;
  return compiled_schema().validate(*document);
}

struct SchemaCase {
  const char* document;
  std::vector<SchemaError> errors;
};

// An empty object passes, and 1.0 is accepted where 1 is expected. Enums of three values list them
// all, while longer ones list two and count the rest. A type list is named "types". One value can
// fail both its type and its enum, giving two errors.
TEST(EmbeddedSchemaTest, ReportsEachViolationWithDescriptionAndPointer) {
  const SchemaCase cases[] = {
      {R"({})", {}},
      {R"([])", {{R"([] is not of type "object")", ""}}},
      {R"({"id": 5})", {{R"(5 is not of type "string")", "/id"}}},
      {R"({"schemaVersion": 1.0})", {}},
      {R"({"schemaVersion": 2})", {{"1 was expected", "/schemaVersion"}}},
      {R"({"kind": "Script"})",
       {{R"("Script" is not one of "databaseObject", "script" or 2 other candidates)", "/kind"}}},
      {R"({"scriptMetadata": {"IO": [{"direction": "both"}]}})",
       {{R"("both" is not one of "read" or "write")", "/scriptMetadata/IO/0/direction"}}},
      {R"({"signature": {"parameters": {"arguments": [{"direction": "io"}]}}})",
       {{R"("io" is not one of "in", "out" or "inout")",
         "/signature/parameters/arguments/0/direction"}}},
      {R"({"issues": {}})", {{R"({} is not of types "array", "null")", "/issues"}}},
      {R"({"issues": null, "parts": null, "scriptBindings": []})", {}},
      {R"({"files": {"source": {"checksum": "ABCDEF0123456789abcdef0123456789"}}})",
       {{R"("ABCDEF0123456789abcdef0123456789" does not match "^[a-f0-9]{32}$")",
         "/files/source/checksum"}}},
      {R"({"codeStatus": {"stabilization": {"convertedChecksum": 7}}})",
       {{R"(7 is not of type "string")", "/codeStatus/stabilization/convertedChecksum"}}},
      {R"({"planning": {"wave": 1.5, "topologicalRank": -1}})",
       {{R"(1.5 is not of type "integer")", "/planning/wave"}}},
      // format is only an annotation; unknown members are allowed everywhere.
      {R"({"updatedAt": "yesterday", "codeStatus": {"custom": [1]}, "other": true})", {}},
      {R"({"parts": [{"cloudStatus": {"testing": {"status": 3, "details": []}}}]})",
       {{R"([] is not of type "object")", "/parts/0/cloudStatus/testing/details"},
        {R"(3 is not of type "string")", "/parts/0/cloudStatus/testing/status"},
        {R"(3 is not one of "pending", "inProgress" or 3 other candidates)",
         "/parts/0/cloudStatus/testing/status"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    EXPECT_EQ(errors_of(c.document), c.errors);
  }
}

// Validation goes on past the first error. The expected pointers are in byte order, and /kind
// appears twice because 2 fails both its type and its enum.
TEST(EmbeddedSchemaTest, ReportsEveryErrorOfADocument) {
  auto errors = errors_of(
      R"({"id": 1, "kind": 2, "source": {"platform": "db3", "name": null},
          "dependencies": {"dependsOn": [{"id": "a"}, {"id": false}]}})");
  std::vector<std::string> pointers;
  for (const auto& error : errors) pointers.push_back(error.instance_pointer);
  EXPECT_EQ(pointers, (std::vector<std::string>{"/dependencies/dependsOn/1/id", "/id", "/kind",
                                                "/kind", "/source/name", "/source/platform"}));
}

// A schema text that does not parse or compile is a fault of ours: it throws instead of ending
// the process, and the carried text still compiles afterwards.
TEST(EmbeddedSchemaTest, BrokenSchemaTextThrowsAnInternalFault) {
  const struct {
    const char* text;
    const char* message_start;
  } cases[] = {
      {R"({"type": )", "embedded schema is valid JSON: "},
      {R"({"type": "object", "frobnicate": 1})", "embedded schema compiles: "},
  };
  // Reaching the line after the call means nothing was thrown, so that path records a failure
  // itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      compile_embedded_schema(c.text);
      ADD_FAILURE() << "no fault";
    } catch (const InternalFault& fault) {
      EXPECT_TRUE(std::string_view(fault.what()).starts_with(c.message_start)) << fault.what();
    }
  }
  EXPECT_NO_THROW(compile_embedded_schema(embedded_schema_text()));
}

// Inside the pointer, "/" in a member name becomes ~1 and "~" becomes ~0, as RFC 6901 requires.
TEST(EmbeddedSchemaTest, PointerEscapesMemberNames) {
  JsonSchema schema =
      *JsonSchema::compile(json::parse(R"({"properties": {"a/b~c": {"type": "null"}}})"));
  EXPECT_EQ(schema.validate(json::parse(R"({"a/b~c": 1})")),
            (std::vector<SchemaError>{{R"(1 is not of type "null")", "/a~1b~0c"}}));
}

// A pattern of a fixed-length character class is tested without the regular expression
// engine; any other pattern runs the engine. Either way a text matches as the engine says.
TEST(JsonSchemaTest, PatternsMatchAsTheRegularExpressionDoes) {
  // The texts probe the edges: one character short or long, an uppercase letter, a leading or
  // trailing line feed that ^ and $ must not accept, a multi-byte letter, an embedded NUL, and the
  // empty text.
  const char* patterns[] = {"^[a-f0-9]{32}$", "^[A-Z_-]{3}$", "^[xa-c]{2}$", "^[a-f0-9]{2,3}$",
                            "^[^a]{2}$",      "[a-f]{2}",     "^[\\d]{2}$"};
  const std::string texts[] = {"0123456789abcdef0123456789abcdef",
                               "0123456789abcdef0123456789abcde",
                               "0123456789abcdef0123456789abcdef0",
                               "0123456789abcdef0123456789abcdeF",
                               "0123456789abcdef0123456789abcdef\n",
                               "\n0123456789abcdef0123456789abcdef",
                               "0123456789abcdef0123456789abcd\xc3\xa9",
                               std::string("0123456789abcdef0123456789abcde\0", 32),
                               "",
                               "A_-",
                               "A-B",
                               "a-c",
                               "xa",
                               "bc",
                               "-b",
                               "aa",
                               "ab",
                               "abc",
                               "12",
                               "zab"};
  for (const char* pattern : patterns) {
    SCOPED_TRACE(pattern);
    auto schema = JsonSchema::compile(json{{"pattern", pattern}});
    ASSERT_TRUE(schema.has_value()) << schema.error();
    // regex_search, not regex_match, so unanchored patterns such as "[a-f]{2}" may match anywhere,
    // as the schema keyword does.
    const std::regex regex(pattern, std::regex::ECMAScript);
    for (const std::string& text : texts) {
      SCOPED_TRACE(text);
      const bool matches = std::regex_search(text, regex);
      EXPECT_EQ(schema->validate(json(text)).empty(), matches);
      // Printing and parsing again through JsonTape checks that a tape string gives the same
      // answer as a json string.
      auto tape_text = json_text::print_compact(json(text));
      JsonTape tape;
      ASSERT_TRUE(tape.parse(tape_text).has_value());
      EXPECT_EQ(schema->validate(tape.root()).empty(), matches);
    }
  }
}

// The document enumerations are generated from this schema: their texts must stay equal.
template <DocumentEnum E>
void expect_schema_enum(const json& schema, const json::json_pointer& where) {
  SCOPED_TRACE(where.to_string());
  // The schema's enum array must list the EnumInfo texts in the same order, so a renamed or
  // reordered value fails.
  std::vector<std::string> texts(EnumInfo<E>::texts.begin(), EnumInfo<E>::texts.end());
  EXPECT_EQ(schema.at(where).get<std::vector<std::string>>(), texts);
}

// Each pointer is where that enumeration sits, either under definitions or inline under the
// property that uses it.
TEST(EmbeddedSchemaTest, EnumerationsMatchTheDocumentModel) {
  const json schema = *json_text::parse(embedded_schema_text());
  using P = json::json_pointer;
  expect_schema_enum<Kind>(schema, P("/properties/kind/enum"));
  expect_schema_enum<ObjectType>(schema, P("/definitions/ObjectType/enum"));
  expect_schema_enum<OperationStatus>(schema, P("/definitions/OperationStatus/enum"));
  expect_schema_enum<IssueSeverity>(schema, P("/definitions/IssueSeverity/enum"));
  expect_schema_enum<SourcePlatform>(schema, P("/definitions/SourcePlatform/enum"));
  expect_schema_enum<SourceFormat>(schema, P("/definitions/SourceFormat/enum"));
  expect_schema_enum<TargetFormat>(schema, P("/definitions/TargetFormat/enum"));
  expect_schema_enum<ScriptBindingKind>(
      schema, P("/properties/scriptBindings/items/properties/kind/enum"));
  expect_schema_enum<ParameterDefDirection>(
      schema,
      P("/properties/signature/properties/parameters/properties/arguments/items/properties/"
        "direction/enum"));
  expect_schema_enum<ScriptIoDirection>(schema, P("/definitions/ScriptIoDirection/enum"));
  expect_schema_enum<ScriptIoFormat>(schema, P("/definitions/ScriptIoFormat/enum"));
  expect_schema_enum<ScriptIoPathKind>(schema,
                                       P("/definitions/ScriptIoPath/properties/kind/enum"));
  expect_schema_enum<ScriptIoProjection>(schema, P("/definitions/ScriptIoProjection/enum"));
  expect_schema_enum<ScriptIoReachability>(schema, P("/definitions/ScriptIoReachability/enum"));
}

// Each schema uses something the compiler refuses: the required keyword, an unknown type name, a
// pattern that is not a valid expression, a $ref to a missing definition or to another document,
// and a false schema.
TEST(JsonSchemaTest, RefusesWhatItCannotEvaluate) {
  const char* schemas[] = {
      R"({"required": ["id"]})",
      R"({"type": "text"})",
      R"({"pattern": "("})",
      R"({"$ref": "#/definitions/Missing"})",
      R"({"$ref": "other.json"})",
      R"({"properties": {"a": false}})",
  };
  for (const char* text : schemas) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(JsonSchema::compile(json::parse(text)).has_value());
  }
}

}  // namespace
}  // namespace vemo::validation
