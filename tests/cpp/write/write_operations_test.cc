/*
 * Checks the single-unit writes of CodeUnitRegistry (create, update by dotted paths, upsert and
 * remove) through their stored result on disk. Further tests cover refusals that leave every file
 * untouched, ids as long as a file name allows, removal of leftover temporary files, and the
 * refusal of writes while hooks run. Each test plants files with put or creates units, makes one
 * call and inspects the raw bytes or the JSON. Case tables run in loops under SCOPED_TRACE,
 * replanting u1 where a case writes it.
 */
#include <sys/stat.h>

#include <iterator>
#include <optional>

#include "support/registry_fixture.h"

namespace vemo::testing {
namespace {

using nlohmann::json;
using registry::UpdateList;

class WriteOperationsTest : public RegistryTest {};

TEST_F(WriteOperationsTest, CreateDrawsAnIdAndWritesThePrettyDocument) {
  auto id = create(R"({"kind": "databaseObject", "extensions": {}})");
  // The drawn id is checked only by its length and by matching the stored "id" field.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(json_of(id)["id"], id);
  const auto text = text_of(id);
  // The file ends in exactly one newline after the closing brace.
  EXPECT_TRUE(text.ends_with("}\n") && !text.ends_with("\n\n"));
  // Members are indented by two spaces and an empty object is kept and printed as {}.
  EXPECT_NE(text.find("\n  \"extensions\": {},\n"), std::string::npos);
  // The temporary file used for the write is gone once create returns.
  EXPECT_FALSE(std::filesystem::exists(file_of(id).string() + ".tmp"));
}

TEST_F(WriteOperationsTest, UpdateMergesOverTheStoredFileKeepingUnknownKeys) {
  put("u1.json", R"({"id": "u1", "topLevelUnknown": 1, "codeStatus": {"futureStage": {"x": 1}},
                  "extensions": {"tool": {"keep": true}}, "inScope": true})");
  // Unknown top-level keys, unknown status stages and free-form extension members must all survive
  // this update.
  ASSERT_TRUE(registry().update("u1", UpdateList{{"inScope", false}}));
  auto stored = json_of("u1");
  EXPECT_EQ(stored["topLevelUnknown"], 1);
  EXPECT_EQ(stored["codeStatus"]["futureStage"], json::parse(R"({"x": 1})"));
  EXPECT_EQ(stored["extensions"]["tool"]["keep"], true);
  EXPECT_EQ(stored["inScope"], false);
}

// Each case runs on a fresh unit u1 stored with this content.
constexpr const char* kStoredForUpdates =
    R"({"id": "u1", "inScope": true, "parts": [{"name": "p"}],
        "source": {"name": "ORDERS", "schema": "SALES"}})";

struct UpdateCase {
  const char* name;
  UpdateList updates;
  const char* pointer;  // where the stored file is checked
  std::optional<json> stored_value;
  // A case left at nullptr has no error text and must succeed.
  const char* error = nullptr;  // expected ValidationError text instead
};

TEST_F(WriteOperationsTest, DottedPathUpdates) {
  const UpdateCase cases[] = {
      {"nested field set", {{"source.name", "LINES"}}, "/source/name", json("LINES")},
      {"missing intermediate objects created",
       {{"codeStatus.conversion.status", "completed"}},
       "/codeStatus/conversion/status",
       json("completed")},
      {"later pair for the same path wins",
       {{"source.name", "A"}, {"source.name", "B"}},
       "/source/name",
       json("B")},
      {"null for an optional field keeps the stored value",
       {{"source.schema", nullptr}},
       "/source/schema",
       json("SALES")},
      {"free-form objects take any member", {{"extensions.a.b", 3}}, "/extensions/a/b", json(3)},
      {"through a boolean",
       {{"inScope.x", 1}},
       "/inScope",
       json(true),
       "Cannot set path 'inScope.x': parent is not an object"},
      {"numeric segments never index arrays",
       {{"parts.0.name", "q"}},
       "/parts/0/name",
       json("p"),
       "Cannot set path 'parts.0.name': intermediate value is not an object"},
      {"the first failing pair stops the update",
       {{"source.name", "X"}, {"inScope.a.b", 1}},
       "/source/name",
       json("ORDERS"),
       "Cannot set path 'inScope.a.b': intermediate value is not an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("u1.json", kStoredForUpdates);
    auto updated = registry().update("u1", c.updates);
    if (c.error) {
      ASSERT_FALSE(updated);
      EXPECT_EQ(updated.error().kind(), ErrorKind::ValidationError);
      EXPECT_EQ(updated.error().message(), std::string("Validation error: ") + c.error);
    } else {
      ASSERT_TRUE(updated) << updated.error().message();
    }
    // For a failing case stored_value is the unchanged value, so the same check proves nothing was
    // written: in the last case /source/name still holds ORDERS, not X, although its pair came
    // first.
    EXPECT_EQ(json_of("u1").value(json::json_pointer(c.pointer), json()), c.stored_value);
  }
}

TEST_F(WriteOperationsTest, UpdateToAWrongTypeIsAJsonErrorAndWritesNothing) {
  put("u1.json", kStoredForUpdates);
  auto before = text_of("u1");
  // A string for the boolean inScope fails as a JsonError, not a ValidationError, and the stored
  // bytes are then compared whole.
  auto updated = registry().update("u1", UpdateList{{"inScope", "yes"}});
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().kind(), ErrorKind::JsonError);
  EXPECT_EQ(text_of("u1"), before);
}

struct FailureCase {
  const char* name;
  std::function<Result<void>(CodeUnitRegistry&)> call;
  ErrorKind kind;
};

TEST_F(WriteOperationsTest, FailuresWriteNothing) {
  put("taken.json", R"({"id": "taken", "inScope": true})");
  put("broken.json", "{ not json");
  auto as_void = [](auto result) -> Result<void> {
    if (!result) return std::unexpected(result.error());
    return {};
  };
  // 251 bytes of id plus the 5 bytes of ".json" make 256, one more than a 255-byte file name.
  const std::string long_id_document = R"({"id": ")" + std::string(251, 'i') + "\"}";
  const FailureCase cases[] = {
      {"create of an existing id",
       [&](auto& r) { return as_void(r.create(unit_from_json(R"({"id": "taken"})"))); },
       ErrorKind::CodeUnitAlreadyExists},
      {"create of an id naming a subdirectory",
       [&](auto& r) { return as_void(r.create(unit_from_json(R"({"id": "a/b"})"))); },
       ErrorKind::InvalidPath},
      // One byte more than a file name may hold with ".json": refused before the hooks, which
      // would fail on the broken unit.
      {"create of an id too long for a file name",
       [&](auto& r) { return as_void(r.create(unit_from_json(long_id_document))); },
       ErrorKind::InvalidPath},
      {"upsert of an id too long for a file name",
       [&](auto& r) { return as_void(r.upsert(unit_from_json(long_id_document))); },
       ErrorKind::InvalidPath},
      {"update of an unknown id",
       [](auto& r) {
         return r.update("nope", {{"inScope", false}});
       },
       ErrorKind::CodeUnitNotFound},
      {"delete of an unknown id", [](auto& r) { return r.remove("nope"); },
       ErrorKind::CodeUnitNotFound},
      {"delete of an unreadable unit", [](auto& r) { return r.remove("broken"); },
       ErrorKind::JsonError},
      {"upsert over an unreadable unit",
       [&](auto& r) { return as_void(r.upsert(unit_from_json(R"({"id": "broken"})"))); },
       ErrorKind::JsonError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = c.call(registry());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), c.kind);
    // After every case both planted files must be unchanged, including the one that does not
    // parse.
    EXPECT_EQ(json_of("taken"), json::parse(R"({"id": "taken", "inScope": true})"));
    EXPECT_EQ(text_of("broken"), "{ not json");
  }
  // The refused id "a/b" must not have left a directory "a".
  EXPECT_FALSE(std::filesystem::exists(registry_dir() / "a"));
}

// "<id>.json" may be as long as a file name can be (255 bytes), and the temporary file's name
// fits whenever it does, though "<id>.json.tmp" would not from 247 bytes on.
TEST_F(WriteOperationsTest, IdsAsLongAsAFileNameAllowsAreStored) {
  std::string two_byte_characters;
  // 125 two-byte sequences give a 250-byte id, the same byte length as the 250-character one: 250
  // + 5 for ".json" = 255.
  for (int i = 0; i < 125; ++i) two_byte_characters += "\xC3\xA9";
  // 246 + 9 for ".json.tmp" = 255 still fits, while 247 + 9 = 256 does not; both must be stored.
  const std::string ids[] = {std::string(246, 'a'), std::string(247, 'b'), std::string(250, 'c'),
                             two_byte_characters};
  for (const auto& id : ids) {
    SCOPED_TRACE(id.size());
    EXPECT_EQ(create(R"({"id": ")" + id + "\"}"), id);
    ASSERT_TRUE(registry().update(id, UpdateList{{"inScope", false}}));
    auto stored = registry().get_by_id(id);
    ASSERT_TRUE(stored) << stored.error().message();
    EXPECT_EQ(stored->in_scope, false);
  }
  auto all = registry().find_all();
  ASSERT_TRUE(all) << all.error().message();
  EXPECT_EQ(all->size(), std::size(ids));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(registry_dir())) {
    ++entries;
  }
  EXPECT_EQ(entries, std::size(ids) + 2);  // and .gitignore and .locks: no temporary file
}

// Temporary files of writers killed part-way are removed by the next writer; nothing else is.
TEST_F(WriteOperationsTest, NextWriterRemovesLeftoverTemporaryFiles) {
  const auto dir = registry_dir();
  // "u.json.tmp" is also the name this writer's own temporary file takes.
  const std::string leftovers[] = {"a.json.tmp", "b.c.json.tmp", "u.json.tmp",
                                   ".0123456789abcdef0123456789abcdef.tmp"};
  const std::string others[] = {"notes.tmp", "a.json.tmp.bak", ".0123.tmp", "keep.txt",
                                ".0123456789ABCDEF0123456789ABCDEF.tmp"};
  for (const auto& name : leftovers) std::ofstream(dir / name) << "{ partial";
  // A FIFO under a leftover name shows that an entry which is not a regular file is removed too;
  // symlink_status below inspects the entry itself without following it.
  ASSERT_EQ(::mkfifo((dir / "f.json.tmp").c_str(), 0666), 0);
  for (const auto& name : others) std::ofstream(dir / name) << "kept";

  create(R"({"id": "u"})");
  for (const auto& name : leftovers) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "f.json.tmp")));
  for (const auto& name : others) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_TRUE(std::filesystem::exists(file_of("u")));

  // A write that fails after taking the lock has removed them too when it returns.
  for (const auto& name : leftovers) std::ofstream(dir / name) << "{ partial";
  // Creating u again fails because it exists, yet by then the lock has been taken, so the
  // leftovers planted again must also be gone.
  ASSERT_FALSE(registry().create(unit_from_json(R"({"id": "u"})")).has_value());
  for (const auto& name : leftovers) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
}

TEST_F(WriteOperationsTest, WritesAreRefusedWhileHooksRun) {
  // Marks the registry as inside a hook, so every write is refused with HookReentrant until the
  // flag is cleared.
  registry().set_in_before_persist(true);
  auto created = registry().create(unit_from_json("{}"));
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().kind(), ErrorKind::HookReentrant);
  // Even an empty batch is refused, before any item is looked at.
  auto batch = registry().create_batch({});
  ASSERT_FALSE(batch);
  EXPECT_EQ(batch.error().kind(), ErrorKind::HookReentrant);
  // Refused before the lock: the lock file, removed here, is not recreated.
  std::filesystem::remove_all(registry_dir() / ".locks");
  // The unknown id x would otherwise fail as not found; either way no lock file may appear.
  EXPECT_FALSE(registry().update("x", {}));
  EXPECT_FALSE(std::filesystem::exists(registry_dir() / ".locks"));
  registry().set_in_before_persist(false);
  EXPECT_TRUE(registry().create(unit_from_json("{}")));
}

TEST_F(WriteOperationsTest, UpsertCreatesOrMergesOverTheStoredUnit) {
  // No id is given, so upsert creates a new unit under a drawn id.
  auto fresh = registry().upsert(unit_from_json(R"({"inScope": false})"));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(json_of(*fresh)["inScope"], false);

  put("u1.json", R"({"id": "u1", "issues": [{"code": "a"}, {"code": "b"}],
                  "source": {"name": "ORDERS", "schema": "SALES"}})");
  auto merged = registry().upsert(
      unit_from_json(R"({"id": "u1", "issues": [{"code": "c"}], "source": {"name": "LINES"}})"));
  ASSERT_TRUE(merged);
  EXPECT_EQ(*merged, "u1");
  auto stored = json_of("u1");
  // Objects merge member by member, keeping the stored schema, while the issues array is replaced
  // whole: a and b give way to c.
  EXPECT_EQ(stored["source"]["schema"], "SALES");
  EXPECT_EQ(stored["source"]["name"], "LINES");
  ASSERT_EQ(stored["issues"].size(), 1u);
  EXPECT_EQ(stored["issues"][0]["code"], "c");
}

TEST_F(WriteOperationsTest, DeleteRemovesTheFile) {
  auto id = create("{}");
  ASSERT_TRUE(registry().remove(id));
  EXPECT_FALSE(std::filesystem::exists(file_of(id)));
}

TEST_F(WriteOperationsTest, UpdateWithNoPairsRewritesTheUnit) {
  put("u1.json", R"({"id": "u1", "files": {"source": {"path": "./a.sql"}}})");
  // An empty update still rewrites the unit through the hooks, so "./a.sql" loses its leading
  // "./".
  ASSERT_TRUE(registry().update("u1", {}));
  EXPECT_EQ(json_of("u1")["files"]["source"]["path"], "a.sql");
}

}  // namespace
}  // namespace vemo::testing
