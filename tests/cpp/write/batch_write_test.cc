/*
 * Exercises the registry's batch writes: create_batch, update_batch, upsert_batch and
 * update_where. A batch with a repeated id fails as a whole. An item that cannot be planned is
 * listed in failed, with its own error, while the other items are written. A bad filter or an
 * unparsable stored document fails the whole call, and nothing is written.
 */
#include "support/registry_fixture.h"

namespace vemo::testing {
namespace {

using nlohmann::json;
using registry::UpdateList;

class BatchWriteTest : public RegistryTest {};

// Ids of the failed items, in the order the result lists them.
std::vector<std::string> failed_ids(const BatchResult& result) {
  std::vector<std::string> ids;
  for (const auto& failure : result.failed) ids.push_back(failure.id);
  return ids;
}

// Duplicates are sought among the items that survive planning. With x already stored, the second
// case checks b, c, b, reporting indexes 0 and 2 and a batch size of 3. No file is written for any
// new id.
TEST_F(BatchWriteTest, DuplicateIdsFailTheWholeBatch) {
  struct Case {
    const char* name;
    std::vector<std::string> ids;
    json details;
  };
  create(R"({"id": "x"})");
  const Case cases[] = {
      {"two new documents with one id",
       {"a", "a"},
       {{"id", "a"}, {"firstIndex", 0}, {"duplicateIndex", 1}, {"batchSize", 2}}},
      // The failed first item is not counted among the planned writes.
      {"after an item failed in planning",
       {"x", "b", "c", "b"},
       {{"id", "b"}, {"firstIndex", 0}, {"duplicateIndex", 2}, {"batchSize", 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CodeUnit> items;
    for (const auto& id : c.ids) items.push_back(unit_from_json(json{{"id", id}}.dump()));
    auto result = registry().create_batch(std::move(items));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::DuplicateBatchId);
    EXPECT_EQ(result.error().details(), c.details);
    for (const auto& id : c.ids) {
      if (id != "x") {
        EXPECT_FALSE(std::filesystem::exists(file_of(id)));
      }
    }
  }
  auto updates = registry().update_batch({{"x", {}}, {"x", {}}});
  ASSERT_FALSE(updates);
  EXPECT_EQ(updates.error().kind(), ErrorKind::DuplicateBatchId);
}

// Failures come back in input order and the remaining items are still written. The item with no id
// is written under an assigned id, the second entry of succeeded. A dotted update path into a
// boolean fails that item and leaves b's stored value as it was.
TEST_F(BatchWriteTest, ItemsThatCannotBePlannedAreReportedAndTheOthersWritten) {
  create(R"({"id": "a", "inScope": true})");
  create(R"({"id": "b", "inScope": true})");

  auto created =
      registry().create_batch({unit_from_json(R"({"id": "a"})"), unit_from_json(R"({"id": "n"})"),
                               unit_from_json(R"({"id": "bad/id"})"), unit_from_json("{}")});
  ASSERT_TRUE(created);
  EXPECT_EQ(failed_ids(*created), (std::vector<std::string>{"a", "bad/id"}));
  EXPECT_EQ(created->failed[0].error.code, 1004);
  ASSERT_EQ(created->succeeded.size(), 2u);
  EXPECT_EQ(created->succeeded[0], "n");
  EXPECT_TRUE(std::filesystem::exists(file_of(created->succeeded[1])));
  EXPECT_TRUE(created->side_effect_ids.empty());

  auto updated = registry().update_batch(
      {{"a", {{"inScope", false}}}, {"missing", {{"inScope", false}}}, {"b", {{"inScope.x", 1}}}});
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->succeeded, std::vector<std::string>{"a"});
  EXPECT_EQ(failed_ids(*updated), (std::vector<std::string>{"missing", "b"}));
  EXPECT_EQ(updated->failed[0].error.code, 1003);
  EXPECT_EQ(updated->failed[1].error.code, 1007);
  EXPECT_EQ(json_of("a")["inScope"], false);
  EXPECT_EQ(json_of("b")["inScope"], true);
}

// Only units matching the filter are updated, in no fixed order, hence the sort; the dotted key
// sets extensions.tagged. A filter that matches nothing still succeeds, with both lists empty.
TEST_F(BatchWriteTest, UpdateWhereUpdatesTheSelectedUnits) {
  create(R"({"id": "t1", "source": {"objectType": "table"}})");
  create(R"({"id": "t2", "source": {"objectType": "table"}})");
  create(R"({"id": "v1", "source": {"objectType": "view"}})");
  auto result =
      registry().update_where("source.objectType = 'table'", {{"extensions.tagged", true}});
  ASSERT_TRUE(result);
  auto succeeded = result->succeeded;
  std::sort(succeeded.begin(), succeeded.end());
  EXPECT_EQ(succeeded, (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(json_of("t1")["extensions"]["tagged"], true);
  EXPECT_FALSE(json_of("v1")["extensions"].contains("tagged"));

  auto none = registry().update_where("source.objectType = 'procedure'", {{"inScope", false}});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->succeeded.empty() && none->failed.empty());
}

TEST_F(BatchWriteTest, WholeCallFailuresWriteNothing) {
  create(R"({"id": "a", "inScope": true})");
  const auto stored = text_of("a");

  auto bad_filter = registry().update_where("inScope = = 1", {{"inScope", false}});
  ASSERT_FALSE(bad_filter);
  EXPECT_EQ(bad_filter.error().kind(), ErrorKind::FilterError);

  put("broken.json", "[not json");
  auto upserted = registry().upsert_batch(
      {unit_from_json(R"({"id": "a", "inScope": false})"), unit_from_json(R"({"id": "broken"})")});
  ASSERT_FALSE(upserted);
  EXPECT_EQ(upserted.error().kind(), ErrorKind::JsonError);
  EXPECT_EQ(text_of("a"), stored);
}

// An existing unit is merged member by member: source.name is replaced and source.schema is kept.
// The item with no id is created under an assigned id.
TEST_F(BatchWriteTest, UpsertBatchCreatesAndMerges) {
  create(R"({"id": "a", "source": {"name": "A", "schema": "S"}})");
  auto result = registry().upsert_batch({unit_from_json(R"({"id": "a", "source": {"name": "B"}})"),
                                         unit_from_json(R"({"inScope": false})")});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->succeeded.size(), 2u);
  EXPECT_EQ(result->succeeded[0], "a");
  EXPECT_EQ(json_of("a")["source"]["name"], "B");
  EXPECT_EQ(json_of("a")["source"]["schema"], "S");
  EXPECT_EQ(json_of(result->succeeded[1])["inScope"], false);
}

// An empty batch is a success, not an error.
TEST_F(BatchWriteTest, AnEmptyBatchSucceedsWithEmptyLists) {
  auto result = registry().create_batch({});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->succeeded.empty() && result->failed.empty() &&
              result->side_effect_ids.empty());
}

}  // namespace
}  // namespace vemo::testing
