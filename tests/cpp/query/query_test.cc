/*
 * Exercises CodeUnitRegistry's read queries over a fixture of five unit files. The queries are
 * find_all (filter, dependency expansion, field projection, bindings), get_by_id and
 * find_by_object. Expected ids pass through in_load_order, so every query must return units in
 * file listing order, whatever order they were selected or reached in. A projected unit keeps only
 * the requested paths on top of the fields every unit writes by default, and bindings are
 * substituted after projecting. One unparsable file fails every whole-registry query, while
 * get_by_id still serves other ids.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/registry/registry.h"
#include "support/registry_fixture.h"

namespace vemo {
namespace {

using nlohmann::json;

// a depends on b (and on an id no file has); b on c; c back on a. a's part depends on d, which
// is not followed. Sources: a ORDERS table, b X view, c X table, d script, e etl.
class QueryTest : public testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    // a's dependsOn holds an unknown id and an entry without any id. Neither may break the
    // dependency walk.
    put("a.json", R"({"id": "a", "kind": "databaseObject",
      "source": {"objectType": "table", "name": "ORDERS", "schema": "S"},
      "dependencies": {"dependsOn": [{"id": "b"}, {"id": "ghost"}, {"relationTypes": []}]},
      "parts": [{"id": "p1", "dependencies": {"dependsOn": [{"id": "d"}]}}],
      "planning": {"wave": 1}})");
    put("b.json", R"({"id": "b", "kind": "databaseObject",
      "source": {"objectType": "view", "name": "X"},
      "dependencies": {"dependsOn": [{"id": "c"}]}})");
    put("c.json", R"({"id": "c", "kind": "databaseObject",
      "source": {"objectType": "table", "name": "X"},
      "dependencies": {"dependsOn": [{"id": "a"}]}})");
    put("d.json", R"({"id": "d", "kind": "script", "source": {"name": "D"}})");
    // e's file has no id, so its unit has none, and it is known only by its file stem.
    put("e.json", R"({"kind": "etl", "source": {"name": "E"}})");
  }

  // Returns the found ids, or an empty list after recording the failure.
  std::vector<std::string> found_ids(const FindOptions& options) const {
    auto units = registry().find_all(options);
    EXPECT_TRUE(units.has_value()) << units.error().message();
    return units ? ids(*units) : std::vector<std::string>{};
  }

  // If the query unexpectedly succeeds, a placeholder validation error "found" is returned, so
  // kind comparisons fail visibly.
  Error find_error(const FindOptions& options) const {
    auto units = registry().find_all(options);
    EXPECT_FALSE(units.has_value());
    return units ? Error::validation("found") : units.error();
  }
};

// The JSON value that a unit holding only the defaulted fields and `extra` writes.
json defaults_with(json extra) {
  // These four fields appear in every written unit, even one projected down to nothing. update
  // replaces whole top-level keys, so `extra` adds fields such as source alongside them.
  json value = {{"extensions", json::object()},
                {"inScope", true},
                {"isMissing", false},
                {"schemaVersion", 1}};
  value.update(extra);
  return value;
}

TEST_F(QueryTest, FindAllSelectsAndExpandsInLoadOrder) {
  struct Case {
    std::string name;
    FindOptions options;
    std::set<std::string> expected;
  };
  const std::set<std::string> all = {"a", "b", "c", "d", "e"};
  // Dependency expansion without a filter, or on an empty selection, adds nothing. From a, the
  // walk follows b and then c. The ghost id, the entry without an id, and the part's dependency on
  // d are skipped. c leads back to a, which is already held, so the cycle ends. Starting from c
  // reaches a and b the same way.
  const Case cases[] = {
      {"no options", {}, all},
      {"dependencies without filter", {.include_dependencies = true}, all},
      {"filter", {.filter = "source.objectType = 'table'"}, {"a", "c"}},
      {"nothing selected", {.filter = "kind = 'nope'", .include_dependencies = true}, {}},
      {"unit without id in its file", {.filter = "kind = 'etl'"}, {"e"}},
      {"closure through a cycle, skipping unknown ids and parts",
       {.filter = "id = 'a'", .include_dependencies = true},
       {"a", "b", "c"}},
      {"dependencies of the last in the chain",
       {.filter = "id = 'c'", .include_dependencies = true},
       {"a", "b", "c"}},
      {"no dependencies", {.filter = "id = 'd'", .include_dependencies = true}, {"d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected set is turned into listing order, so traversal order must not show in the
    // result.
    EXPECT_EQ(found_ids(c.options), in_load_order(c.expected));
  }
}

TEST_F(QueryTest, FindAllProjectsFields) {
  auto units = registry().find_all(
      {.filter = "id = 'a'", .fields = std::vector<std::string>{"source.name", "planning.wave"}});
  ASSERT_TRUE(units.has_value()) << units.error().message();
  ASSERT_EQ(units->size(), 1u);
  // Only source.name and planning.wave survive on top of the defaults. source.schema and the other
  // fields are dropped, including id.
  EXPECT_EQ((*units)[0].to_json_value(),
            defaults_with({{"source", {{"name", "ORDERS"}}}, {"planning", {{"wave", 1}}}}));

  // A path that a unit lacks is skipped; an empty list keeps the defaults alone.
  units = registry().find_all(
      {.filter = "id = 'b'", .fields = std::vector<std::string>{"planning.wave"}});
  ASSERT_TRUE(units.has_value()) << units.error().message();
  EXPECT_EQ((*units)[0].to_json_value(), defaults_with(json::object()));
  // An empty field list differs from no list: all five units are reduced to the defaults alone.
  units = registry().find_all({.fields = std::vector<std::string>{}});
  ASSERT_TRUE(units.has_value()) << units.error().message();
  ASSERT_EQ(units->size(), 5u);
  for (const auto& unit : *units) EXPECT_EQ(unit.to_json_value(), defaults_with(json::object()));
}

TEST_F(QueryTest, FindAllSubstitutesBindingsAfterProjecting) {
  put("s.json", R"({"id": "s", "kind": "script",
    "source": {"name": "${ENV}.T", "schema": "${ENV}"}, "target": {"name": "${ENV}"}})");
  // Only source.name is kept, so the placeholders in source.schema and target.name are gone before
  // substitution. The kept name becomes "PROD.T".
  auto units = registry().find_all({.filter = "id = 's'",
                                    .fields = std::vector<std::string>{"source.name"},
                                    .bindings = bindings::BindingMap{{"${ENV}", "PROD"}}});
  ASSERT_TRUE(units.has_value()) << units.error().message();
  ASSERT_EQ(units->size(), 1u);
  EXPECT_EQ((*units)[0].to_json_value(), defaults_with({{"source", {{"name", "PROD.T"}}}}));
}

TEST_F(QueryTest, FindAllErrors) {
  // An array index in a path stores an object where a list belongs.
  EXPECT_EQ(find_error({.fields = std::vector<std::string>{"parts.0.id"}}).kind(),
            ErrorKind::JsonError);
  EXPECT_EQ(find_error({.filter = "id = = 'a'"}).kind(), ErrorKind::FilterError);

  // A bad file fails every whole-registry query, even one that would not select it, and is
  // reported before a bad filter; single reads of other units still work.
  put("bad.json", "{");
  EXPECT_EQ(find_error({.filter = "id = 'a'"}).kind(), ErrorKind::JsonError);
  EXPECT_EQ(find_error({.filter = "id = = 'a'"}).kind(), ErrorKind::JsonError);
  // find_by_object also reads the whole registry, so the bad file fails it too.
  EXPECT_FALSE(registry().find_by_object(json::object()).has_value());
  EXPECT_TRUE(registry().get_by_id("a").has_value());
  // Reading the bad file by its own id surfaces its parse error.
  EXPECT_EQ(registry().get_by_id("bad").error().kind(), ErrorKind::JsonError);
}

TEST_F(QueryTest, StoredIdDifferingFromItsFileNameFailsFindsButNotGetById) {
  // The file stem is m but the stored id is "other". get_by_id returns the unit with the stored
  // id, while the whole-registry find rejects the mismatch as ValidationError.
  put("m.json", R"({"id": "other"})");
  auto unit = registry().get_by_id("m");
  ASSERT_TRUE(unit.has_value()) << unit.error().message();
  EXPECT_EQ(unit->id, "other");
  EXPECT_EQ(find_error({}).kind(), ErrorKind::ValidationError);
}

TEST_F(QueryTest, BadFilterFailsWithoutARegistryDirectory) {
  // The filter is checked before any directory read, so its error still shows with no registry.
  // Without a directory, an unfiltered find returns an empty list rather than an error.
  std::filesystem::remove_all(registry_dir());
  EXPECT_EQ(find_error({.filter = "AND"}).kind(), ErrorKind::FilterError);
  EXPECT_EQ(found_ids({}), std::vector<std::string>{});
}

TEST_F(QueryTest, GetById) {
  auto unit = registry().get_by_id("a");
  ASSERT_TRUE(unit.has_value()) << unit.error().message();
  EXPECT_EQ(unit->source->name, "ORDERS");

  // A file without id gives a unit without id.
  unit = registry().get_by_id("e");
  ASSERT_TRUE(unit.has_value()) << unit.error().message();
  EXPECT_FALSE(unit->id.has_value());

  // Projection also applies to get_by_id. Here only id and source.schema survive on top of the
  // defaults.
  unit = registry().get_by_id("a", std::vector<std::string>{"id", "source.schema"});
  ASSERT_TRUE(unit.has_value()) << unit.error().message();
  EXPECT_EQ(unit->to_json_value(), defaults_with({{"id", "a"}, {"source", {{"schema", "S"}}}}));

  // Unknown, empty and path-like ids all come back as CodeUnitNotFound, as does "A", which names
  // no file here.
  for (const char* missing : {"zz", "", "../registry/a", "A"}) {
    SCOPED_TRACE(missing);
    auto absent = registry().get_by_id(missing);
    ASSERT_FALSE(absent.has_value());
    EXPECT_EQ(absent.error().kind(), ErrorKind::CodeUnitNotFound);
  }
  std::filesystem::remove_all(registry_dir());
  // With the directory gone, a lookup reports not found rather than an IO error.
  EXPECT_EQ(registry().get_by_id("a").error().kind(), ErrorKind::CodeUnitNotFound);
}

TEST_F(QueryTest, FindByObject) {
  struct Case {
    std::string name;
    json partial;
    std::set<std::string> expected;
  };
  // A partial that is not an object matches nothing. Values are compared as each unit writes them,
  // not as its file holds them. b's file lists only {"id": "c"}, but the written entry also
  // carries an empty relationTypes, so only the full element matches. Arrays compare whole, so the
  // bare {"id": "c"} matches nothing. A float never matches the integer wave 1, and a null never
  // matches an absent field.
  const Case cases[] = {
      {"empty object", json::object(), {"a", "b", "c", "d", "e"}},
      {"enumeration", {{"kind", "script"}}, {"d"}},
      {"nested object matched partially", {{"source", {{"name", "X"}}}}, {"b", "c"}},
      {"a list is no object", json::array(), {}},
      {"a string is no object", "a", {}},
      {"arrays compare whole, as written",
       {{"dependencies", {{"dependsOn", {{{"id", "c"}, {"relationTypes", json::array()}}}}}}},
       {"b"}},
      {"a partial array element", {{"dependencies", {{"dependsOn", {{{"id", "c"}}}}}}}, {}},
      {"integer", {{"planning", {{"wave", 1}}}}, {"a"}},
      {"float against an integer", {{"planning", {{"wave", 1.0}}}}, {}},
      {"null against an absent field", {{"planning", nullptr}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto units = registry().find_by_object(c.partial);
    ASSERT_TRUE(units.has_value()) << units.error().message();
    EXPECT_EQ(ids(*units), in_load_order(c.expected));
  }

  // An empty projection list strips the three databaseObject units to the defaults, so even their
  // ids are gone.
  auto units = registry().find_by_object({{"kind", "databaseObject"}}, std::vector<std::string>{});
  ASSERT_TRUE(units.has_value()) << units.error().message();
  ASSERT_EQ(units->size(), 3u);
  EXPECT_FALSE((*units)[0].id.has_value());
}

}  // namespace
}  // namespace vemo
