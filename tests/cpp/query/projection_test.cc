#include "core/query/projection.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/query/partial_match.h"

namespace vemo::registry {
namespace {

using nlohmann::json;

TEST(ProjectIncludePathsTest, KeepsFoundPathsInOrder) {
  const json value = {{"a", {{"b", 1}, {"c", 2}}}, {"list", {10, 20}}, {"x/y", 3}, {"t~", 4}};
  struct Case {
    std::vector<std::string> paths;
    json expected;
  };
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

TEST(MatchesPartialTest, ComparesObjectsPartiallyAndEverythingElseWhole) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    json partial;
    json value;
    bool expected;
  };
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
