// Writes whose document no reader would load back (nested too deep, or holding text that is not
// valid UTF-8) are refused before any file changes, by every write operation.

#include <functional>
#include <string>

#include "core/types/json_text.h"
#include "support/registry_fixture.h"

namespace vemo::testing {
namespace {

using nlohmann::json;
using registry::UpdateList;

constexpr std::size_t kLimit = json_text::kMaxDepth;

// A dotted path of `segments` keys starting with `head`. Setting a scalar there nests the
// document exactly `segments` levels deep: the root and every key but the last are objects.
std::string path_of(const std::string& head, std::size_t segments) {
  std::string path = head;
  for (std::size_t i = 1; i < segments; ++i) path += ".k";
  return path;
}

// `levels` arrays around a number, built without recursion.
json nested_arrays(std::size_t levels) {
  json value = 1;
  for (std::size_t i = 0; i < levels; ++i) {
    json wrapper = json::array();
    wrapper.push_back(std::move(value));
    value = std::move(wrapper);
  }
  return value;
}

class UnreadableDocumentTest : public RegistryTest {
 protected:
  UnreadableDocumentTest() {
    // Refreshed once already, so that the writes of other units leave it alone.
    put("u1.json",
        R"({"id": "u1", "extensions": {"keep": 1}, "planning": {"topologicalRank": 0}})");
    stored_ = text_of("u1");
  }

  // The registry still loads whole, with `units` units.
  void expect_loadable(std::size_t units) {
    auto all = registry().find_all();
    ASSERT_TRUE(all) << all.error().message();
    EXPECT_EQ(all->size(), units);
  }

  std::string stored_;
};

TEST_F(UnreadableDocumentTest, PathsUpToTheReadersLimitAreWrittenAndReadBack) {
  for (const std::string head : {"extensions", "codeStatus"}) {
    SCOPED_TRACE(head);
    ASSERT_TRUE(registry().update("u1", {{path_of(head, kLimit), true}}));
    auto read = registry().get_by_id("u1");
    ASSERT_TRUE(read) << read.error().message();
  }
}

struct RefusedCase {
  const char* name;
  std::function<Result<void>(CodeUnitRegistry&)> call;
  const char* message;
};

constexpr const char* kTooDeep =
    "JSON error: document would be nested deeper than the limit of 256 levels";
constexpr const char* kNotUtf8 = "JSON error: document holds text that is not valid UTF-8";

template <typename T>
Result<void> as_void(Result<T> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return {};
}

CodeUnit with_extension(std::string id, std::string key, json value) {
  CodeUnit document;
  document.id = std::move(id);
  document.extensions.emplace(std::move(key), std::move(value));
  return document;
}

CodeUnit with_source_name(std::string id, std::string name) {
  CodeUnit document;
  document.id = std::move(id);
  document.source.emplace().name = std::move(name);
  return document;
}

TEST_F(UnreadableDocumentTest, SingleWritesAreRefusedBeforeAnyFileChanges) {
  const RefusedCase cases[] = {
      {"a path one level too deep",
       [](auto& r) { return r.update("u1", {{path_of("extensions", kLimit + 1), 1}}); }, kTooDeep},
      {"a path under a status section",
       [](auto& r) { return r.update("u1", {{path_of("codeStatus", kLimit + 1), 1}}); }, kTooDeep},
      // Deep enough that copying or printing the document recursively would exhaust the stack.
      {"a path of 100,000 segments",
       [](auto& r) { return r.update("u1", {{path_of("extensions", 100'000), 1}}); }, kTooDeep},
      {"a deep update value",
       [](auto& r) { return r.update("u1", {{"extensions.deep", nested_arrays(300)}}); },
       kTooDeep},
      {"a deep value in a created document",
       [](auto& r) { return as_void(r.create(with_extension("n", "deep", nested_arrays(300)))); },
       kTooDeep},
      {"an upsert merging a deep value",
       [](auto& r) { return as_void(r.upsert(with_extension("u1", "deep", nested_arrays(300)))); },
       kTooDeep},
      {"an update value that is not UTF-8",
       [](auto& r) { return r.update("u1", {{"extensions.x", "\xC3"}}); }, kNotUtf8},
      {"an update of a text field",
       [](auto& r) { return r.update("u1", {{"source.name", "a\xFF"}}); }, kNotUtf8},
      {"a path key that is not UTF-8",
       [](auto& r) { return r.update("u1", {{"extensions.\xC3", 1}}); }, kNotUtf8},
      {"a key inside an update value",
       [](auto& r) { return r.update("u1", {{"extensions.x", json{{"\xED\xA0\x80", 1}}}}); },
       kNotUtf8},
      {"a created document",
       [](auto& r) { return as_void(r.create(with_source_name("n", "\xC0\xAF"))); }, kNotUtf8},
      {"an upserted document",
       [](auto& r) { return as_void(r.upsert(with_extension("u1", "\xF5", 1))); }, kNotUtf8},
      {"a created document's id",
       [](auto& r) { return as_void(r.create(with_source_name("\xFF", "n"))); },
       "Invalid path: \xFF"},
      {"an update of an id that is not UTF-8",
       [](auto& r) { return r.update("\xC3", {}); }, "Invalid path: \xC3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = c.call(registry());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_EQ(text_of("u1"), stored_);
    expect_loadable(1);
  }
}

TEST_F(UnreadableDocumentTest, BatchItemsAreRefusedAndTheOthersWritten) {
  put("u2.json", R"({"id": "u2", "planning": {"topologicalRank": 0}})");

  auto updated = registry().update_batch(
      {{"u1", {{path_of("extensions", kLimit + 1), 1}}}, {"u2", {{"inScope", false}}}});
  ASSERT_TRUE(updated);
  ASSERT_EQ(updated->failed.size(), 1u);
  EXPECT_EQ(updated->failed[0].id, "u1");
  EXPECT_EQ(updated->failed[0].error.message, kTooDeep);
  EXPECT_EQ(updated->succeeded, std::vector<std::string>{"u2"});

  auto where = registry().update_where("id = 'u1'", {{"extensions.x", "\xC3"}});
  ASSERT_TRUE(where);
  ASSERT_EQ(where->failed.size(), 1u);
  EXPECT_EQ(where->failed[0].error.message, kNotUtf8);

  std::vector<CodeUnit> created;
  created.push_back(with_source_name("bad", "\xFF"));
  created.push_back(with_source_name("good", "x"));
  auto batch = registry().create_batch(std::move(created));
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->failed.size(), 1u);
  EXPECT_EQ(batch->failed[0].id, "bad");
  EXPECT_EQ(batch->failed[0].error.code, 1009);
  EXPECT_EQ(batch->succeeded, std::vector<std::string>{"good"});
  EXPECT_FALSE(std::filesystem::exists(file_of("bad")));

  std::vector<CodeUnit> upserted;
  upserted.push_back(with_extension("u1", "deep", nested_arrays(300)));
  auto upsert = registry().upsert_batch(std::move(upserted));
  ASSERT_TRUE(upsert);
  ASSERT_EQ(upsert->failed.size(), 1u);
  EXPECT_EQ(upsert->failed[0].error.message, kTooDeep);
  EXPECT_EQ(text_of("u1"), stored_);
  expect_loadable(3);
}

}  // namespace
}  // namespace vemo::testing
