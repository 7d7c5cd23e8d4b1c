/*
 * Checks the per-kind structure rules for code-unit documents. Each case pairs a JSON document
 * with the exact, ordered list of findings that structure_findings returns for it. The cases cover
 * members allowed only under certain field values, a member required under combined conditions, a
 * closed field set for a part's cloudStatus, and the per-kind side rules. Schema-path resolution
 * is tested on its own. A final test ties the rule tables to the x-allowed-when, x-required-when
 * and x-allowed-fields annotations of the embedded schema, so the tables and the schema cannot
 * drift apart.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/types/json_text.h"
#include "core/validation/code_unit_schema.h"
#include "core/validation/structure_rules.h"

namespace vemo::validation {
namespace {

using nlohmann::json;
using Findings = std::vector<std::string>;

// Parses the case text and runs the structure rules on it; a parse failure is reported together
// with the document text, so a typo in a case shows up as such.
Findings findings_of(const std::string& document_text) {
  auto document = json_text::parse(document_text);
  EXPECT_TRUE(document.has_value()) << document_text;
  return structure_findings(*document);
}

struct RuleCase {
  const char* document;
  Findings findings;
};

// Compares whole vectors, so both the set and the order of findings must match; the trace names
// the document of a failing case.
void expect_findings(std::initializer_list<RuleCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    EXPECT_EQ(findings_of(c.document), c.findings);
  }
}

// Complete enough that no kind rule fires.
#define DB_SIDE R"("source": {"objectType": "table", "name": "T"})"
// Gives a script a complete target side (format plus files.converted.path), so script cases aimed
// at other rules draw no side finding.
#define SCRIPT_SIDE R"("target": {"format": "python"}, "files": {"converted": {"path": "a.py"}})"

// Findings come sorted by member name, not in document order: the first case lists files before
// codeStatus but expects codeStatus first. The last case shows that target.format is allowed for a
// databaseObject while scriptMetadata is not.
TEST(StructureRulesTest, AllowedWhen) {
  expect_findings({
      {R"({"kind": "parameterizedReference", "files": {}, "codeStatus": {}, "planning": {}})",
       {"codeStatus is not allowed when kind is 'parameterizedReference' (allowed values: "
        "databaseObject, script, etl)",
        "files is not allowed when kind is 'parameterizedReference' (allowed values: "
        "databaseObject, script, etl)",
        "planning is not allowed when kind is 'parameterizedReference' (allowed values: "
        "databaseObject, script, etl)"}},
      // Not present: null and the empty array; an empty object is present.
      {R"({"kind": "script", "parts": [], "scriptBindings": null, )" SCRIPT_SIDE "}", {}},
      {R"({"kind": "script", "parts": {}, )" SCRIPT_SIDE "}",
       {"parts is not allowed when kind is 'script' (allowed values: etl)"}},
      // No kind, or a kind that is no string: nothing to compare with.
      {R"({"signature": {}, "parts": [{}], "target": {"format": "dbt"}})", {}},
      {R"({"kind": 3, "signature": {}})", {}},
      {R"({"kind": "etl", "codeStatus": {"stabilization": {}}, "source": {"format": "sql"}})",
       {"source.format is not allowed when kind is 'etl' (allowed values: databaseObject, "
        "script)"}},
      {R"({"kind": "script", "codeStatus": {"stabilization": {}}, )" SCRIPT_SIDE "}",
       {"codeStatus.stabilization is not allowed when kind is 'script' (allowed values: etl)"}},
      {R"({"kind": "databaseObject", "cloudStatus": {}, "signature": {}, "scriptMetadata": {},
          "target": {"format": "python", "objectType": "table", "name": "T"}})",
       {"scriptMetadata is not allowed when kind is 'databaseObject' (allowed values: script)"}},
  });
}

// The condition field format is searched from the member's own object outwards to the root, and
// the reported path carries the array index of the part. When format is found nowhere, modelName
// draws no finding.
TEST(StructureRulesTest, AllowedWhenLooksConditionsUpFromTheMemberOutwards) {
  expect_findings({
      {R"({"kind": "etl", "parts": [{"target": {"format": "dbt", "modelName": "m"}},
                                    {"target": {"format": "python", "modelName": "m"}}]})",
       {"parts[1].target.modelName is not allowed when format is 'python' (allowed values: "
        "dbt)"}},
      // Not in the target: found on the part, then nowhere up to the root.
      {R"({"kind": "etl", "parts": [{"format": "java", "target": {"modelName": "m"}}]})",
       {"parts[0].target.modelName is not allowed when format is 'java' (allowed values: dbt)"}},
      {R"({"kind": "etl", "format": "scala", "parts": [{"target": {"modelName": "m"}}]})",
       {"parts[0].target.modelName is not allowed when format is 'scala' (allowed values: "
        "dbt)"}},
      {R"({"kind": "etl", "parts": [{"target": {"modelName": "m"}}]})", {}},
  });
}

// Both conditions must hold: a failed conversion or a non-script kind draws nothing. A null
// target.format counts as missing, just as an absent one does. The failing cases carry a complete
// source side, so only this rule fires.
TEST(StructureRulesTest, RequiredWhen) {
  const std::string finding =
      "target.format is required when codeStatus.conversion.status is 'completed' and kind is "
      "'script'";
  expect_findings({
      {R"({"kind": "script", "codeStatus": {"conversion": {"status": "completed"}},
          "source": {"platform": "oracle", "format": "sql"}, "files": {"source": {"path": "a"}}})",
       {finding}},
      {R"({"kind": "script", "codeStatus": {"conversion": {"status": "completed"}},
          "target": {"format": null}, "source": {"platform": "oracle", "format": "sql"},
          "files": {"source": {"path": "a"}}})",
       {finding}},
      {R"({"kind": "script", "codeStatus": {"conversion": {"status": "completed"}},
          )" SCRIPT_SIDE "}",
       {}},
      {R"({"kind": "script", "codeStatus": {"conversion": {"status": "failed"}},
          "source": {"platform": "oracle", "format": "sql"}, "files": {"source": {"path": "a"}}})",
       {}},
      {R"({"kind": "etl", "codeStatus": {"conversion": {"status": "completed"}}})", {}},
  });
}

// Only the listed fields may appear in each part's cloudStatus, and the offending fields are
// reported sorted by name. A null or array cloudStatus is not checked against the list.
TEST(StructureRulesTest, AllowedFieldsOfAPartsCloudStatus) {
  expect_findings({
      {R"({"kind": "etl", "parts": [{"cloudStatus": {"testing": {}, "deployment": {}}},
                                    {"cloudStatus": {"dataValidation": {}, "dataMigration": {},
                                                     "testing": {}}}]})",
       {"parts[1].cloudStatus.dataMigration is not allowed (allowed fields: testing, deployment)",
        "parts[1].cloudStatus.dataValidation is not allowed (allowed fields: testing, "
        "deployment)"}},
      {R"({"kind": "etl", "parts": [{"cloudStatus": null}, {"cloudStatus": [1]}]})", {}},
  });
}

// For a databaseObject, a present but incomplete side is reported field by field even when the
// other side is complete. A script with one complete side draws nothing for an incomplete other
// side. The etl rules fire only on non-empty root-level dependsOn and issues arrays.
TEST(StructureRulesTest, KindRules) {
  const std::string db_sides =
      "databaseObject must have at least one complete side (source or target) with objectType "
      "and name";
  const std::string script_sides =
      "script must have at least one complete side: a source with "
      "platform/format/files.source.path, or a target with format/files.converted.path";
  expect_findings({
      {R"({"kind": "etl", "dependencies": {"dependsOn": [{"id": "a"}]}, "issues": [{}]})",
       {"etl code units must not have root-level dependencies.dependsOn \u2014 use "
        "parts[].dependencies instead",
        "etl code units must not have root-level issues \u2014 use parts[].issues instead"}},
      {R"({"kind": "etl", "dependencies": {"dependsOn": []}, "issues": []})", {}},
      {R"({"kind": "databaseObject", )" DB_SIDE "}", {}},
      {R"({"kind": "databaseObject", "target": {"objectType": null, "name": null}})", {}},
      {R"({"kind": "databaseObject", "source": null})",
       {db_sides, "databaseObject with present source must set source.objectType",
        "databaseObject with present source must set source.name"}},
      {R"({"kind": "databaseObject", )" DB_SIDE R"(, "target": {"name": "T"}})",
       {"databaseObject with present target must set target.objectType"}},
      {R"({"kind": "databaseObject"})", {db_sides}},
      {R"({"kind": "script", )" SCRIPT_SIDE R"(, "source": {"format": "sql"}})", {}},
      {R"({"kind": "script", "source": {"platform": "oracle", "format": "sql"},
          "files": {"source": {"path": "a.sql"}}})",
       {}},
      {R"({"kind": "script", "source": {"platform": "oracle", "format": "sql"},
          "files": {"source": {"path": ""}}, "target": {"format": "python"}})",
       {script_sides}},
      {R"({"kind": "parameterizedReference"})", {}},
  });
}

// Each schema path yields one (instance path, value) pair per place it reaches. A properties step
// goes into a member even when the parent is a number, as x.y shows. An items step fans out over
// every array element, whatever its type. The last three paths reach nothing.
TEST(StructureRulesTest, ResolvesSchemaPaths) {
  const json document = json::parse(R"({"parts": [{"target": {"a": 1}}, 5, {}], "x": 1})");
  struct Case {
    const char* schema_path;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"", {""}},
      {"/properties/target", {"target"}},
      {"/properties/x/properties/y", {"x.y"}},
      {"/properties/parts/items/properties/target", {"parts[0].target", "parts[1].target",
                                                    "parts[2].target"}},
      {"/properties/x/items", {}},
      {"/properties", {}},
      {"/definitions/Part", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema_path);
    std::vector<std::string> paths;
    for (const auto& [path, value] : resolve_schema_path(document, c.schema_path)) {
      paths.push_back(render_instance_path(path));
    }
    EXPECT_EQ(paths, c.paths);
  }
  auto reached = resolve_schema_path(document, "/properties/parts/items/properties/target");
  // The values point into the document: an existing member comes back as its value, and a member
  // missing from the element 5 comes back as null.
  EXPECT_EQ(*reached[0].second, json::parse(R"({"a": 1})"));
  EXPECT_TRUE(reached[1].second->is_null());
}

// The rules are fixed data, but they must say what the schema's annotations say.
TEST(StructureRulesTest, RuleTablesEqualTheSchemaAnnotations) {
  const json schema = *json_text::parse(embedded_schema_text());
  // The sub-schema at a schema path, following a "$ref" where the path goes on through it.
  auto schema_at = [&](const std::string& schema_path) {
    const json* at = &schema;
    std::string rest = schema_path;
    while (!rest.empty()) {
      // Splits off one token per pass. For "/properties/kind" the first pass finds the next slash
      // at 11, takes "properties" and leaves "/kind"; the second pass finds no slash and takes the
      // rest.
      const std::size_t next = rest.find('/', 1);
      const std::string token = rest.substr(1, next == std::string::npos ? next : next - 1);
      rest = next == std::string::npos ? "" : rest.substr(next);
      // A $ref is followed only when the token is not a key of the current node. The reference
      // drops its first character, the # of a local reference, to become a pointer from the schema
      // root, and at() throws if the token is still missing.
      if (!at->contains(token) && at->contains("$ref")) {
        at = &schema.at(json::json_pointer(at->at("$ref").get<std::string>().substr(1)));
      }
      at = &at->at(token);
    }
    return *at;
  };
  auto annotation_at = [&](std::string_view schema_path, std::string_view member,
                           const char* annotation) {
    return schema_at(std::string(schema_path) + "/properties/" + std::string(member))
        .at(annotation);
  };
  // Turns the conditions into the annotation's own shape, an object from field name to its list of
  // values, so == can compare the two.
  auto conditions_json = [](std::span<const FieldCondition> conditions) {
    json out = json::object();
    for (const auto& c : conditions) {
      out[std::string(c.field)] = std::vector<std::string>(c.values.begin(), c.values.end());
    }
    return out;
  };
  std::size_t annotated = 0;
  for (const auto& rule : allowed_when_rules()) {
    SCOPED_TRACE(rule.member);
    EXPECT_EQ(annotation_at(rule.schema_path, rule.member, "x-allowed-when"),
              conditions_json(rule.conditions));
  }
  const auto& required = required_when_rule();
  EXPECT_EQ(annotation_at(required.schema_path, required.member, "x-required-when"),
            conditions_json(required.conditions));
  const auto& fields = allowed_fields_rule();
  EXPECT_EQ(schema_at(std::string(fields.schema_path)).at("x-allowed-fields"),
            json(std::vector<std::string>(fields.members.begin(), fields.members.end())));
  // And no annotation of the schema is left without its rule.
  std::function<void(const json&)> count = [&](const json& value) {
    if (!value.is_object() && !value.is_array()) return;
    if (value.is_object()) {
      annotated += value.count("x-allowed-when") + value.count("x-required-when") +
                   value.count("x-allowed-fields");
    }
    for (const auto& child : value) count(child);
  };
  count(schema);
  // One annotation per allowed-when rule, plus the single required-when and allowed-fields rules.
  // Since each rule was matched above, an extra annotation in the schema makes this count differ.
  EXPECT_EQ(annotated, allowed_when_rules().size() + 2);
}

}  // namespace
}  // namespace vemo::validation
