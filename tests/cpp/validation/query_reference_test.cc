/*
 * Tests the query reference, a plain-text help page whose field table is built from a JSON schema.
 * A row has two spaces, the dotted path padded to 47 columns, the type padded to 12, then the
 * description; the helpers here cut rows at those same columns. The page has 18 fixed lines before
 * the rows and 7 after, which field_rows slices away. A hand-written schema shows how each schema
 * shape maps to rows. Then the embedded page's layout, path list, quoted rows and descriptions are
 * checked against the embedded schema.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/validation/code_unit_schema.h"
#include "core/validation/query_reference.h"

namespace vemo::validation {
namespace {

using nlohmann::json;

// The text's lines, without their line feeds; fails the test unless every line ends with one.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // A last line without a feed is reported and dropped, so the result has one line fewer.
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "last line has no line feed: " << text;
      break;
    }
    lines.emplace_back(text.substr(0, end));
    // end + 1 skips the feed itself; two feeds in a row yield an empty string, as for blank lines.
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The 18 lines before the field rows and the 7 after them are the same for every schema.
constexpr std::size_t kHeadLines = 18;
constexpr std::size_t kTailLines = 7;

std::vector<std::string> field_rows(std::string_view text) {
  const auto lines = lines_of(text);
  // A text shorter than head plus tail gives no rows, so a broken page fails the comparison
  // instead of slicing out of range.
  if (lines.size() < kHeadLines + kTailLines) return {};
  return {lines.begin() + kHeadLines, lines.end() - kTailLines};
}

// Paths must fit in 47 columns and types in 12 for path_of and type_of to find them again.
std::string row(std::string_view path, std::string_view type, std::string_view description) {
  return fmt::format("  {:<47}{:<12}{}", path, type, description);
}

// Columns 2 to 48 hold the padded path, which ends at its first space.
std::string_view path_of(std::string_view row) {
  auto path = row.substr(2, 47);
  return path.substr(0, path.find(' '));
}

// Columns 49 to 60 hold the padded type.
std::string_view type_of(std::string_view row) {
  auto type = row.substr(49, 12);
  return type.substr(0, type.find(' '));
}

// Everything from column 61; empty when the row has no description.
std::string_view description_of(std::string_view row) { return row.substr(61); }

// Rows sort by byte order, so "Zed" precedes "a". Only object nodes get child rows: "text" has
// properties but is a string, so it stays one row.
TEST(QueryReferenceTest, RowsFollowTheSchema) {
  // Nodes marked x-query-help false, whether on the property or on the definition it references,
  // drop out with everything under them: "B", "c" and "nested.gone" make no rows.
  const json schema = json::parse(R"({
    "definitions": {
      "Colour": {"description": "A colour.", "type": "string", "enum": ["red", "green"]},
      "Bare": {"type": "string", "enum": ["x", "y"]},
      "Hidden": {"description": "Not offered.", "type": "string", "x-query-help": false},
      "Item": {"type": "object", "properties": {"zeta": {"type": "string"},
                                                "alpha": {"type": "integer"}}},
      "Box": {"description": "A box.", "type": "object",
              "properties": {"width": {"description": "Width.", "type": "integer"}}}
    },
    "properties": {
      "b": {"$ref": "#/definitions/Colour", "description": "Replaced."},
      "a": {"$ref": "#/definitions/Bare", "description": "Dropped."},
      "Zed": {"type": "string"},
      "B": {"$ref": "#/definitions/Hidden"},
      "c": {"description": "Not offered.", "type": "integer", "x-query-help": false},
      "list": {"description": "Things.", "type": "array", "items": {"$ref": "#/definitions/Item"}},
      "names": {"description": "Names.", "type": "array", "items": {"type": "string"}},
      "maybe": {"description": "Array or null.", "type": ["array", "null"],
                "items": {"$ref": "#/definitions/Item"}},
      "box": {"$ref": "#/definitions/Box"},
      "open": {"type": "object", "additionalProperties": true},
      "untyped": {"description": "No type."},
      "dangling": {"$ref": "#/definitions/Nowhere", "description": "Kept."},
      "nested": {"type": "object", "properties": {
        "deep": {"type": "object", "properties": {"leaf": {"description": "Leaf.",
                                                           "type": "boolean"}}},
        "gone": {"type": "object", "x-query-help": false,
                 "properties": {"inner": {"type": "string"}}}}},
      "text": {"type": "string", "properties": {"never": {"type": "string"}}}
    }
  })");
  // A resolved $ref takes the definition's description, so "b" shows "A colour." and "a" shows
  // none, while the dangling ref keeps its own "Kept.". Enums list their values, then any
  // description in parentheses. A plain array adds "; items: " and the item type, or the item's
  // sorted property names in braces. A type list such as "maybe", or no type at all, becomes
  // "object".
  const std::vector<std::string> expected = {
      row("Zed", "string", ""),
      row("a", "enum", "x, y"),
      row("b", "enum", "red, green (A colour.)"),
      row("box", "object", "A box."),
      row("box.width", "integer", "Width."),
      row("dangling", "object", "Kept."),
      row("list", "array", "Things.; items: {alpha, zeta}"),
      row("maybe", "object", "Array or null."),
      row("names", "array", "Names.; items: string"),
      row("nested", "object", ""),
      row("nested.deep", "object", ""),
      row("nested.deep.leaf", "boolean", "Leaf."),
      row("open", "object", ""),
      row("text", "string", ""),
      row("untyped", "object", "No type."),
  };
  const std::string text = build_query_reference(schema);
  EXPECT_EQ(field_rows(text), expected);
  // Only the field rows depend on the schema.
  EXPECT_EQ(lines_of(build_query_reference(json::object())).size(), kHeadLines + kTailLines);
}

TEST(QueryReferenceTest, EmbeddedReferenceHasItsLinesAndFieldsInOrder) {
  const std::string_view text = query_reference_text();
  // Equal data pointers over two calls show the text is kept and reused rather than rebuilt per
  // call.
  EXPECT_EQ(text.data(), query_reference_text().data()) << "built once";
  EXPECT_EQ(text, build_query_reference(parse_embedded_schema(embedded_schema_text())));

  const auto lines = lines_of(text);
  // 18 head lines, 70 field rows and 7 tail lines; index 88 is the first tail line.
  ASSERT_EQ(lines.size(), 95u);
  EXPECT_EQ(lines[0], "VEMO Code Unit Registry \u2014 Query Reference");
  EXPECT_EQ(lines[1], std::string(42, '='));
  EXPECT_EQ(lines[3], "SYNTAX");
  EXPECT_EQ(lines[10], "  Pattern:     LIKE, ILIKE (% = any chars, _ = one char)");
  EXPECT_EQ(lines[15], "QUERYABLE FIELDS");
  EXPECT_EQ(lines[16], row("Field", "Type", "Allowed Values / Description"));
  std::string rule = "  ";
  for (int i = 0; i < 95; ++i) rule += "\u2500";
  EXPECT_EQ(lines[17], rule);
  EXPECT_EQ(lines[88], "");
  EXPECT_EQ(lines[89], "EXAMPLES");
  EXPECT_EQ(lines[94], "  files.converted IS NOT NULL");

  // The full ordered path list of the embedded page; a change to the schema's queryable properties
  // has to show up here.
  const std::vector<std::string_view> paths = {
      "cloudStatus",
      "cloudStatus.dataMigration",
      "cloudStatus.dataMigration.details",
      "cloudStatus.dataMigration.status",
      "cloudStatus.dataMigration.updatedAt",
      "cloudStatus.dataValidation",
      "cloudStatus.dataValidation.details",
      "cloudStatus.dataValidation.status",
      "cloudStatus.dataValidation.updatedAt",
      "cloudStatus.deployment",
      "cloudStatus.deployment.deployedTo",
      "cloudStatus.deployment.details",
      "cloudStatus.deployment.status",
      "cloudStatus.deployment.updatedAt",
      "cloudStatus.testing",
      "cloudStatus.testing.details",
      "cloudStatus.testing.status",
      "cloudStatus.testing.updatedAt",
      "codeStatus",
      "codeStatus.aiVerification",
      "codeStatus.aiVerification.status",
      "codeStatus.assessment",
      "codeStatus.assessment.containsCommit",
      "codeStatus.assessment.status",
      "codeStatus.conversion",
      "codeStatus.conversion.converterVersion",
      "codeStatus.conversion.status",
      "codeStatus.conversion.updatedAt",
      "codeStatus.registration",
      "codeStatus.registration.extractorVersion",
      "codeStatus.registration.sourceId",
      "codeStatus.registration.status",
      "codeStatus.registration.updatedAt",
      "codeStatus.resync",
      "codeStatus.resync.status",
      "codeStatus.resync.updatedAt",
      "codeStatus.stabilization",
      "codeStatus.stabilization.status",
      "codeStatus.stabilization.updatedAt",
      "dependencies",
      "dependencies.dependsOn",
      "dependencies.hasTransitiveMissingDependencies",
      "dependencies.requiredBy",
      "id",
      "inScope",
      "isMissing",
      "issues",
      "kind",
      "parts",
      "planning",
      "planning.generatedBy",
      "planning.topologicalRank",
      "planning.wave",
      "scriptBindings",
      "source",
      "source.canonicalName",
      "source.database",
      "source.format",
      "source.name",
      "source.objectType",
      "source.package",
      "source.platform",
      "source.schema",
      "target",
      "target.canonicalName",
      "target.database",
      "target.format",
      "target.name",
      "target.objectType",
      "target.schema",
  };
  const auto rows = field_rows(text);
  std::vector<std::string_view> row_paths;
  for (const auto& field_row : rows) row_paths.push_back(path_of(field_row));
  EXPECT_EQ(row_paths, paths);
}

// Rows are quoted with their exact padding, so a change in layout or wording shows up; each row
// only has to occur somewhere, since the previous test checks the order.
TEST(QueryReferenceTest, EmbeddedReferenceHasTheRowsPeopleRelyOn) {
  const auto rows = field_rows(query_reference_text());
  const std::string statuses = "pending, inProgress, completed, failed, excluded";
  // Some rows spell out their padding and others use row(); both have to match, which also ties
  // row() to the real layout.
  const std::string quoted[] = {
      "  cloudStatus.testing                            object      ",
      "  cloudStatus.testing.status                     enum        " + statuses +
          " (Latest status of this operation)",
      "  dependencies.dependsOn                         array       "
      "Code units this unit depends on; items: {id, isMissing, relationTypes}",
      "  dependencies.requiredBy                        array       "
      "Code units that depend on this unit; items: string",
      "  issues                                         object      "
      "Derived issues from converted code scanning",
      "  planning.wave                                  integer     1-based wave assignment",
      row("cloudStatus.dataMigration", "object", ""),
      row("cloudStatus.dataValidation", "object", ""),
      row("cloudStatus.deployment", "object", ""),
      row("codeStatus.aiVerification", "object", ""),
      row("codeStatus.assessment", "object", ""),
      row("codeStatus.conversion", "object", ""),
      row("codeStatus.registration", "object", ""),
      row("parts", "object", "Sub-components of an etl unit."),
      row("kind", "enum", "databaseObject, script, etl, parameterizedReference (databaseObject: "
                          "an object defined in SQL; script: a single-file imperative unit; etl: "
                          "a pipeline of several artefacts with parts; parameterizedReference: a "
                          "synthesized stub for a parameterised name reference.)"),
  };
  for (const auto& expected : quoted) {
    EXPECT_NE(std::find(rows.begin(), rows.end(), expected), rows.end()) << expected;
  }
}

// The schema node that a row's path names, each step through "$ref" as the rows are.
const json& node_at(const json& schema, std::string_view path) {
  const json* node = &schema;
  while (!path.empty()) {
    const auto dot = path.find('.');
    // at() throws on a missing step, so a path the schema lacks fails the test by exception
    // instead of yielding some other node.
    node = &node->at("properties").at(std::string(path.substr(0, dot)));
    if (node->contains("$ref")) {
      const std::string ref = node->at("$ref");
      // The ref keeps its leading '#'; substr(1) leaves a JSON pointer such as
      // /definitions/Colour, resolved from the schema root.
      node = &schema.at(json::json_pointer(ref.substr(1)));
    }
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
  return *node;
}

// Rebuilds each row's description from the schema node its path names. Enum rows must start with
// the first enum value and end with the description in parentheses, array rows must begin with the
// description and "; items: ", and any other row must equal the description, which is empty when
// the node has none.
TEST(QueryReferenceTest, EveryEmbeddedRowCarriesTheSchemaDescription) {
  const json schema = parse_embedded_schema(embedded_schema_text());
  for (const auto& field_row : field_rows(query_reference_text())) {
    SCOPED_TRACE(field_row);
    const json& node = node_at(schema, path_of(field_row));
    const std::string description = node.value("description", "");
    const std::string_view type = type_of(field_row);
    if (type == "enum") {
      const std::string own = description.empty() ? "" : " (" + description + ")";
      EXPECT_TRUE(description_of(field_row).ends_with(own));
      EXPECT_TRUE(description_of(field_row).starts_with(node.at("enum").at(0).get<std::string>()));
    } else if (type == "array") {
      EXPECT_TRUE(description_of(field_row).starts_with(description + "; items: "));
    } else {
      EXPECT_EQ(description_of(field_row), description);
    }
  }
}

}  // namespace
}  // namespace vemo::validation
