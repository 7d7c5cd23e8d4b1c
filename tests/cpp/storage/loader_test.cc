/*
 * Tests the loader that builds an InMemoryIndex from the registry directory. Files are picked by
 * paths::list_json_files, read only if they resolve to a regular file, parsed, migrated when their
 * version needs it, and decoded into a CodeUnit. Each unit's id must match its file stem, and its
 * file paths are normalised on read. The fixture's load_error checks that load_registry,
 * load_all_units and load_units_where fail with one message. Other tests cover single-file reads
 * through load_unit_from_path and load_seen_unit, units removed between listing and opening, and
 * the index's tombstones for removed units.
 */
#include "core/storage/loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "core/registry/registry.h"
#include "core/storage/paths.h"
#include "core/storage/regular_file.h"
#include "core/types/json_text.h"
#include "core/types/schema_migration.h"
#include "support/registry_fixture.h"

namespace vemo {
namespace {

namespace fs = std::filesystem;

class LoaderTest : public testing::RootTest {
 protected:
  // Every test starts with an empty registry directory under the fixture's root.
  void SetUp() override { fs::create_directories(registry_dir()); }

  // The file name and the stored id are passed separately so that tests can plant a mismatch
  // between them.
  fs::path put_unit(const std::string& name, const std::string& id) const {
    return put(name, R"({"id": ")" + id + R"(", "kind": "databaseObject"})");
  }

  // The load's error, expecting one; the loads without an index must fail alike.
  Error load_error() const {
    auto index = loader::load_registry(root());
    EXPECT_FALSE(index.has_value());
    // The EXPECT above has already recorded the failure; a placeholder error lets the caller's own
    // checks still run.
    if (index) return Error::validation("loaded");
    auto all = loader::load_all_units(root());
    // A predicate that rejects every unit must still see the load fail, so the error is raised
    // while files are read, whatever the filter keeps.
    auto some = loader::load_units_where(root(), [](const CodeUnit&) { return false; });
    for (const auto* other : {&all, &some}) {
      EXPECT_FALSE(other->has_value());
      if (!other->has_value()) {
        EXPECT_EQ(other->error().message(), index.error().message());
      }
    }
    return index.error();
  }
};

TEST_F(LoaderTest, MissingRegistryGivesAnEmptyIndex) {
  // A root with no registry directory reads as zero units, not as an error.
  auto index = loader::load_registry(root() / "nowhere");
  ASSERT_TRUE(index.has_value()) << index.error().message();
  EXPECT_EQ(index->size(), 0u);
}

TEST_F(LoaderTest, RegistryThatIsAFileCannotBeListed) {
  fs::remove_all(registry_dir());
  // A registry path that is a regular file cannot be listed, which gives an IoError.
  std::ofstream(registry_dir()) << "x";
  EXPECT_EQ(load_error().kind(), ErrorKind::IoError);
}

// Only the four lowercase ".json" units are loaded. "b.json.tmp" ends in .tmp and "A.JSON" differs
// in case. ".json" is all stem to std::filesystem, and neither ".gitignore" nor the ".locks"
// directory has the extension.
TEST_F(LoaderTest, LoadsOnlyJsonFilesInListingOrder) {
  for (const char* id : {"c", "a", "b", "d.e"}) put_unit(std::string(id) + ".json", id);
  put("notes.txt", "x");
  put("b.json.tmp", "x");
  put("A.JSON", "x");
  put(".json", "x");
  put(".gitignore", ".locks/\n");
  fs::create_directory(registry_dir() / ".locks");

  auto listed = paths::list_json_files(registry_dir());
  ASSERT_TRUE(listed.has_value());
  std::vector<std::string> stems;
  for (const auto& path : *listed) {
    EXPECT_EQ(path.parent_path(), registry_dir());
    stems.push_back(path.stem().string());
  }
  auto index = loader::load_registry(root());
  ASSERT_TRUE(index.has_value()) << index.error().message();
  // The index keeps the listing's order, whatever order the directory returns.
  EXPECT_EQ(ids(*index), stems);  // the directory's order, whatever it is
  EXPECT_EQ(stems.size(), 4u);
  // position_of maps each id back to the slot that holds that unit.
  for (const auto& id : stems) EXPECT_EQ(index->at(*index->position_of(id)).id, id);
}

// The listing keeps exactly the names whose extension, as std::filesystem sees it, is ".json".
TEST_F(LoaderTest, ListingKeepsTheNamesWithTheJsonExtension) {
  // Seven of these names count, for example "..json" and ".x.json" have the ".json" extension,
  // while ".json" is all stem and "x.JSON" differs in case.
  for (const char* name : {"..json", ".json", "x.json", ".x.json", "x.jsonx", "x.JSON", "json",
                           "x.json.json", "x..json", "a b.json", ".json.json"}) {
    put(name, "{}");
  }
  std::vector<std::string> expected;
  // The expected list is built in directory_iterator's order, so the test also checks that the
  // listing keeps that order.
  for (const auto& entry : fs::directory_iterator(registry_dir())) {
    if (entry.path().extension() == ".json") expected.push_back(entry.path().string());
  }
  auto listed = paths::list_json_files(registry_dir());
  ASSERT_TRUE(listed.has_value()) << listed.error().message();
  std::vector<std::string> names;
  for (const auto& path : *listed) names.push_back(path.string());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(names.size(), 7u);
}

TEST_F(LoaderTest, IdsComeFromTheFileStem) {
  // A file without an id takes its stem, and "a.b.json" shows that only the last extension is
  // stripped.
  put("x.json", R"({"kind": "script"})");
  put_unit("a.b.json", "a.b");
  auto index = loader::load_registry(root());
  ASSERT_TRUE(index.has_value()) << index.error().message();
  EXPECT_TRUE(index->position_of("x").has_value());
  EXPECT_TRUE(index->position_of("a.b").has_value());
}

TEST_F(LoaderTest, StoredIdMustMatchTheFileName) {
  struct Case {
    std::string file, id;
  };
  // In these cases the id differs from the stem, is only the first dot-separated part of it, or
  // differs only in case, and all are mismatches.
  for (const auto& c : {Case{"x.json", "y"}, Case{"a.b.json", "a"}, Case{"X.json", "x"}}) {
    SCOPED_TRACE(c.file);
    fs::remove_all(registry_dir());
    fs::create_directories(registry_dir());
    const auto path = put_unit(c.file, c.id);
    const auto error = load_error();
    EXPECT_EQ(error.kind(), ErrorKind::ValidationError);
    EXPECT_EQ(error.message(), "Validation error: ID/filename mismatch: file '" + path.string() +
                                   "' contains id '" + c.id + "'");
  }
}

TEST_F(LoaderTest, StemThatIsNoUtf8IsRefusedAndShownReplaced) {
  put("\xFF"
      "a.json",
      "{}");
  // The stem begins with byte 0xFF, which is not valid UTF-8. The message shows it as U+FFFD,
  // encoded as EF BF BD.
  EXPECT_EQ(load_error().message(),
            "Validation error: Cannot derive ID from filename: " + (registry_dir() / "\xEF\xBF\xBD"
                                                                                     "a.json")
                                                                       .string());
}

TEST_F(LoaderTest, BadFilesFailTheLoadWithTheirOwnError) {
  struct Case {
    const char* name;
    std::string text;
    ErrorKind kind;
    std::string message;
  };
  // The array form with twelve nulls puts 7 at index 12, the slot these tests use for the version
  // in positional units.
  std::string positional_v7 = "[";
  for (int i = 0; i < 12; ++i) positional_v7 += "null, ";
  positional_v7 += "7]";
  const Case cases[] = {
      {"truncated", "{", ErrorKind::JsonError, ""},
      {"number", "42", ErrorKind::JsonError,
       "JSON error: invalid type: integer `42`, expected struct CodeUnit"},
      {"wrong field type", R"({"inScope": "yes"})", ErrorKind::JsonError,
       "JSON error: invalid type: string \"yes\", expected a boolean"},
      {"newer version", R"({"schemaVersion": 2})", ErrorKind::SchemaVersionNewerThanSupported, ""},
      {"positional newer version", positional_v7, ErrorKind::SchemaVersionNewerThanSupported, ""},
      {"bad version", R"({"schemaVersion": "1"})", ErrorKind::SchemaMigrationError, ""},
  };
  // Forty good files show that one bad file fails the whole load, not only when it is alone.
  for (int i = 0; i < 40; ++i) {
    const auto id = "good" + std::to_string(i);
    put_unit(id + ".json", id);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bad = put("bad.json", c.text);
    const auto error = load_error();
    EXPECT_EQ(error.kind(), c.kind);
    // An empty expected message means only the kind is checked.
    if (!c.message.empty()) {
      EXPECT_EQ(error.message(), c.message);
    }
    // The single-file load must report the same message as the whole-registry load.
    auto single = registry::load_unit_from_path(bad);
    ASSERT_FALSE(single.has_value());
    EXPECT_EQ(single.error().message(), error.message());
  }
  fs::remove(registry_dir() / "bad.json");
  // A directory named "dir.json" is listed by its extension but cannot be read, which gives an
  // IoError.
  fs::create_directory(registry_dir() / "dir.json");
  EXPECT_EQ(load_error().kind(), ErrorKind::IoError);
}

// The unit of a file as the generic value would give it: parsed, migrated, decoded, its paths
// normalised.
Result<CodeUnit> load_through_generic_value(const std::string& text) {
  auto value = json_text::parse(text);
  // Parse failures are wrapped as JSON errors, as the loader reports them.
  if (!value) return std::unexpected(Error::json(std::move(value.error())));
  auto migrated = migration::migrate_to_current(std::move(*value));
  if (!migrated) return std::unexpected(std::move(migrated.error()));
  auto unit = registry::decode_unit(std::move(*migrated));
  // Paths are normalised only for units that decoded.
  if (unit) paths::normalize_unit_paths(*unit);
  return unit;
}

// Files are read straight from their parse unless their version needs the migration: whatever
// the version member holds, wherever it stands, the outcome is the generic value's.
TEST_F(LoaderTest, ReadsAsTheGenericValueWouldWhateverTheVersion) {
  // Besides plain units, these include repeated and miscased version keys and values that are not
  // objects.
  std::vector<std::string> texts = {
      R"({"id": "u", "files": {"source": {"path": "./a.sql"}}})",
      R"({"schemaVersion": 1, "id": "u"})",
      R"({"schemaVersion": 1, "inScope": "yes"})",
      R"({"schemaVersion": 2, "inScope": "yes"})",
      R"({"schemaVersion": 2, "schemaVersion": 1})",
      R"({"schemaVersion": 1, "schemaVersion": 2})",
      R"({"schemaVersion": 2})",
      R"({"SchemaVersion": 2})",
      "[]",
      "42",
      "{",
  };
  // Each odd version value is tried in both object and array form. The values include zero,
  // negatives, float spellings, a string, a boolean, null, containers, 2^63, which is one past the
  // largest int64, and the largest uint64.
  for (const char* version : {"0", "-0", "-3", "1.0", "1e0", "\"1\"", "true", "null", "[1]", "{}",
                              "9223372036854775808", "18446744073709551615"}) {
    texts.push_back(std::string(R"({"schemaVersion": )") + version + "}");
    std::string positional = "[";
    for (int i = 0; i < 12; ++i) positional += "null, ";
    texts.push_back(positional + version + "]");
  }
  std::string positional_v1 = "[";
  for (int i = 0; i < 12; ++i) positional_v1 += "null, ";
  texts.push_back(positional_v1 + "1]");
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const auto path = put("u.json", text);
    const auto unit = registry::load_unit_from_path(path);
    const auto expected = load_through_generic_value(text);
    // Both paths must succeed or fail together; on success the units are compared, and on failure
    // the kind and message.
    ASSERT_EQ(unit.has_value(), expected.has_value());
    if (expected) {
      EXPECT_TRUE(*unit == *expected);
    } else {
      EXPECT_EQ(unit.error().kind(), expected.error().kind());
      EXPECT_EQ(unit.error().message(), expected.error().message());
    }
  }
}

// A thread reads every file into the buffer of the one before: a shorter file after a longer one
// is read whole and alone.
TEST_F(LoaderTest, ReusedReadBufferHoldsOnlyTheFileRead) {
  // The first file is far longer than the second, so any bytes left in a reused buffer would show
  // up.
  const std::string long_text =
      R"({"id": "u", "extensions": {"x": ")" + std::string(5000, 'x') + R"("}, "kind": "script"})";
  auto first = registry::load_unit_from_path(put("u.json", long_text));
  ASSERT_TRUE(first.has_value()) << first.error().message();
  auto second = registry::load_unit_from_path(put("v.json", R"({"id": "v"})"));
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_EQ(second->id, "v");
  // Nothing from the longer file's extensions or kind carries over into the second unit.
  EXPECT_TRUE(second->extensions.empty());
  EXPECT_FALSE(second->kind.has_value());

  // Pre-filling the buffer with longer text checks that read_regular_file replaces the buffer's
  // contents rather than appending or writing over a prefix.
  std::string buffer = long_text;
  ASSERT_TRUE(registry::read_regular_file(registry_dir() / "v.json", buffer));
  EXPECT_EQ(buffer, R"({"id": "v"})");
}

// A FIFO, a device or anything else that is not a regular file is refused as soon as it is
// opened, never waited on or read without end; links to regular files are followed wherever
// they lead.
TEST_F(LoaderTest, OnlyRegularFilesAreRead) {
  put_unit("a.json", "a");
  fs::create_directories(root() / "elsewhere");
  std::ofstream(root() / "elsewhere/b.data") << R"({"id": "b"})";
  // One link is absolute and leads outside the registry, the other is relative; both resolve to
  // regular files and load, making three units.
  fs::create_symlink(root() / "elsewhere/b.data", registry_dir() / "b.json");
  put("c.data", R"({"id": "c"})");
  fs::create_symlink("c.data", registry_dir() / "c.json");
  auto index = loader::load_registry(root());
  ASSERT_TRUE(index.has_value()) << index.error().message();
  EXPECT_EQ(index->size(), 3u);

  // The pipe lives outside the registry, so it is reached only through the planted link.
  const auto pipe = root() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    std::string message;
  };
  const Case cases[] = {
      {"FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); },
       "IO error: Not a regular file (FIFO)"},
      {"link to a FIFO", [&](const fs::path& at) { fs::create_symlink(pipe, at); },
       "IO error: Not a regular file (FIFO)"},
      {"link to an endless device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
       "IO error: Not a regular file (character device)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case plants at the same name and removes it afterwards, so only one bad entry exists
    // at a time.
    const auto path = registry_dir() / "x.json";
    c.plant(path);
    const auto error = load_error();
    EXPECT_EQ(error.kind(), ErrorKind::IoError);
    EXPECT_EQ(error.message(), c.message);
    auto single = registry::load_unit_from_path(path);
    ASSERT_FALSE(single.has_value());
    EXPECT_EQ(single.error().message(), c.message);
    fs::remove(path);
  }
}

// A unit removed by a writer between the listing and the open of its file is not there, and
// nothing fails. A dangling link stands in for it: listed, but gone when opened.
TEST_F(LoaderTest, UnitRemovedAfterTheListingIsLeftOut) {
  for (const char* id : {"a", "b", "c"}) put_unit(std::string(id) + ".json", id);
  // The dangling link is listed by its name, but opening it fails as not found.
  fs::create_symlink(registry_dir() / "removed.data", registry_dir() / "removed.json");
  const auto listed = paths::list_json_files(registry_dir());
  ASSERT_TRUE(listed.has_value());
  std::vector<std::string> expected;
  for (const auto& path : *listed) {
    // The expected ids are the listing minus "removed", in listing order.
    if (path.stem() != "removed") expected.push_back(path.stem().string());
  }
  auto index = loader::load_registry(root());
  ASSERT_TRUE(index.has_value()) << index.error().message();
  EXPECT_EQ(ids(*index), expected);

  // Asked for by its id, the unit is not found.
  auto registry = CodeUnitRegistry::open(root().string());
  ASSERT_TRUE(registry.has_value());
  // Looking the unit up by id goes through the same open, so it reports CodeUnitNotFound rather
  // than an IO error.
  auto unit = registry->get_by_id("removed");
  ASSERT_FALSE(unit.has_value());
  EXPECT_EQ(unit.error().kind(), ErrorKind::CodeUnitNotFound);
}

// A unit removed by another process after its entry was seen and before its file is opened is
// not found, as if it had been seen gone. Every read of one unit by its id reads the file through
// load_seen_unit, tried here on files that are not there.
TEST_F(LoaderTest, UnitGoneWhenItsFileIsOpenedIsNotFound) {
  // The second path lies under a root that does not exist, so even the parent directory is
  // missing.
  for (const auto& path : {file_of("gone"), root() / "gone" / "registry" / "gone.json"}) {
    SCOPED_TRACE(path.string());
    auto unit = registry::load_seen_unit(path, "gone");
    ASSERT_FALSE(unit.has_value());
    EXPECT_EQ(unit.error().kind(), ErrorKind::CodeUnitNotFound);
    EXPECT_EQ(unit.error().message(), "Code unit not found: gone");
  }
  // A file that is there keeps the reader's own outcome.
  put("bad.json", "{");
  // Only a missing file maps to not found; a file that exists but does not parse keeps its
  // JsonError.
  auto bad = registry::load_seen_unit(file_of("bad"), "bad");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind(), ErrorKind::JsonError);
}

// The loads without an index give the index's units, in its order, a removed unit left out; the
// filtered one keeps exactly the units its test accepts.
TEST_F(LoaderTest, LoadsWithoutAnIndexKeepTheListingOrder) {
  for (int i = 0; i < 300; ++i)
    put_unit("u" + std::to_string(i) + ".json", "u" + std::to_string(i));
  // The dangling link is left out, so the index holds exactly the 300 real units.
  fs::create_symlink(registry_dir() / "removed.data", registry_dir() / "removed.json");
  auto index = loader::load_registry(root());
  ASSERT_TRUE(index.has_value()) << index.error().message();
  const auto expected = ids(*index);
  ASSERT_EQ(expected.size(), 300u);

  auto all = loader::load_all_units(root());
  ASSERT_TRUE(all.has_value()) << all.error().message();
  EXPECT_EQ(ids(*all), expected);

  // Digit characters have the same parity as their digits, because '0' is 48; "u7" ends in '7'
  // (55) and is kept.
  const auto odd = [](const CodeUnit& unit) { return unit.id->back() % 2 == 1; };
  std::vector<std::string> expected_odd;
  for (const auto& id : expected) {
    if (id.back() % 2 == 1) expected_odd.push_back(id);
  }
  auto some = loader::load_units_where(root(), odd);
  ASSERT_TRUE(some.has_value()) << some.error().message();
  EXPECT_EQ(ids(*some), expected_odd);

  // Loaded units and units added later live side by side, and go with the index.
  CodeUnit added;
  added.id = "added";
  // Insertion appends, so the new unit takes position 300, after the 300 loaded ones.
  EXPECT_EQ(index->insert(std::move(added)), 300u);
  // Copying a loaded unit into a slot, and removing another, both work on the index's own storage.
  index->at(0) = index->at(299);
  index->remove(expected[1]);
  EXPECT_EQ(index->at(0).id, expected[299]);
  EXPECT_EQ(index->at(*index->position_of("added")).id, "added");
  *index = InMemoryIndex::from_units(std::move(*some));
  EXPECT_EQ(ids(*index), expected_odd);
}

// Only one leading "./" is removed from each files path, so "././a" keeps one. "./" becomes empty,
// while backslash paths and part targets are left as written. The file on disk is not rewritten.
TEST_F(LoaderTest, FilePathsAreNormalisedOnReadOnly) {
  const auto text = R"({"files": {
      "artifacts": {"path": "./out/"},
      "converted": {"path": "././a"},
      "snapshot": {"path": "./"},
      "source": {"path": ".\\src\\a.sql"}},
    "parts": [{"target": {"path": "./kept"}}]})";
  const auto path = put("u.json", text);
  auto unit = registry::load_unit_from_path(path);
  ASSERT_TRUE(unit.has_value()) << unit.error().message();
  EXPECT_EQ(unit->files->artifacts->path, "out/");
  EXPECT_EQ(unit->files->converted->path, "./a");
  EXPECT_EQ(unit->files->snapshot->path, "");
  EXPECT_EQ(unit->files->source->path, ".\\src\\a.sql");
  EXPECT_EQ((*unit->parts)[0].target->path, "./kept");
  std::stringstream stored;
  stored << std::ifstream(path).rdbuf();
  EXPECT_EQ(stored.str(), text);
}

TEST(NormalizePathTest, RemovesOneLeadingDotSlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"./src/a.sql", "src/a.sql"}, {"././a", "./a"}, {"./", ""},       {"src/./a", "src/./a"},
      {"/abs/a", "/abs/a"},         {"../a", "../a"}, {".\\a", ".\\a"}, {"", ""},
  };
  // "src/./a" and "../a" show that only a leading "./" is touched.
  for (const auto& [in, out] : cases) EXPECT_EQ(paths::normalize_path(in), out) << in;
}

TEST(InMemoryIndexTest, RemovedUnitsStayAsTombstones) {
  std::vector<CodeUnit> units(3);
  const char* ids[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    units[i].id = ids[i];
    units[i].dependencies.emplace();
  }
  units[2].kind = Kind::kScript;
  auto index = InMemoryIndex::from_units(std::move(units));
  // Removal leaves an empty slot, with no id and no dependencies, at b's position, so later
  // positions do not shift; an unknown id is ignored.
  index.remove("b");
  index.remove("nobody");
  EXPECT_EQ(index.size(), 3u);
  EXPECT_FALSE(index.at(1).id.has_value());
  EXPECT_FALSE(index.at(1).dependencies.has_value());
  EXPECT_FALSE(index.position_of("b").has_value());
  EXPECT_EQ(index.position_of("c"), 2u);

  CodeUnit d;
  d.id = "d";
  // The new unit is appended after the tombstone, at position 3.
  EXPECT_EQ(index.insert(std::move(d)), 3u);
  CodeUnit a_again;
  a_again.id = "a";
  EXPECT_EQ(index.insert(std::move(a_again)), 4u);
  // A second "a" is appended rather than replacing the first; the original slot still holds the
  // older unit.
  EXPECT_EQ(index.position_of("a"), 4u);  // the later position wins
  EXPECT_EQ(index.at(0).id, "a");
}

}  // namespace
}  // namespace vemo
