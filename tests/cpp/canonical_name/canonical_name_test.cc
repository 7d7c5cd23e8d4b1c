/*
 * Checks compute_canonical_name and refresh_canonical_names against code units written as JSON
 * text. Each table row pairs a unit's JSON with the name expected for its source side and its
 * target side. expect_names parses each row through unit_from and computes both sides from the
 * same unit. File rows expect platform, format and path joined by colons; object rows expect the
 * dotted form built from database, schema, package, name and argument types. The last test checks
 * that refreshing overwrites stale stored names on the sides present and clears them where no name
 * can be computed.
 */
#include "core/canonical_name/canonical_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace vemo::canonical_name {
namespace {

// Parses the JSON text into a CodeUnit. A parse failure is recorded as a non-fatal failure showing
// the error's text, and a default CodeUnit is returned so the calling row still runs and reports
// its own mismatches instead of aborting the whole table.
CodeUnit unit_from(std::string_view json) {
  auto unit = code_unit_from_json_text(json);
  EXPECT_TRUE(unit.has_value()) << (unit ? "" : unit.error().to_string());
  return unit ? std::move(*unit) : CodeUnit{};
}

// One table row. The what text labels the row in SCOPED_TRACE output, and json is the unit's text.
// The source and target fields hold the name expected for each side, where std::nullopt means the
// side is expected to get no canonical name at all.
struct NameCase {
  std::string_view what;
  std::string_view json;
  std::optional<std::string_view> source;
  std::optional<std::string_view> target;
};

// Lets a row write kNone where a side gets no name, keeping those rows as short as the rows with a
// string.
constexpr std::optional<std::string_view> kNone = std::nullopt;

// Scripts and ETL packages: platform, format and path joined by ":". Presence alone counts.
constexpr NameCase kFileCases[] = {
    {"script, both sides",
     R"j({"kind": "script",
         "source": {"platform": "teradata", "format": "bteq"},
         "target": {"format": "python"},
         "files": {"source": {"path": "source/etl/load.bteq"},
                   "converted": {"path": "converted/etl/load.py"}}})j",
     "teradata:bteq:source/etl/load.bteq", "quillmore:python:converted/etl/load.py"},
    {"etl with empty paths keeps the empty text between separators",
     R"j({"kind": "etl",
         "source": {"platform": "ssis", "format": "dtsx"},
         "target": {"format": "quillmoreSQL"},
         "files": {"source": {"path": ""}, "converted": {"path": ""}}})j",
     "ssis:dtsx:", "quillmore:quillmoreSQL:"},
    {"no converted file, no source platform",
     R"j({"kind": "script",
         "source": {"format": "bteq"},
         "target": {"format": "python"},
         "files": {"source": {"path": "a.bteq"}}})j",
     kNone, kNone},
    {"no source format, no target format",
     R"j({"kind": "script",
         "source": {"platform": "teradata"},
         "target": {"name": "T"},
         "files": {"source": {"path": "a"}, "converted": {"path": "b"}}})j",
     kNone, kNone},
    {"file entries without paths",
     R"j({"kind": "script",
         "source": {"platform": "oracle", "format": "plsql"},
         "target": {"format": "python"},
         "files": {"source": {}, "converted": {}}})j",
     kNone, kNone},
    {"no files: object fields do not name a script",
     R"j({"kind": "script",
         "source": {"platform": "oracle", "format": "plsql", "name": "N", "objectType": "table"},
         "target": {"format": "python", "name": "N", "objectType": "table"}})j",
     kNone, kNone},
    {"no sides at all",
     R"j({"kind": "etl", "files": {"source": {"path": "a"}, "converted": {"path": "b"}}})j", kNone,
     kNone},
};

// Everything else: the dotted form.
constexpr NameCase kObjectCases[] = {
    {"database without schema gets the placeholder schema",
     R"j({"kind": "databaseObject",
         "source": {"objectType": "table", "database": "SALES", "name": "ORDERS"},
         "target": {"objectType": "table", "database": "DW", "schema": "S", "name": "ORDERS"}})j",
     "SALES.UNKNOWN_SCHEMA.ORDERS", "DW.S.ORDERS"},
    {"no database: name alone, or schema and name",
     R"j({"kind": "databaseObject",
         "source": {"objectType": "table", "name": "ORDERS"},
         "target": {"objectType": "view", "schema": "S", "name": "ORDERS"}})j",
     "ORDERS", "S.ORDERS"},
    {"routine: package on the source side only, types cut before the parenthesis",
     R"j({"kind": "databaseObject",
         "source": {"objectType": "procedure", "database": "D", "schema": "S", "package": "P",
                    "name": "PROC"},
         "target": {"objectType": "procedure", "database": "TD", "schema": "TS", "name": "TP"},
         "signature": {"parameters": {"arguments": [
             {"type": "VARCHAR(10)", "targetType": "STRING"},
             {"targetType": "BOOLEAN"},
             {"type": "NUMBER(5,2)", "targetType": "NUMBER(38, 0)"}]}}})j",
     "D.S.P.PROC(VARCHAR,NUMBER)", "TD.TS.TP(STRING,BOOLEAN,NUMBER)"},
    {"a type that opens with a parenthesis is an empty element",
     R"j({"source": {"objectType": "function", "name": "NAME"},
         "target": {"objectType": "function", "name": "NAME"},
         "signature": {"parameters": {"arguments": [
             {"type": "(x)", "targetType": "INT"}, {"type": "INTEGER"}]}}})j",
     "NAME(,INTEGER)", "NAME(INT)"},
    {"routine with empty argument list, or without types on this side",
     R"j({"source": {"objectType": "procedure", "name": "P"},
         "target": {"objectType": "function", "name": "F"},
         "signature": {"parameters": {"arguments": [{"type": "INT"}]}}})j",
     "P(INT)", "F"},
    {"routine with empty arguments",
     R"j({"source": {"objectType": "procedure", "name": "P"},
         "signature": {"parameters": {"arguments": []}}})j",
     "P", kNone},
    {"routine without signature parameters",
     R"j({"source": {"objectType": "procedure", "name": "P"},
         "target": {"objectType": "function", "name": "F"},
         "signature": {"columns": []}})j",
     "P", "F"},
    {"arguments name only routines",
     R"j({"source": {"objectType": "table", "name": "T"},
         "signature": {"parameters": {"arguments": [{"type": "INT"}]}}})j",
     "T", kNone},
    {"database object: no schema part whatever the schema; name optional",
     R"j({"source": {"objectType": "database", "database": "D", "schema": "X", "name": "N"},
         "target": {"objectType": "database", "database": "D", "schema": "X"}})j",
     "D.N", "D"},
    {"schema object: name optional, never the placeholder",
     R"j({"source": {"objectType": "schema", "database": "D", "schema": "S"},
         "target": {"objectType": "schema", "database": "D", "name": "N"}})j",
     "D.S", "D.N"},
    {"schema object with no part at all is named by the empty text",
     R"j({"source": {"objectType": "schema"}, "target": {"objectType": "database"}})j", "", ""},
    {"a table needs a name; no object type still gets the placeholder",
     R"j({"source": {"objectType": "table", "database": "D", "schema": "S"},
         "target": {"database": "D", "name": "N"}})j",
     kNone, "D.UNKNOWN_SCHEMA.N"},
    {"no object type and no name", R"j({"source": {"database": "D"}, "target": {}})j", kNone,
     kNone},
    {"parameterized reference uses the dotted form",
     R"j({"kind": "parameterizedReference",
         "source": {"objectType": "table", "schema": "${ENV}_S", "name": "T",
                    "platform": "oracle", "format": "sql"},
         "files": {"source": {"path": "a.sql"}}})j",
     "${ENV}_S.T", kNone},
    {"texts are used as stored: no trimming, case change or quoting",
     R"j({"source": {"objectType": "view", "database": "", "schema": " s ", "name": "a.b"},
         "target": {"objectType": "view", "database": "d", "schema": "", "name": ""}})j",
     ". s .a.b", "d.."},
    {"no sides", R"j({"kind": "databaseObject"})j", kNone, kNone},
};

// Runs every row of a table, which each array reaches through an implicit std::span conversion.
// Each row's JSON is parsed once and both sides are checked separately, so a wrong source name and
// a wrong target name are reported as two failures. Both are tagged with the row's what text.
void expect_names(std::span<const NameCase> cases) {
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CodeUnit unit = unit_from(c.json);
    // Both operands are optionals, so a kNone row passes only when no name is produced. An
    // expected empty text passes only when an empty name is produced, as in the schema row that
    // has no parts; neither case can stand in for the other.
    EXPECT_EQ(compute_canonical_name(unit, Side::kSource), c.source);
    EXPECT_EQ(compute_canonical_name(unit, Side::kTarget), c.target);
  }
}

// Runs the colon-joined rows, where a missing platform, format or path on either side gives that
// side no name.
TEST(CanonicalName, ScriptsAndEtlAreNamedByPlatformFormatAndPath) { expect_names(kFileCases); }

// Runs the dotted-form rows, which include the routine signatures, the placeholder schema and the
// texts kept exactly as stored.
TEST(CanonicalName, OtherUnitsAreNamedByTheirDottedName) { expect_names(kObjectCases); }

// refresh_canonical_names writes its result into each present side's stored canonical_name field
// instead of returning it.
TEST(CanonicalName, StoredNamesAreReplacedOrRemoved) {
  // The source side has platform, format and path, so it gets a colon-joined name. The target has
  // a format but the files object has no converted entry, so the target computes to no name.
  CodeUnit unit = unit_from(
      R"j({"kind": "script",
          "source": {"platform": "teradata", "format": "bteq", "canonicalName": "stale"},
          "target": {"format": "python", "canonicalName": "stale"},
          "files": {"source": {"path": "a.bteq"}}})j");
  refresh_canonical_names(unit);
  EXPECT_EQ(unit.source->canonical_name, "teradata:bteq:a.bteq");
  // The stale target name is removed rather than left in place when the side computes to no name.
  EXPECT_EQ(unit.target->canonical_name, std::nullopt);

  // A unit whose only side is its source, named by its object name alone.
  CodeUnit without_target = unit_from(R"j({"source": {"objectType": "table", "name": "T"}})j");
  refresh_canonical_names(without_target);
  EXPECT_EQ(without_target.source->canonical_name, "T");
  // Refreshing leaves an absent side absent; it does not create a target just to hold a missing
  // name.
  EXPECT_FALSE(without_target.target.has_value());
}

}  // namespace
}  // namespace vemo::canonical_name
