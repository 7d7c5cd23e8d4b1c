/*
 * Tests reference_key and validate_script_io. Declared IO entries come from a script unit parsed
 * from JSON around each list; provided ones are built with the literal and binding helpers. Each
 * diff is compared whole. Keys carry the path kind as a prefix, so the cases also fix which paths
 * yield no key and are skipped.
 */
#include "core/validation/script_io/script_io.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::script_io {
namespace {

constexpr auto kRead = ScriptIoDirection::kRead;
constexpr auto kWrite = ScriptIoDirection::kWrite;

CodeUnit script_declaring(std::string_view io) {
  const std::string json =
      R"({"kind": "script", "scriptMetadata": {"IO": )" + std::string(io) + "}}";
  auto unit = code_unit_from_json_text(json);
  // A parse failure is reported with its text but does not stop the test; an empty unit is
  // returned instead.
  EXPECT_TRUE(unit.has_value()) << (unit ? "" : unit.error().to_string());
  return unit ? std::move(*unit) : CodeUnit{};
}

// The target defaults to absent, so literal("f") gives a path with a source only.
ScriptIoPath literal(std::optional<std::string> source, std::optional<std::string> target = {}) {
  return {
      .kind = ScriptIoPathKind::kLiteral, .source = std::move(source), .target = std::move(target)};
}

ScriptIoPath binding(std::optional<std::string> name) {
  return {.kind = ScriptIoPathKind::kBinding, .name = std::move(name)};
}

TEST(ReferenceKey, NamesBindingAndLiteralPaths) {
  // A literal's key uses its source when present and its target otherwise. A binding with an empty
  // name still gets "binding:". A path without a kind, or a binding without a name, gets no key,
  // even when it has a source.
  const std::pair<ScriptIoPath, std::optional<std::string>> cases[] = {
      {binding("OUT_FILE"), "binding:OUT_FILE"},
      {binding(""), "binding:"},
      {binding(std::nullopt), std::nullopt},
      {literal("data/in.csv", "x.txt"), "literal:data/in.csv"},
      {literal(std::nullopt, "x.txt"), "literal:x.txt"},
      {literal(std::nullopt), std::nullopt},
      {{.name = "N", .source = "s"}, std::nullopt},
      {{.kind = ScriptIoPathKind::kBinding, .source = "s"}, std::nullopt},
  };
  for (const auto& [path, key] : cases) {
    SCOPED_TRACE(key.value_or("no key"));
    EXPECT_EQ(reference_key(path), key);
  }
}

struct DiffCase {
  std::string_view what;
  std::string_view declared;  // the unit's scriptMetadata.IO
  std::vector<ProvidedIo> provided;
  ScriptIoDiff expected;
};

TEST(ValidateScriptIo, ComparesDeclaredAndProvidedReferencesByKey) {
  const DiffCase cases[] = {
      {"missing, extra and a direction mismatch",
       R"([{"direction": "read", "path": {"kind": "literal", "source": "data/in.csv"}},
           {"direction": "write", "path": {"kind": "binding", "name": "OUT_FILE"}},
           {"direction": "read"}])",
       {{kWrite, literal("data/in.csv")}, {kRead, literal(std::nullopt, "x.txt")}},
       {.missing = {"binding:OUT_FILE"},
        .extra = {"literal:x.txt"},
        .direction_mismatch = {"literal:data/in.csv"}}},
      {"a declared entry without direction never mismatches",
       R"([{"path": {"kind": "binding", "name": "B"}}])",
       {{kWrite, binding("B")}},
       {}},
      {"the last direction of a repeated key counts, on both sides",
       R"([{"direction": "read", "path": {"kind": "binding", "name": "B"}},
           {"direction": "write", "path": {"kind": "binding", "name": "B"}},
           {"direction": "read", "path": {"kind": "literal", "target": "t"}}])",
       {{kRead, binding("B")},
        {kWrite, binding("B")},
        {kWrite, literal(std::nullopt, "t")},
        {kRead, literal(std::nullopt, "t")}},
       {}},
      {"the same text as binding and literal are different keys",
       R"([{"direction": "read", "path": {"kind": "binding", "name": "f"}}])",
       {{kRead, literal("f")}},
       {.missing = {"binding:f"}, .extra = {"literal:f"}}},
      {"references without a key are skipped; lists are in byte order",
       R"([{"direction": "read", "path": {"kind": "literal"}},
           {"direction": "read", "path": {"source": "s"}},
           {"direction": "read", "path": {"kind": "literal", "source": "b"}},
           {"direction": "read", "path": {"kind": "literal", "source": "B"}}])",
       {{kRead, binding(std::nullopt)}, {kRead, literal("a")}, {kRead, literal("A")}},
       {.missing = {"literal:B", "literal:b"}, .extra = {"literal:A", "literal:a"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto diff = validate_script_io(script_declaring(c.declared), c.provided);
    ASSERT_TRUE(diff.has_value());
    EXPECT_EQ(*diff, c.expected);
  }
}

TEST(ValidateScriptIo, ScriptWithoutMetadataDeclaresNothing) {
  // A script without scriptMetadata declares nothing, so every provided reference is extra.
  auto diff = validate_script_io(CodeUnit{.kind = Kind::kScript}, {{kRead, binding("B")}});
  ASSERT_TRUE(diff.has_value());
  EXPECT_EQ(*diff, (ScriptIoDiff{.extra = {"binding:B"}}));
}

TEST(ValidateScriptIo, RefusesAUnitWithoutKind) {
  // A unit with no kind is refused rather than treated as a script; the message ends "got None".
  auto diff = validate_script_io(CodeUnit{}, {{kRead, binding("B")}});
  ASSERT_FALSE(diff.has_value());
  EXPECT_EQ(diff.error().kind(), ErrorKind::ValidationError);
  EXPECT_EQ(diff.error().message(),
            "Validation error: validate_script_io expects a code unit with kind=script, got None");
}

}  // namespace
}  // namespace vemo::script_io
