/*
 * Checks `record_path::visit` on a `CodeUnit` against `json_path::find` on the JSON the record
 * writes. For every path into that JSON, plus steps beside each one, and in both array modes, the
 * visit must find a value exactly when `find` does, with the same compact text and the same json
 * kind. Randomly generated units give the coverage, and one hand-built unit pins down how status
 * extras and defaulted fields behave.
 */
#include "core/types/record_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/types/json_path.h"
#include "core/types/json_text.h"
#include "core/types/records.h"
#include "support/document_generator.h"

namespace vemo {
namespace {

using nlohmann::json;
using Path = std::vector<std::string>;

// What the visit hands over, as the generic value it stands for; nothing for Absent.
struct AsJson {
  // Absent maps to no value, so `visited` can be compared directly with the null pointer `find`
  // returns.
  std::optional<json> operator()(record_path::Absent) const { return std::nullopt; }
  std::optional<json> operator()(const json& value) const { return value; }
  std::optional<json> operator()(std::string_view text) const { return json(std::string(text)); }
  std::optional<json> operator()(bool value) const { return json(value); }
  // Non-negative integers become unsigned, matching the kind the written JSON holds for them,
  // which the type check in `expect_same_as_written` compares.
  std::optional<json> operator()(std::int64_t value) const {
    if (value >= 0) return json(static_cast<std::uint64_t>(value));
    return json(value);
  }
};

std::optional<json> visited(const CodeUnit& unit, const Path& path,
                            json_path::Arrays arrays = json_path::Arrays::kMembersOnly) {
  return record_path::visit(unit, std::span<const std::string>(path), AsJson{}, arrays);
}

// Every path of member names and array indexes in `value`, and beside each one steps that find
// nothing.
void collect_paths(const json& value, Path& path, std::vector<Path>& out) {
  // The path itself is recorded first, then a sibling step with a name that should not occur.
  out.push_back(path);
  path.push_back("no such member");
  out.push_back(path);
  path.pop_back();
  if (value.is_array()) {
    // These probe an index one past the end, "-" and a zero-padded "00"; `visit` must agree with
    // `find` on each.
    for (const std::string& past :
         {std::to_string(value.size()), std::string("-"), std::string("00")}) {
      path.push_back(past);
      out.push_back(path);
      path.pop_back();
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      path.push_back(std::to_string(i));
      collect_paths(value[i], path, out);
      path.pop_back();
    }
  }
  // Arrays have already been walked above, so only objects continue past this point.
  if (!value.is_object()) return;
  for (const auto& [key, member] : value.items()) {
    path.push_back(key);
    collect_paths(member, path, out);
    path.pop_back();
  }
}

void expect_same_as_written(const CodeUnit& unit) {
  const json written = unit.to_json_value();
  std::vector<Path> paths;
  Path path;
  collect_paths(written, path, paths);
  for (const auto arrays : {json_path::Arrays::kMembersOnly, json_path::Arrays::kIndexes}) {
    for (const Path& p : paths) {
      const json* expected = json_path::find(written, p, arrays);
      const auto actual = visited(unit, p, arrays);
      ASSERT_EQ(actual.has_value(), expected != nullptr)
          << json(p) << " in " << json_text::print_compact(written);
      if (expected) {
        EXPECT_EQ(json_text::print_compact(*actual), json_text::print_compact(*expected))
            << json(p);
        EXPECT_EQ(actual->type(), expected->type()) << json(p);
      }
    }
  }
}

TEST(RecordPath, ReachesWhatTheWrittenValueHoldsAtEveryPath) {
  testing::DocumentGenerator generator(11);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    expect_same_as_written(generator.make<CodeUnit>());
  }
}

// An `extra` entry with the same key as a named field replaces it: the visit sees 5, and cannot
// step into the typed field's "status".
TEST(RecordPath, ExtraEntryStandsOverTheNamedFieldOfItsKey) {
  CodeUnit unit;
  unit.code_status.emplace();
  unit.code_status->assessment = AssessmentStatus{};
  unit.code_status->extra["assessment"] = 5;
  unit.code_status->extra["zeta"] = json::array({1, "a"});
  expect_same_as_written(unit);
  EXPECT_EQ(visited(unit, {"codeStatus", "assessment"}), json(5));
  EXPECT_EQ(visited(unit, {"codeStatus", "assessment", "status"}), std::nullopt);
  // Defaulted fields are there whatever the record holds; absent ones are not.
  EXPECT_EQ(visited(unit, {"inScope"}), json(true));
  EXPECT_EQ(visited(unit, {"id"}), std::nullopt);
  EXPECT_EQ(visited(unit, {"extensions"}), json::object());
}

}  // namespace
}  // namespace vemo
