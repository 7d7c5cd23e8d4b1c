/*
 * Checks the two document-level checksum operations on units whose files are written under a
 * temporary root. apply_checksum_mode replaces the stored checksum of each selected entry with the
 * digest of the file its path names, resolving relative paths against the root, and stops at the
 * first failure. validate_checksums leaves the document unchanged. It compares stored and computed
 * digests and reports one result for each of the three fields, in source, converted, snapshot
 * order, whether or not the field is selected.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "checksum/digests.h"
#include "core/checksum/checksum.h"
#include "support/registry_fixture.h"

namespace vemo {
namespace {

using ChecksumTest = testing::RootTest;
using testing::file_entry;
using testing::kAbcDigest;
using testing::kEmptyDigest;
using testing::kStaleDigest;
using testing::unit_with_files;

// Selects all three entries, whereas ChecksumMode{} selects none.
constexpr ChecksumMode kAll{.source = true, .converted = true, .snapshot = true};

// Folds an absent entry and an entry without checksum into the same none, so results compare
// directly against the digest strings.
std::optional<std::string> checksum_of(const std::optional<FileEntry>& entry) {
  if (!entry || !entry->checksum) return std::nullopt;
  return entry->checksum->str();
}

// The same document is rewritten three times with wider modes, so each step's assertions also show
// what the earlier steps left alone.
TEST_F(ChecksumTest, ApplyRecomputesOnlySelectedEntries) {
  write("src/a.sql", "abc");
  write("out/a.sql", "");
  CodeUnit doc = unit_with_files("a", file_entry("src/a.sql", kStaleDigest),
                                 file_entry("out/a.sql", kStaleDigest),
                                 file_entry(std::nullopt, kStaleDigest));

  // With no field selected, even the stale source checksum survives.
  ASSERT_TRUE(checksum::apply_checksum_mode(doc, ChecksumMode{}, root()).has_value());
  EXPECT_EQ(checksum_of(doc.files->source), kStaleDigest);

  // Source only: source now holds the digest of "abc" while converted keeps its stale value.
  ASSERT_TRUE(checksum::apply_checksum_mode(doc, {.source = true}, root()).has_value());
  EXPECT_EQ(checksum_of(doc.files->source), kAbcDigest);
  EXPECT_EQ(checksum_of(doc.files->converted), kStaleDigest);

  ASSERT_TRUE(checksum::apply_checksum_mode(doc, kAll, root()).has_value());
  // Converted now holds the digest of the empty file written for it.
  EXPECT_EQ(checksum_of(doc.files->converted), kEmptyDigest);
  // An entry without path loses its checksum and keeps no path.
  ASSERT_TRUE(doc.files->snapshot.has_value());
  // The snapshot entry stays present but now equals a path-less entry with no checksum.
  EXPECT_EQ(doc.files->snapshot, file_entry(std::nullopt));
}

// An absent source entry and a unit without a files object both succeed and leave the document
// unchanged. In particular, no files object is created.
TEST_F(ChecksumTest, ApplyLeavesAbsentEntriesAndDocumentsWithoutFiles) {
  CodeUnit doc = unit_with_files("a", std::nullopt);
  ASSERT_TRUE(checksum::apply_checksum_mode(doc, kAll, root()).has_value());
  EXPECT_EQ(doc, unit_with_files("a", std::nullopt));

  CodeUnit bare;
  ASSERT_TRUE(checksum::apply_checksum_mode(bare, kAll, root()).has_value());
  EXPECT_FALSE(bare.files.has_value());
}

// Entries are handled in source, converted, snapshot order. Source is updated before the missing
// converted file fails, and snapshot is never reached, so it keeps its stale checksum even though
// its file exists.
TEST_F(ChecksumTest, ApplyStopsAtFirstFailureKeepingEarlierEntries) {
  write("src/a.sql", "abc");
  write("snap/a.sql", "abc");
  CodeUnit doc = unit_with_files("a", file_entry("src/a.sql"), file_entry("gone.sql", kStaleDigest),
                                 file_entry("snap/a.sql", kStaleDigest));
  auto applied = checksum::apply_checksum_mode(doc, kAll, root());
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error().kind(), ErrorKind::FileIoError);
  // The message holds the root-joined path followed by the system's error text and number.
  EXPECT_EQ(applied.error().message(), "Failed to open '" + (root() / "gone.sql").string() +
                                           "': No such file or directory (os error 2)");
  EXPECT_EQ(checksum_of(doc.files->source), kAbcDigest);
  EXPECT_EQ(checksum_of(doc.files->snapshot), kStaleDigest);
}

// The file lies outside root, so the expected digest only results if the absolute stored path is
// not placed under root.
TEST_F(ChecksumTest, AbsoluteStoredPathIsHashedWhereItPoints) {
  testing::TempDir elsewhere;
  std::ofstream(elsewhere / "x.sql") << "abc";
  CodeUnit doc = unit_with_files("a", file_entry((elsewhere / "x.sql").string()));
  ASSERT_TRUE(checksum::apply_checksum_mode(doc, {.source = true}, root()).has_value());
  EXPECT_EQ(checksum_of(doc.files->source), kAbcDigest);
}

// One validation row: the source entry to check and the result expected for files.source.
struct FieldCase {
  const char* name;
  std::optional<FileEntry> source;
  ChecksumFieldResult expected;
};

// Only the source field is selected, yet every validation still has three entries, and only the
// first is compared. A missing file gives kMissingFile, but a path naming a directory gives
// kIoError. A computed checksum appears only where the file was read.
TEST_F(ChecksumTest, ValidateGivesEachFieldItsStatus) {
  write("abc.sql", "abc");
  std::filesystem::create_directory(root() / "dir");
  const FieldCase cases[] = {
      {"absent", std::nullopt, {"files.source", ChecksumStatus::kMissingPath, {}, {}}},
      {"no path", file_entry(std::nullopt, kStaleDigest),
       {"files.source", ChecksumStatus::kMissingPath, kStaleDigest, {}}},
      {"missing file", file_entry("gone.sql", kStaleDigest),
       {"files.source", ChecksumStatus::kMissingFile, kStaleDigest, {}}},
      {"directory", file_entry("dir", kStaleDigest),
       {"files.source", ChecksumStatus::kIoError, kStaleDigest, {}}},
      {"no checksum", file_entry("abc.sql"),
       {"files.source", ChecksumStatus::kMissingChecksum, {}, kAbcDigest}},
      {"equal", file_entry("abc.sql", kAbcDigest),
       {"files.source", ChecksumStatus::kMatch, kAbcDigest, kAbcDigest}},
      {"different", file_entry("abc.sql", kStaleDigest),
       {"files.source", ChecksumStatus::kMismatch, kStaleDigest, kAbcDigest}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto validation =
        checksum::validate_checksums(unit_with_files("a", c.source), {.source = true}, root());
    ASSERT_EQ(validation.entries.size(), 3u);
    EXPECT_EQ(validation.entries[0], c.expected);
  }
}

TEST_F(ChecksumTest, ValidateAlwaysListsThreeFieldsInOrder) {
  write("abc.sql", "abc");
  const CodeUnit doc =
      unit_with_files("a", file_entry("abc.sql", kAbcDigest), file_entry("abc.sql", kAbcDigest),
                      file_entry("abc.sql", kAbcDigest));
  const ChecksumFieldResult skipped_source{"files.source", ChecksumStatus::kSkipped, {}, {}};
  const ChecksumFieldResult skipped_converted{"files.converted", ChecksumStatus::kSkipped, {}, {}};
  const ChecksumFieldResult skipped_snapshot{"files.snapshot", ChecksumStatus::kSkipped, {}, {}};

  // Nothing selected: skipped, with no checksum reported even where the document has one.
  auto none = checksum::validate_checksums(doc, ChecksumMode{}, root());
  // A skipped field reports neither a stored nor a computed checksum.
  EXPECT_EQ(none.entries, (std::vector{skipped_source, skipped_converted, skipped_snapshot}));

  auto converted = checksum::validate_checksums(doc, {.converted = true}, root());
  const ChecksumFieldResult matched{"files.converted", ChecksumStatus::kMatch, kAbcDigest,
                                    kAbcDigest};
  EXPECT_EQ(converted.entries, (std::vector{skipped_source, matched, skipped_snapshot}));

  // A document without `files` has no entries.
  auto bare = checksum::validate_checksums(CodeUnit{}, {.source = true}, root());
  const ChecksumFieldResult no_path{"files.source", ChecksumStatus::kMissingPath, {}, {}};
  // Without files, a selected source field reports kMissingPath, the same as an absent entry,
  // while unselected fields still report kSkipped.
  EXPECT_EQ(bare.entries, (std::vector{no_path, skipped_converted, skipped_snapshot}));
}

}  // namespace
}  // namespace vemo
