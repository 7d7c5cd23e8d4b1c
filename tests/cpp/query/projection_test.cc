/*
 * Tests three pieces. project_include_paths copies only the dotted paths found in a JSON value
 * into a new object. in_memory::project_unit must agree with projecting a unit's written JSON and
 * decoding it. matches_partial compares objects as subsets and every other value whole. In paths,
 * "~0" and "~1" stand for "~" and "/", array indexes must be plain in-range decimals, and a found
 * element is stored under its index as an object key. The agreement test draws units from a seeded
 * DocumentGenerator and paths from an mt19937 seeded with 7, so any failure repeats.
 */
#include "core/query/projection.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/query/partial_match.h"
#include "core/storage/loader.h"
#include "support/document_generator.h"

namespace vemo::registry {
namespace {

using nlohmann::json;

TEST(ProjectIncludePathsTest, KeepsFoundPathsInOrder) {
  const json value = {{"a", {{"b", 1}, {"c", 2}}}, {"list", {10, 20}}, {"x/y", 3}, {"t~", 4}};
  struct Case {
    std::vector<std::string> paths;
    json expected;
  };
  // Paths that are not found are skipped without error, including paths past a leaf such as
  // "a.b.deeper" and the malformed escape "bad~2". A path under an already kept path adds nothing.
  // "list.9", "list.-" and "list.01" find nothing. Escaped segments are unescaped for lookup, but
  // the output key keeps the escaped form, as "x~1y" shows.
  const Case cases[] = {
      {{}, json::object()},
      {{"a.b"}, {{"a", {{"b", 1}}}}},
      {{"a.c", "a.b", "missing", "a.b.deeper"}, {{"a", {{"b", 1}, {"c", 2}}}}},
      {{"a", "a.b"}, {{"a", {{"b", 1}, {"c", 2}}}}},
      {{"list.1"}, {{"list", {{"1", 20}}}}},
      {{"list.9", "list.-", "list.01"}, json::object()},
      {{"x~1y", "t~0", "bad~2"}, {{"x~1y", 3}, {"t~0", 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json(c.paths).dump());
    auto out = project_include_paths(value, c.paths);
    ASSERT_TRUE(out.has_value()) << out.error().message();
    EXPECT_EQ(*out, c.expected);
  }
}

TEST(ProjectIncludePathsTest, SetterFailuresAreReturned) {
  // "list" is kept first, so each second path must set a value inside the copied list. That list
  // is not an object, and this gives the two setter errors.
  const json value = {{"list", {{{"x", 1}}}}};
  const std::pair<std::string, std::string> cases[] = {
      {"list.0", "Cannot set path 'list.0': parent is not an object"},
      {"list.0.x", "Cannot set path 'list.0.x': intermediate value is not an object"},
  };
  for (const auto& [path, message] : cases) {
    auto out = project_include_paths(value, std::vector<std::string>{"list", path});
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().kind(), ErrorKind::ValidationError);
    EXPECT_EQ(out.error().message(), "Validation error: " + message);
  }
}

// Every dotted path to a value of `value` (array elements by index), with "~" and "/" escaped.
void collect_dotted(const json& value, const std::string& path, std::vector<std::string>& out) {
  // The root's empty path is not collected. Every other node is, containers included, so a
  // projection can also ask for whole subtrees.
  if (!path.empty()) out.push_back(path);
  const auto below = [&](const std::string& segment) {
    std::string escaped;
    // Each character is escaped on its own, so "~" becomes "~0" and "/" becomes "~1", matching the
    // path syntax the projection reads.
    for (const char c : segment) escaped += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return path.empty() ? escaped : path + "." + escaped;
  };
  if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i)
      collect_dotted(value[i], below(std::to_string(i)), out);
  } else if (value.is_object()) {
    for (const auto& [key, member] : value.items()) collect_dotted(member, below(key), out);
  }
}

// A unit projected from its record's fields is the unit projected from its written value: the
// same unit, or the same error.
TEST(ProjectUnitTest, ProjectsAsTheWrittenValueWould) {
  testing::DocumentGenerator generator(29);
  std::mt19937 pick(7);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const auto unit = generator.make<CodeUnit>();
    const json written = unit.to_json_value();
    std::vector<std::string> all;
    collect_dotted(written, "", all);
    // These extra paths never resolve or are malformed, so the skip rules are exercised alongside
    // real paths.
    all.insert(all.end(), {"missing", "id.deeper", "parts.-", "parts.01", "extensions.x/y"});
    for (int round = 0; round < 20; ++round) {
      std::vector<std::string> paths;
      // Each round draws one to four paths, with repeats allowed.
      const std::size_t count = 1 + pick() % 4;
      for (std::size_t k = 0; k < count; ++k) paths.push_back(all[pick() % all.size()]);
      SCOPED_TRACE(json(paths).dump());
      auto from_value = project_include_paths(written, paths);
      // The expected result projects the written value and decodes it. A projection error is
      // carried over as the expected error.
      auto expected = from_value ? decode_unit(std::move(*from_value))
                                 : Result<CodeUnit>(std::unexpected(from_value.error()));
      const auto actual = in_memory::project_unit(unit, paths);
      // Both sides must succeed or fail together, and then agree on the unit or on the error
      // message.
      ASSERT_EQ(actual.has_value(), expected.has_value());
      if (actual) {
        EXPECT_EQ(*actual, *expected);
      } else {
        EXPECT_EQ(actual.error().message(), expected.error().message());
      }
    }
  }
}

TEST(MatchesPartialTest, ComparesObjectsPartiallyAndEverythingElseWhole) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    json partial;
    json value;
    bool expected;
  };
  // The empty partial matches any object but not an array. An integer does not match a float, even
  // 1 against 1.0, but signed and unsigned integers of the same value match. -1 does not match the
  // largest uint64, and NaN never matches itself. Arrays compare whole, so a partial object inside
  // an array fails. A null must be present to match, false does not match 0, and a non-object
  // partial is compared whole.
  const Case cases[] = {
      {json::object(), {{"x", 1}}, true},
      {json::object(), json::array(), false},
      {{{"x", 1}}, {{"x", 1}, {"y", 2}}, true},
      {{{"x", 1}}, {{"y", 1}}, false},
      {{{"x", 1}}, {{"x", 1.0}}, false},
      {{{"x", 1}}, {{"x", 1u}}, true},
      {{{"x", -1}}, {{"x", std::numeric_limits<std::uint64_t>::max()}}, false},
      {{{"x", 2.5}}, {{"x", 2.5}}, true},
      {{{"x", nan}}, {{"x", nan}}, false},
      {{{"a", {{"b", "t"}}}}, {{"a", {{"b", "t"}, {"c", false}}}}, true},
      {{{"a", {{{"b", 1}}}}}, {{"a", {{{"b", 1}, {"c", 2}}}}}, false},
      {{{"a", {1, 2}}}, {{"a", {1, 2}}}, true},
      {{{"a", {1}}}, {{"a", {1, 2}}}, false},
      {{{"a", nullptr}}, {{"a", nullptr}}, true},
      {{{"a", nullptr}}, json::object(), false},
      {{{"a", false}}, {{"a", 0}}, false},
      {"s", "s", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.partial.dump() + " in " + c.value.dump());
    EXPECT_EQ(matches_partial(c.partial, c.value), c.expected);
  }
}

}  // namespace
}  // namespace vemo::registry
