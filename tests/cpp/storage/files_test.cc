/*
 * Tests the storage layer's JSON files: how merge_json folds an update into stored JSON, the exact
 * layout write_json_atomically produces, and how it goes through a temporary file that is renamed
 * onto the target. It also covers the error kinds read_json_file reports and how write_unit_file
 * merges a CodeUnit's JSON over what is already stored. The StorageTest fixture gives each test
 * its own root with the registry directory already created. Its unit_path and tmp_path name the
 * target file and the "<id>.json.tmp" file beside it. Tests plant directories, links and FIFOs at
 * those paths to see what the writer leaves behind.
 */
#include "core/storage/files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "core/storage/paths.h"
#include "support/temp_dir.h"

namespace vemo::registry {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Binary mode keeps the bytes exactly as stored, so the layout tests can compare line feeds and
// escapes byte for byte.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The unnamed stream is flushed and closed at the end of the statement, so the file is complete
// before the next line reads it.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// One merge check: the stored JSON, the update merged into it, and the expected result.
struct MergeCase {
  const char* name;
  const char* stored;
  const char* update;
  const char* merged;
};

TEST(MergeJsonTest, KeepsUnknownKeysThroughObjectsOnly) {
  const MergeCase cases[] = {
      {"unknown keys kept at every object depth",
       R"({"a": 1, "x": {"keep": true, "y": {"keep": 2, "v": 0}}})",
       R"({"x": {"y": {"v": 1}}})",
       R"({"a": 1, "x": {"keep": true, "y": {"keep": 2, "v": 1}}})"},
      {"arrays replaced whole, unknown keys in elements lost",
       R"({"parts": [{"id": "p", "unknown": 1}, {"id": "q"}]})",
       R"({"parts": [{"id": "p"}]})",
       R"({"parts": [{"id": "p"}]})"},
      {"null replaces", R"({"a": {"b": 1}, "c": 2})", R"({"a": null})",
       R"({"a": null, "c": 2})"},
      {"new keys added", R"({"a": 1})", R"({"b": {"c": []}})", R"({"a": 1, "b": {"c": []}})"},
      {"object replaces scalar", R"({"a": 5})", R"({"a": {"b": 1}})", R"({"a": {"b": 1}})"},
      {"scalar replaces object", R"({"a": {"b": 1}})", R"({"a": "s"})", R"({"a": "s"})"},
      {"non-object root replaced", R"([1, 2])", R"({"a": 1})", R"({"a": 1})"},
      {"object root replaced by array", R"({"a": 1})", R"([3])", R"([3])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = json::parse(c.stored);
    // merge_json changes target in place; comparing parsed values makes key order and spacing
    // irrelevant.
    merge_json(target, json::parse(c.update));
    EXPECT_EQ(target, json::parse(c.merged));
  }
}

class StorageTest : public ::testing::Test {
 protected:
  // Writes need the registry directory to exist as the parent of both the unit file and its
  // temporary file.
  void SetUp() override { fs::create_directories(registry_dir(dir_.path())); }
  // The result is dereferenced unchecked, so every id used in these tests must be one
  // unit_file_path accepts.
  fs::path unit_path(const std::string& id) const { return *unit_file_path(dir_.path(), id); }
  // The temporary name the writer is expected to use; tests check whether it is left behind to
  // tell a completed rename from a failed one.
  fs::path tmp_path(const std::string& id) const {
    return registry_dir(dir_.path()) / (id + ".json.tmp");
  }

  // gtest builds a new fixture for each test, so every test starts with its own directory.
  testing::TempDir dir_;
};

TEST_F(StorageTest, WritesThePrettyLayoutWithOneTrailingLineFeed) {
  const auto value = json::parse(R"({
    "z": [],
    "a": {"empty": {}, "list": [1, -2, 3.0, 0.5, 1e16, 1.5e-7, 0.00001]},
    "text": "quote\" back\\ slash/ \b\f\n\r\t \u0001 \u007f é",
    "flags": [true, false, null]
  })");
  ASSERT_TRUE(write_json_atomically(unit_path("u"), value).has_value());
  EXPECT_EQ(read_text(unit_path("u")),
            "{\n"
            "  \"a\": {\n"
            "    \"empty\": {},\n"
            "    \"list\": [\n"
            "      1,\n"
            "      -2,\n"
            "      3.0,\n"
            "      0.5,\n"
            "      1e16,\n"
            "      1.5e-7,\n"
            "      0.00001\n"
            "    ]\n"
            "  },\n"
            "  \"flags\": [\n"
            "    true,\n"
            "    false,\n"
            "    null\n"
            "  ],\n"
            "  \"text\": \"quote\\\" back\\\\ slash/ \\b\\f\\n\\r\\t \\u0001 \x7f \xC3\xA9\",\n"
            "  \"z\": []\n"
            "}\n");
  // A successful write renames the temporary file away, so nothing remains at its path.
  EXPECT_FALSE(fs::exists(tmp_path("u")));
}

TEST_F(StorageTest, FailedRenameKeepsTheTargetAndLeavesTheTemporaryFile) {
  // A non-empty directory cannot be replaced by a file.
  const auto path = unit_path("u");
  // A file cannot be renamed over a non-empty directory, so the child entry forces the final
  // rename to fail.
  fs::create_directories(path / "inside");
  auto written = write_json_atomically(path, json{{"id", "u"}});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind(), ErrorKind::IoError);
  EXPECT_TRUE(fs::is_directory(path / "inside"));
  // The temporary file was fully written before the rename was tried, and it is left in place.
  EXPECT_EQ(read_text(tmp_path("u")), "{\n  \"id\": \"u\"\n}\n");

  // The next write truncates and reuses the temporary file.
  fs::remove_all(path);
  // "{}\n" is shorter than the stale temporary content, so an exact match shows the old bytes were
  // truncated rather than kept as a tail.
  ASSERT_TRUE(write_json_atomically(path, json::object()).has_value());
  EXPECT_EQ(read_text(path), "{}\n");
  EXPECT_FALSE(fs::exists(tmp_path("u")));
}

// A killed writer's temporary file, or anything planted at the temporary path, is removed and
// the temporary file created anew: never written through a link, never opened as a FIFO.
TEST_F(StorageTest, WhateverStandsAtTheTemporaryPathIsReplacedNotOpened) {
  // A planted link points at victim, and its content must survive every case.
  const auto victim = dir_ / "victim";
  // nowhere is a dangling link's target; it must never come to exist, which shows the writer did
  // not create a file through the link.
  const auto nowhere = dir_ / "nowhere";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"leftover file", [](const fs::path& tmp) { write_text(tmp, "{\"stale\": "); }},
      {"link to a file", [&](const fs::path& tmp) { fs::create_symlink(victim, tmp); }},
      {"dangling link", [&](const fs::path& tmp) { fs::create_symlink(nowhere, tmp); }},
      {"FIFO", [](const fs::path& tmp) { ASSERT_EQ(::mkfifo(tmp.c_str(), 0666), 0); }},
  };
  write_text(victim, "precious");
  // Each case plants at the same temporary path; the previous case's successful write must have
  // cleared it, as the check below confirms.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant(tmp_path("u"));
    auto written = write_json_atomically(unit_path("u"), json{{"case", c.name}});
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(json::parse(read_text(unit_path("u"))), (json{{"case", c.name}}));
    // symlink_status counts a link itself, even a dangling one, so this proves the planted entry
    // is gone rather than just its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp_path("u"))));
    EXPECT_EQ(read_text(victim), "precious");
    EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
  }
}

// write_unit_file merges over the stored file, but opening a FIFO for reading would block with no
// writer. This test completing shows the FIFO is replaced without being read.
TEST_F(StorageTest, StoredFileThatIsNotRegularIsReplacedWithoutBeingRead) {
  ASSERT_EQ(::mkfifo(unit_path("u").c_str(), 0666), 0);
  CodeUnit unit;
  unit.id = "u";
  ASSERT_TRUE(write_unit_file(unit_path("u"), unit).has_value());
  // Nothing was merged from the FIFO, so the stored JSON is exactly the unit's own.
  EXPECT_EQ(json::parse(read_text(unit_path("u"))), unit.to_json_value());
}

TEST_F(StorageTest, ReadJsonFileReportsIoAndJsonErrors) {
  // Leading whitespace and a trailing line feed around a single value are accepted.
  write_text(unit_path("ok"), " [1, {\"a\": null}]\n");
  auto ok = read_json_file(unit_path("ok"));
  ASSERT_TRUE(ok.has_value()) << ok.error().message();
  EXPECT_EQ(*ok, json::parse(R"([1, {"a": null}])"));

  auto missing = read_json_file(unit_path("missing"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::IoError);
  // The OS error keeps its error code, so callers can test for a missing file by condition.
  ASSERT_NE(missing.error().os_error(), nullptr);
  EXPECT_TRUE(missing.error().os_error()->is(std::errc::no_such_file_or_directory));

  // A directory fails as an IoError at read time, not as a JSON parse failure.
  fs::create_directory(unit_path("dir"));
  auto directory = read_json_file(unit_path("dir"));
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().kind(), ErrorKind::IoError);

  // Empty text, an unclosed object, two top-level values, and a trailing comma each fail as
  // JsonError.
  for (const char* text : {"", "{", "{} {}", "[1,]"}) {
    SCOPED_TRACE(text);
    write_text(unit_path("bad"), text);
    auto bad = read_json_file(unit_path("bad"));
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind(), ErrorKind::JsonError);
  }
}

// What a later write of a unit keeps of its stored file.
TEST_F(StorageTest, UnitWritesMergeOverTheStoredJson) {
  const auto path = unit_path("u");
  write_text(path, R"({
    "id": "u",
    "custom": {"keep": 1},
    "codeStatus": {"conversion": {"status": "completed", "note": "kept"}},
    "extensions": {"tool": {"a": 1}},
    "parts": [{"id": "p1", "unknown": true}],
    "planning": {"wave": 3}
  })");
  // The unit sets inScope, adds tool.b, and has one part without the stored part's unknown key.
  CodeUnit unit;
  unit.id = "u";
  unit.in_scope = false;
  unit.extensions = json::object({{"tool", {{"b", 2}}}});
  unit.parts.emplace().push_back(Part{.id = "p1"});
  ASSERT_TRUE(write_unit_file(path, unit).has_value());

  // custom and the note are kept because the merge never touches them, and tool gets a from
  // storage and b from the unit. parts is replaced whole, which drops p1's unknown key and adds
  // the unit's empty issues list.
  auto stored = json::parse(read_text(path));
  EXPECT_EQ(stored["custom"], (json{{"keep", 1}}));
  EXPECT_EQ(stored["codeStatus"]["conversion"]["note"], "kept");
  EXPECT_EQ(stored["extensions"], (json{{"tool", {{"a", 1}, {"b", 2}}}}));
  EXPECT_EQ(stored["parts"], json::parse(R"([{"id": "p1", "issues": []}])"));
  EXPECT_EQ(stored["planning"], (json{{"wave", 3}}));  // absent in the unit, so not cleared
  EXPECT_EQ(stored["inScope"], false);
}

// A stored file that cannot be merged into, because it is unparsable, an array or a number, is
// overwritten with the unit's JSON instead of failing the write.
TEST_F(StorageTest, UnitWritesReplaceStoredFilesThatAreNoObject) {
  CodeUnit unit;
  unit.id = "u";
  const auto expected = unit.to_json_value();
  for (const char* stored : {"{ not json", "[1, 2]", "42"}) {
    SCOPED_TRACE(stored);
    write_text(unit_path("u"), stored);
    ASSERT_TRUE(write_unit_file(unit_path("u"), unit).has_value());
    EXPECT_EQ(json::parse(read_text(unit_path("u"))), expected);
  }
  ASSERT_TRUE(write_unit_file(unit_path("new"), unit).has_value());
  // A default unit writes these five keys, sorted, in the same pretty layout.
  EXPECT_EQ(read_text(unit_path("new")),
            "{\n  \"extensions\": {},\n  \"id\": \"u\",\n  \"inScope\": true,\n"
            "  \"isMissing\": false,\n  \"schemaVersion\": 1\n}\n");
}

TEST_F(StorageTest, SyncRegistryDir) {
  EXPECT_TRUE(sync_registry_dir(dir_.path()).has_value());
  testing::TempDir elsewhere;
  // A root that does not exist is not an error.
  EXPECT_TRUE(sync_registry_dir(elsewhere / "no-root").has_value());
}

}  // namespace
}  // namespace vemo::registry
