/*
 * Checks find_sql_file_changes and collect_files on a fixture repository with a source tree and a
 * converted tree under the root. Units track files through stored checksums. A scan groups
 * differing or missing tracked files by unit id, reports read failures as ChangeError entries, and
 * lists files in the walked trees that no unit tracks as added. The mode decides both which entry
 * fields are compared and which trees are walked. Snapshot entries produce no finding in any of
 * these scans.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "checksum/digests.h"
#include "core/checksum/checksum.h"
#include "support/registry_fixture.h"

namespace vemo {
namespace {

namespace fs = std::filesystem;
using ChecksumTest = testing::RootTest;
using testing::file_entry;
using testing::kAbcDigest;
using testing::kEmptyDigest;
using testing::kStaleDigest;
using testing::unit_with_files;

constexpr ChecksumMode kAll{.source = true, .converted = true, .snapshot = true};

// Builders for expected rows, with paths relative to root as the scan reports them.
SqlFileChange source_file(std::string path, ChangeType change) {
  return {std::move(path), FileType::kSource, change};
}
SqlFileChange converted_file(std::string path, ChangeType change) {
  return {std::move(path), FileType::kConverted, change};
}

class FileChangesTest : public ChecksumTest {
 protected:
  // A repository with every kind of finding:
  //   a  source and converted changed            b  source removed, converted tracked only
  //   c  both paths name directories (errors)    d  unchanged, converted is a source-tree file
  //   a unit without id, whose file is therefore untracked
  void SetUp() override {
    write("source/a.sql", "abc");
    write("quillmore/a.sql", "");
    write("quillmore/b.sql", "b");
    write("source/d.sql", "abc");
    write("source/d_conv.sql", "");
    write("source/noid.sql", "x");
    write("source/sub/deep/x.sql", "x");
    write("source/untracked.sql", "x");
    write("quillmore/extra.sql", "x");
    write("quillmore/c/inside.sql", "x");
    // The ten files written above are the count that the no-units test relies on.
    units_ = {
        unit_with_files("a", file_entry("source/a.sql", kStaleDigest),
                        file_entry("quillmore/a.sql", kStaleDigest)),
        unit_with_files("b", file_entry("source/b.sql", kStaleDigest),
                        file_entry("quillmore/b.sql")),
        unit_with_files("c", file_entry("source/sub", kStaleDigest),
                        file_entry("quillmore/c", kStaleDigest)),
        unit_with_files("d", file_entry("source/d.sql", kAbcDigest),
                        file_entry("source/d_conv.sql", kEmptyDigest),
                        file_entry("snapshot/missing.sql", kStaleDigest)),
        unit_with_files(std::nullopt, file_entry("source/noid.sql", kStaleDigest)),
    };
  }

  // Stored paths resolve against root, and the two directories are the source tree and the
  // converted tree walked for untracked files.
  SqlFileChanges scan(ChecksumMode mode) {
    return checksum::find_sql_file_changes(units_, mode, root(), root() / "source",
                                           root() / "quillmore");
  }

  // A path naming a directory fails at the read stage, not at open, so the message says "read"
  // with the system's directory error.
  std::string failed_read(const std::string& relative) {
    return "Failed to read '" + (root() / relative).string() + "': Is a directory (os error 21)";
  }

  std::vector<CodeUnit> units_;
};

// b is removed because its source file is gone. Its converted file has no stored checksum and
// yields no change. d yields nothing because both digests match, and the unit without id has no
// key in code_unit_changes.
TEST_F(FileChangesTest, ReportsChangesErrorsAndUntrackedFiles) {
  const SqlFileChanges changes = scan(kAll);

  const std::map<std::string, std::vector<SqlFileChange>> expected_changes{
      {"a",
       {source_file("source/a.sql", ChangeType::kModified),
        converted_file("quillmore/a.sql", ChangeType::kModified)}},
      {"b", {source_file("source/b.sql", ChangeType::kRemoved)}},
  };
  EXPECT_EQ(changes.code_unit_changes, expected_changes);

  const std::vector<ChangeError> expected_errors{
      {"c", "source", failed_read("source/sub")},
      {"c", "converted", failed_read("quillmore/c")},
  };
  EXPECT_EQ(changes.errors, expected_errors);

  // Sorted by path across both trees. A file tracked only as some unit's converted file is
  // still an untracked source file; a tracked path without checksum counts as tracked.
  const std::vector<SqlFileChange> expected_untracked{
      converted_file("quillmore/c/inside.sql", ChangeType::kAdded),
      converted_file("quillmore/extra.sql", ChangeType::kAdded),
      source_file("source/d_conv.sql", ChangeType::kAdded),
      source_file("source/noid.sql", ChangeType::kAdded),
      source_file("source/sub/deep/x.sql", ChangeType::kAdded),
      source_file("source/untracked.sql", ChangeType::kAdded),
  };
  // noid.sql is listed because its unit has no id. deep/x.sql is listed because tracking the
  // directory source/sub does not track the files beneath it.
  EXPECT_EQ(changes.untracked_files, expected_untracked);
}

// With source only, c reports just its source error and no converted-tree file is listed. With
// converted only, a has just its converted change, b has none, and extra.sql and c/inside.sql are
// the two untracked files.
TEST_F(FileChangesTest, ModeSelectsTheFieldsAndTrees) {
  const SqlFileChanges source_only = scan({.source = true});
  EXPECT_EQ(source_only.code_unit_changes.at("a"),
            std::vector{source_file("source/a.sql", ChangeType::kModified)});
  EXPECT_EQ(source_only.errors,
            (std::vector<ChangeError>{{"c", "source", failed_read("source/sub")}}));
  EXPECT_TRUE(std::ranges::all_of(source_only.untracked_files, [](const SqlFileChange& change) {
    return change.file_type == FileType::kSource;
  }));

  const SqlFileChanges converted_only = scan({.converted = true});
  EXPECT_EQ(converted_only.code_unit_changes,
            (std::map<std::string, std::vector<SqlFileChange>>{
                {"a", {converted_file("quillmore/a.sql", ChangeType::kModified)}}}));
  EXPECT_EQ(converted_only.untracked_files.size(), 2u);

  // Neither the empty mode nor snapshot alone compares any entry or walks any tree.
  for (const ChecksumMode mode : {ChecksumMode{}, ChecksumMode{.snapshot = true}}) {
    const SqlFileChanges nothing = scan(mode);
    EXPECT_TRUE(nothing.code_unit_changes.empty());
    EXPECT_TRUE(nothing.untracked_files.empty());
    EXPECT_TRUE(nothing.errors.empty());
  }
}

// With no units, all ten files under both trees are untracked.
TEST_F(FileChangesTest, WithoutUnitsEveryFileIsUntrackedAndMissingTreesAreSkipped) {
  units_.clear();
  const SqlFileChanges changes = scan(kAll);
  EXPECT_TRUE(changes.code_unit_changes.empty());
  EXPECT_EQ(changes.untracked_files.size(), 10u);  // every file that SetUp wrote

  // A tree that does not exist, or a tree path naming a regular file, contributes no untracked
  // files.
  const SqlFileChanges no_trees = checksum::find_sql_file_changes(
      {}, kAll, root(), root() / "nowhere", root() / "source" / "a.sql");
  EXPECT_TRUE(no_trees.untracked_files.empty());
}

// Two hundred units all fail on the same directory, and their errors must come back in exactly the
// units' order.
TEST_F(FileChangesTest, ResultsKeepUnitOrderOverManyUnits) {
  units_.clear();
  std::vector<ChangeError> expected;
  for (int i = 0; i < 200; ++i) {
    const std::string id = "u" + std::to_string(i);
    units_.push_back(unit_with_files(id, file_entry("source", kStaleDigest)));
    expected.push_back({id, "source", failed_read("source")});
  }
  EXPECT_EQ(scan({.source = true}).errors, expected);
}

// Links are followed, so b.sql is found through the linked directory and link.sql is listed under
// the link's own name. The dangling link is left out, and the link back to the tree does not make
// the walk repeat or loop forever.
TEST_F(ChecksumTest, CollectFilesFollowsLinksAndStopsAtLoops) {
  write("tree/a.sql", "a");
  write("target/b.sql", "b");
  fs::create_directory_symlink(root() / "target", root() / "tree" / "linked");
  fs::create_symlink(root() / "target" / "b.sql", root() / "tree" / "link.sql");
  fs::create_symlink(root() / "nowhere", root() / "tree" / "dangling.sql");
  fs::create_directory_symlink(root() / "tree", root() / "tree" / "loop");

  auto files = checksum::collect_files(root() / "tree");
  // Sorted first, since the test does not rely on collect_files returning any particular order.
  std::ranges::sort(files);
  const std::vector<fs::path> expected{root() / "tree" / "a.sql", root() / "tree" / "link.sql",
                                       root() / "tree" / "linked" / "b.sql"};
  EXPECT_EQ(files, expected);
  EXPECT_TRUE(checksum::collect_files(root() / "none").empty());
}

}  // namespace
}  // namespace vemo
