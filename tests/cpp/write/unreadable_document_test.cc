// Writes whose document no reader would load back (nested too deep, holding text that is not
// valid UTF-8, naming another id than its file's, or at a schemaVersion the reader refuses) are
// refused before any file changes, by every write operation.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/types/json_text.h"
#include "core/write/batch_operations.h"
#include "core/write/write_operations.h"
#include "support/registry_fixture.h"

namespace vemo::testing {
namespace {

using nlohmann::json;
using registry::UpdateList;

// The kTooDeep message below names 256 levels, so that text assumes this constant is 256.
constexpr std::size_t kLimit = json_text::kMaxDepth;

// A dotted path of `segments` keys starting with `head`. Setting a scalar there nests the
// document exactly `segments` levels deep: the root and every key but the last are objects.
std::string path_of(const std::string& head, std::size_t segments) {
  std::string path = head;
  // Each further segment appends ".k": path_of("extensions", 3) gives "extensions.k.k", where the
  // root, "extensions" and the first "k" are objects and the last "k" holds the scalar, which
  // makes 3 levels.
  for (std::size_t i = 1; i < segments; ++i) path += ".k";
  return path;
}

// `levels` arrays around a number, built without recursion.
json nested_arrays(std::size_t levels) {
  // The innermost value; each pass wraps the value built so far in a one-element array, so
  // nested_arrays(2) is [[1]].
  json value = 1;
  for (std::size_t i = 0; i < levels; ++i) {
    json wrapper = json::array();
    // Moving rather than copying keeps every pass from duplicating the whole nested value built so
    // far.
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
    // stored_ keeps the exact bytes of u1, so every test can check byte for byte that a refused
    // write left u1 unchanged.
    stored_ = text_of("u1");
  }

  // The registry still loads whole, with `units` units.
  void expect_loadable(std::size_t units) {
    // find_all loads every stored unit and fails if any file is unreadable, so this also catches a
    // refused write that left a bad file behind.
    auto all = registry().find_all();
    ASSERT_TRUE(all) << all.error().message();
    EXPECT_EQ(all->size(), units);
  }

  std::string stored_;
};

TEST_F(UnreadableDocumentTest, PathsUpToTheReadersLimitAreWrittenAndReadBack) {
  // One free-form section and one status section, each set exactly kLimit levels deep; both must
  // be written and read back, so the limit itself is allowed and only one level more is refused.
  for (const std::string head : {"extensions", "codeStatus"}) {
    SCOPED_TRACE(head);
    ASSERT_TRUE(registry().update("u1", {{path_of(head, kLimit), true}}));
    auto read = registry().get_by_id("u1");
    ASSERT_TRUE(read) << read.error().message();
  }
}

// A named write, the call that makes it against the registry, and the exact error message that it
// must fail with.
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
  // Drops a successful value such as the id returned by create or upsert, so those calls fit the
  // Result<void> signature of the case tables; an error is passed through unchanged.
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
  // emplace() constructs the optional source section and returns a reference to it, so its name
  // can be set in the same expression.
  document.source.emplace().name = std::move(name);
  return document;
}

TEST_F(UnreadableDocumentTest, SingleWritesAreRefusedBeforeAnyFileChanges) {
  // The first three cases exceed the depth limit through the path and the next three through the
  // value (300 levels against 256). Six cases then put non-UTF-8 bytes into values, keys or text
  // fields. The last two put them into the id, which is refused as a path and not as JSON.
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
    // Checked after each case, not only at the end, so a case that leaves a changed or extra file
    // fails under its own trace name.
    EXPECT_EQ(text_of("u1"), stored_);
    expect_loadable(1);
  }
}

TEST_F(UnreadableDocumentTest, BatchItemsAreRefusedAndTheOthersWritten) {
  // u2 is planted with a planning section like u1, so that a successful write to it changes only
  // u2.
  put("u2.json", R"({"id": "u2", "planning": {"topologicalRank": 0}})");

  // A failing item and a good item in one batch: the call itself succeeds and reports the failure
  // per item, and u2 is still written.
  auto updated = registry().update_batch(
      {{"u1", {{path_of("extensions", kLimit + 1), 1}}}, {"u2", {{"inScope", false}}}});
  ASSERT_TRUE(updated);
  ASSERT_EQ(updated->failed.size(), 1u);
  EXPECT_EQ(updated->failed[0].id, "u1");
  EXPECT_EQ(updated->failed[0].error.message, kTooDeep);
  EXPECT_EQ(updated->succeeded, std::vector<std::string>{"u2"});

  // Only u1 matches the filter, so the one item that update_where makes is the failing one.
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
  // A batch item's error is checked here by its numeric code; the refused item's file must not
  // exist afterwards.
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
  // Three units now load: u1, u2 and "good".
  expect_loadable(3);
}

// What the loader refuses in a document that the model itself can hold: the id of another file
// and a schemaVersion outside 1 to the current version.
struct LoaderRefusal {
  const char* name;
  UpdateList updates;                   // made to the stored unit u1
  std::optional<std::int64_t> version;  // of a new document; none: only an update can do it
  int code;
  std::string message;
};

// A function-local static, built on its first call and shared by both tests that iterate over it.
const std::vector<LoaderRefusal>& loader_refusals() {
  static const std::vector<LoaderRefusal> refusals = {
      {"a changed id", {{"id", "b"}}, std::nullopt, 1007,
       "Validation error: Cannot change the id of code unit 'u1' to 'b'"},
      {"version 0", {{"schemaVersion", 0}}, 0, 1021,
       "Schema migration failed: schemaVersion must be >= 1, got: 0"},
      {"version -5", {{"schemaVersion", -5}}, -5, 1021,
       "Schema migration failed: schemaVersion must be >= 1, got: -5"},
      {"a newer version", {{"schemaVersion", 2}}, 2, 1020,
       "Schema version 2 is newer than supported version 1. Upgrade the library to read this "
       "document."},
  };
  return refusals;
}

CodeUnit at_version(std::string id, std::int64_t version) {
  CodeUnit document;
  document.id = std::move(id);
  document.schema_version = version;
  return document;
}

TEST_F(UnreadableDocumentTest, SingleWritesOfDocumentsTheLoaderRefusesWriteNothing) {
  for (const auto& refusal : loader_refusals()) {
    SCOPED_TRACE(refusal.name);
    // value_or(1) only fills the variable: for the id case no create or upsert call is added, so
    // the fallback is never used.
    const auto version = refusal.version.value_or(1);
    std::vector<std::pair<const char*, std::function<Result<void>()>>> calls = {
        {"update", [&] { return registry().update("u1", refusal.updates); }},
    };
    if (refusal.version) {
      calls.insert(
          calls.end(),
          {{"create", [&] { return as_void(registry().create(at_version("n", version))); }},
           {"upsert of a new unit",
            [&] { return as_void(registry().upsert(at_version("n", version))); }},
           {"upsert over u1",
            [&] { return as_void(registry().upsert(at_version("u1", version))); }}});
    }
    for (const auto& [name, call] : calls) {
      SCOPED_TRACE(name);
      auto result = call();
      ASSERT_FALSE(result);
      // Both the numeric code from to_error_info and the full message must match, for every kind
      // of call.
      EXPECT_EQ(result.error().to_error_info().code, refusal.code);
      EXPECT_EQ(result.error().message(), refusal.message);
      EXPECT_EQ(text_of("u1"), stored_);
      // "n" is the id that the create and upsert calls would have written.
      EXPECT_FALSE(std::filesystem::exists(file_of("n")));
      expect_loadable(1);
    }
  }
}

TEST_F(UnreadableDocumentTest, BatchItemsTheLoaderRefusesFailAlone) {
  put("u2.json", R"({"id": "u2", "planning": {"topologicalRank": 0}})");
  struct BatchCall {
    const char* name;
    std::function<Result<BatchResult>()> call;
    std::string refused;  // the id of the refused item; every other item is written
    bool writes_u2;
  };
  for (const auto& refusal : loader_refusals()) {
    SCOPED_TRACE(refusal.name);
    const auto version = refusal.version.value_or(1);
    // update_batch pairs the refused u1 with an empty update of u2, which must still succeed;
    // update_where matches only u1, so it has no other item.
    std::vector<BatchCall> calls = {
        {"update_batch",
         [&] { return registry().update_batch({{"u1", refusal.updates}, {"u2", {}}}); }, "u1",
         true},
        {"update_where", [&] { return registry().update_where("id = 'u1'", refusal.updates); },
         "u1", false},
    };
    if (refusal.version) {
      // The second item has no id: a new unit is created each time.
      calls.insert(
          calls.end(),
          {{"create_batch",
            [&] { return registry().create_batch({at_version("n", version), CodeUnit{}}); }, "n",
            false},
           {"upsert_batch",
            [&] { return registry().upsert_batch({at_version("u1", version), unit("u2")}); },
            "u1", true}});
    }
    for (const auto& c : calls) {
      SCOPED_TRACE(c.name);
      auto result = c.call();
      ASSERT_TRUE(result) << result.error().message();
      ASSERT_EQ(result->failed.size(), 1u);
      EXPECT_EQ(result->failed[0].id, c.refused);
      EXPECT_EQ(result->failed[0].error.code, refusal.code);
      EXPECT_EQ(result->failed[0].error.message, refusal.message);
      // update_where alone has no second item, so it reports no success; every other call has
      // exactly one. The create_batch success has a drawn id, which is why writes_u2 is false for
      // it.
      EXPECT_EQ(result->succeeded.size(), c.name == std::string("update_where") ? 0u : 1u);
      if (c.writes_u2) {
        EXPECT_EQ(result->succeeded, std::vector<std::string>{"u2"});
      }
      EXPECT_EQ(text_of("u1"), stored_);
      EXPECT_FALSE(std::filesystem::exists(file_of("n")));
      // Each create_batch pass adds one unit with a new id, so the count keeps growing across the
      // loop; only loadability is checked here.
      auto all = registry().find_all();
      ASSERT_TRUE(all) << all.error().message();
    }
  }
}

TEST_F(UnreadableDocumentTest, AnIdOrVersionSetToWhatItIsIsWritten) {
  // Setting the id or schemaVersion to the value the unit already has is not refused: only a
  // different id or a version outside the range fails.
  ASSERT_TRUE(registry().update("u1", {{"id", "u1"}, {"schemaVersion", 1}}));
  auto batch = registry().update_batch({{"u1", {{"id", "u1"}}}});
  ASSERT_TRUE(batch);
  EXPECT_TRUE(batch->failed.empty());
  // Version 1 is inside 1 to the current version, so a new document at it is written.
  ASSERT_TRUE(registry().create(at_version("n", 1)));
  expect_loadable(2);
}

// A file edited by hand to name another id is refused by a write of its unit exactly as the
// loader refuses it; the write itself changed no id.
TEST_F(UnreadableDocumentTest, AStoredFileNamingAnotherIdIsRefusedAsTheLoaderRefusesIt) {
  const std::string stored = R"({"id": "z", "schemaVersion": 1})";
  // The file is named y but names id z, so loading the registry fails; the message from find_all
  // becomes the text every write of y must report.
  put("y.json", stored);
  auto loaded = registry().find_all();
  ASSERT_FALSE(loaded);
  const std::string expected = loaded.error().message();
  ASSERT_EQ(expected, "Validation error: ID/filename mismatch: file '" + file_of("y").string() +
                          "' contains id 'z'");
  const std::pair<const char*, std::function<Result<void>()>> calls[] = {
      {"update", [&] { return registry().update("y", {{"inScope", false}}); }},
      {"update_checksum", [&] { return registry().update_checksum("y", ChecksumMode{}); }},
      {"update_batch", [&] { return as_void(registry().update_batch({{"y", {}}})); }},
      {"delete", [&] { return registry().remove("y"); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    auto result = call();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::ValidationError);
    EXPECT_EQ(result.error().message(), expected);
    // Neither the hand-edited file nor u1 may change, whichever call was refused.
    EXPECT_EQ(text_of("y"), stored);
    EXPECT_EQ(text_of("u1"), stored_);
  }
}

// A hook that spoils what it is handed: the first write's document gets a newer version, or a
// write of another unit's file is added under the wrong id.
class SpoilingHook : public PersistHook {
 public:
  explicit SpoilingHook(bool add_foreign) : add_foreign_(add_foreign) {}

  Result<std::vector<PendingWrite>> before_persist(WriteOp, std::vector<PendingWrite> writes,
                                                   const std::filesystem::path&,
                                                   const WriteOptions&,
                                                   std::optional<InMemoryIndex>&) const override {
    if (add_foreign_) {
      // The after document is unit x, filed under "side"; the expected message shows the registry
      // treating this as unit "side" having its id changed to "x".
      writes.push_back(PendingWrite{std::nullopt, unit("x"), "side"});
    } else {
      // front() needs at least one pending write; both calls below update u1, so there is one.
      writes.front().after->schema_version = 2;
    }
    return writes;
  }

 private:
  bool add_foreign_;
};

TEST_F(UnreadableDocumentTest, WritesTheHooksSpoilFailTheWholeCall) {
  const std::filesystem::path root_path = root();
  // The reentrancy flag shared with the hooks through the context; it must be false again after
  // each failing call, because while it is true every write is refused.
  bool in_before_persist = false;
  const registry::OnLockInterrupted no_handler;
  for (const bool add_foreign : {false, true}) {
    SCOPED_TRACE(add_foreign);
    const std::vector<std::shared_ptr<const PersistHook>> hooks = {
        std::make_shared<SpoilingHook>(add_foreign)};
    // The free functions in registry:: are called directly with a context that carries the
    // spoiling hook, instead of going through CodeUnitRegistry.
    registry::WriteContext context{root_path, hooks, in_before_persist, no_handler};
    const std::string message =
        add_foreign ? "Validation error: Cannot change the id of code unit 'side' to 'x'"
                    : "Schema version 2 is newer than supported version 1. Upgrade the library "
                      "to read this document.";

    auto single = registry::update(context, "u1", {{"inScope", false}}, {});
    ASSERT_FALSE(single);
    EXPECT_EQ(single.error().message(), message);
    // Unlike the per-item refusals seen earlier, a batch that a hook has spoiled fails as a whole
    // call.
    auto batch = registry::update_batch(context, {{"u1", {{"inScope", false}}}}, {});
    ASSERT_FALSE(batch);
    EXPECT_EQ(batch.error().message(), message);

    EXPECT_FALSE(in_before_persist);
    EXPECT_EQ(text_of("u1"), stored_);
    // The write that the hook added for "side" must not have created that file.
    EXPECT_FALSE(std::filesystem::exists(file_of("side")));
    expect_loadable(1);
  }
}

}  // namespace
}  // namespace vemo::testing
