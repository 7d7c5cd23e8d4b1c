/*
 * Tests the bindings core with tables of cases: substitution by apply_bindings, the names diff
 * from validate_bindings, and the kind check in require_script. Each row is labelled with
 * SCOPED_TRACE, so a failure shows which rule broke. Substitution is checked on one field of a
 * bare unit, while the fields it reaches are checked on a whole unit parsed from JSON. The diff
 * tests wrap each declared list in a script unit and compare the entire BindingsDiff.
 */
#include "core/bindings/bindings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace vemo::bindings {
namespace {

CodeUnit unit_from(std::string_view json) {
  auto unit = code_unit_from_json_text(json);
  // A parse failure is a non-fatal test failure that prints the error text; the empty unit
  // returned keeps the test running.
  EXPECT_TRUE(unit.has_value()) << (unit ? "" : unit.error().to_string());
  return unit ? std::move(*unit) : CodeUnit{};
}

// The result of substituting `bindings` into one field.
std::string substituted(std::string text, const BindingMap& bindings) {
  CodeUnit unit;
  // source.database serves as the carrier field, one of the name slots apply_bindings rewrites.
  unit.source = SourceMetadata{.database = std::move(text)};
  apply_bindings(unit, bindings);
  return *unit.source->database;
}

struct SubstituteCase {
  std::string_view what;
  BindingMap bindings;
  std::string text;
  std::string expected;
};

TEST(ApplyBindings, SubstitutesInOnePassLongestNameFirst) {
  // For example, "DB_NAME" with both DB and DB_NAME bound gives "sales", not "PROD_NAME". Matching
  // always runs on the original text: in "AB" with A→AB and B→x, the A is replaced and scanning
  // goes on at the original B, giving "ABx". The last two rows check that matching steps over
  // whole encoded characters, while an ill-formed byte is skipped alone, so a name after it still
  // matches.
  const SubstituteCase cases[] = {
      {"longer name wins", {{"DB", "PROD"}, {"DB_NAME", "sales"}}, "DB_NAME", "sales"},
      {"each position on its own",
       {{"DB", "PROD"}, {"DB_NAME", "sales"}},
       "DB.DB_NAME",
       "PROD.sales"},
      {"inserted text is not scanned again", {{"A", "AB"}, {"B", "x"}}, "AB", "ABx"},
      {"replacement cannot join what follows", {{"A", "X"}, {"XB", "no"}}, "AB", "XB"},
      {"empty value deletes the name", {{"${DB}", ""}}, "${DB}.T${DB}", ".T"},
      {"matched literally, inside tokens too", {{"DB", "x"}}, "${DB}", "${x}"},
      {"case matters", {{"db", "x"}}, "DB", "DB"},
      {"empty text", {{"A", "x"}}, "", ""},
      {"no binding", {}, "A", "A"},
      {"empty name is ignored", {{"", "x"}, {"A", "b"}}, "AA", "bb"},
      {"whole characters are skipped",
       {{"\xA9", "X"}, {"\xC3\xA9", "e"}},
       "caf\xC3\xA9\xA9",
       "cafeX"},
      {"an ill-formed byte does not hide what follows",
       {{"(", "["}},
       "\xC3(\xE2\x82(",
       "\xC3[\xE2\x82["},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(substituted(c.text, c.bindings), c.expected);
  }
}

TEST(ApplyBindings, TouchesOnlyNameSlotsAndIoPaths) {
  // Every field holds X, so the after-image shows exactly which fields were rewritten. These are
  // the source and target name slots and the source and target of IO paths. id, the file path,
  // platform, the declared binding name, the IO binding name and the guard all stay X.
  const std::string_view before = R"j({
      "id": "X", "kind": "script",
      "files": {"source": {"path": "X.sql"}},
      "source": {"canonicalName": "X", "database": "X", "name": "X", "package": "X",
                 "schema": "X", "platform": "oracle"},
      "target": {"canonicalName": "X", "database": "X", "schema": "X"},
      "scriptBindings": [{"name": "X"}],
      "scriptMetadata": {"IO": [
          {"path": {"kind": "binding", "name": "X", "source": "X/in", "target": "X/out"}},
          {"guard": "X"}]}})j";
  const std::string_view after = R"j({
      "id": "X", "kind": "script",
      "files": {"source": {"path": "X.sql"}},
      "source": {"canonicalName": "v", "database": "v", "name": "v", "package": "v",
                 "schema": "v", "platform": "oracle"},
      "target": {"canonicalName": "v", "database": "v", "schema": "v"},
      "scriptBindings": [{"name": "X"}],
      "scriptMetadata": {"IO": [
          {"path": {"kind": "binding", "name": "X", "source": "v/in", "target": "v/out"}},
          {"guard": "X"}]}})j";
  CodeUnit unit = unit_from(before);
  apply_bindings(unit, {{"X", "v"}});
  EXPECT_EQ(unit, unit_from(after));
  // Substitution rewrites only fields that are present; the absent target name stays absent.
  EXPECT_FALSE(unit.target->name.has_value());
}

struct DiffCase {
  std::string_view what;
  std::string_view declared;  // the unit's scriptBindings
  BindingMap provided;
  BindingsDiff expected;
};

TEST(ValidateBindings, ReportsMissingExtraAndEmptyNamesSorted) {
  // For example, b is declared twice but reported once; its value of a single space makes it empty
  // rather than missing. Names are sorted by raw bytes, so capitals come before lower case. Of the
  // five values in the third row, only the empty one and the one made wholly of white space count
  // as empty.
  const DiffCase cases[] = {
      {"repeated declarations count once",
       R"([{"name": "a"}, {"name": "b"}, {"name": "b"}])",
       {{"b", " "}, {"c", "1"}},
       {.missing = {"a"}, .extra = {"c"}, .empty = {"b"}}},
      {"byte order",
       R"([{"name": "\u00e9"}, {"name": "b"}, {"name": "B"}, {"name": "a"}])",
       {{"z", "1"}, {"Z", "1"}},
       {.missing = {"B", "a", "b", "\xC3\xA9"}, .extra = {"Z", "z"}}},
      {"Unicode white space is blank, other invisible text is not",
       R"([{"name": "e"}, {"name": "nbsp"}, {"name": "zwsp"}, {"name": "x"}, {"name": "bad"}])",
       {{"e", ""},
        {"nbsp", "\xC2\xA0\t\xE2\x80\x83\n"},
        {"zwsp", "\xE2\x80\x8B"},
        {"x", " x "},
        {"bad", "\xC2"}},
       {.empty = {"e", "nbsp"}}},
      {"entries without names and a unit without bindings",
       R"([{"kind": "file"}])",
       {{"a", ""}},
       {.extra = {"a"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The declared list is spliced into a script unit's JSON, so each case writes only the
    // scriptBindings array.
    const CodeUnit unit = unit_from(std::string(R"({"kind": "script", "scriptBindings": )") +
                                    std::string(c.declared) + "}");
    auto diff = validate_bindings(unit, c.provided);
    ASSERT_TRUE(diff.has_value());
    EXPECT_EQ(*diff, c.expected);
  }
  // A unit with no scriptBindings declares nothing, so every provided name is extra.
  auto none_declared = validate_bindings(unit_from(R"({"kind": "script"})"), {{"a", "1"}});
  ASSERT_TRUE(none_declared.has_value());
  EXPECT_EQ(*none_declared, (BindingsDiff{.extra = {"a"}}));
}

TEST(RequireScript, RefusesEveryOtherKindNamingIt) {
  // Each message ends with the unit's kind written as None or Some(...), so the refused kind can
  // be seen from the text.
  const std::pair<std::optional<Kind>, std::string_view> cases[] = {
      {std::nullopt, "got None"},
      {Kind::kEtl, "got Some(Etl)"},
      {Kind::kDatabaseObject, "got Some(DatabaseObject)"},
      {Kind::kParameterizedReference, "got Some(ParameterizedReference)"},
  };
  for (const auto& [kind, ending] : cases) {
    SCOPED_TRACE(ending);
    auto checked = require_script(CodeUnit{.kind = kind}, "validate_bindings");
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().kind(), ErrorKind::ValidationError);
    EXPECT_EQ(checked.error().message(),
              "Validation error: validate_bindings expects a code unit with kind=script, " +
                  std::string(ending));
  }
  EXPECT_TRUE(require_script(CodeUnit{.kind = Kind::kScript}, "validate_bindings").has_value());
}

TEST(ValidateBindings, RefusesAnEtlUnit) {
  // validate_bindings runs the script check first and refuses the unit before comparing any names.
  auto diff = validate_bindings(CodeUnit{.kind = Kind::kEtl}, {{"a", "1"}});
  ASSERT_FALSE(diff.has_value());
  EXPECT_EQ(diff.error().message(),
            "Validation error: validate_bindings expects a code unit with kind=script, got "
            "Some(Etl)");
}

}  // namespace
}  // namespace vemo::bindings
