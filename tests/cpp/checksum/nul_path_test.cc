// A file path holding NUL names no file. The system would read such a path only up to the NUL,
// so each entry point that takes a digest must treat it as a file that cannot be opened, never
// hash the file that the path's beginning names.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "checksum/digests.h"
#include "core/checksum/checksum.h"
#include "support/registry_fixture.h"

namespace vemo {
namespace {

using testing::file_entry;
using testing::kAbcDigest;
using testing::unit_with_files;

// Names source/a.sql up to its NUL; that file exists and its checksum is stored.
const std::string kNulPath("source/a.sql\0/etc/passwd", 24);

class NulPathTest : public testing::RegistryTest {
 protected:
  NulPathTest() {
    write("source/a.sql", "abc");
    store(unit_with_files("a", file_entry(kNulPath, kAbcDigest)));
  }

  // "<code> <message>" of a failure, "ok" otherwise.
  template <typename T>
  static std::string outcome(const Result<T>& result) {
    if (result) return "ok";
    return fmt::format("{} {}", result.error().code(), result.error().message());
  }
};

TEST_F(NulPathTest, EveryDigestOfAPathHoldingNulFailsAtOpen) {
  const std::string open_failed =
      fmt::format("Failed to open '{}': file name contained an unexpected NUL byte",
                  (root() / kNulPath).string());
  const WriteOptions source{.checksum_mode = {.source = true}};
  struct Case {
    const char* entry;
    std::function<std::string()> run;
    std::string expected;
  };
  const Case cases[] = {
      {"compute_file_checksum",
       [&] { return outcome(checksum::compute_file_checksum(root() / kNulPath)); },
       "1023 " + open_failed},
      {"checksum hook of a create",
       [&] {
         return outcome(registry().create(unit_with_files("b", file_entry(kNulPath)), source));
       },
       "1023 " + open_failed},
      {"update_checksum",
       [&] { return outcome(registry().update_checksum("a", {.source = true})); },
       "1023 " + open_failed},
      {"validate_checksum: an open failure other than a missing file",
       [&] {
         auto checked = registry().validate_checksum("a", {.source = true});
         if (!checked) return outcome(checked);
         const auto& entry = checked->entries[0];
         return fmt::format("status {}, stored {}", static_cast<int>(entry.status),
                            entry.stored_checksum.value_or("none"));
       },
       fmt::format("status {}, stored {}", static_cast<int>(ChecksumStatus::kIoError), kAbcDigest)},
      {"find_sql_file_changes: an error, neither a change nor a removal",
       [&] {
         auto changes = registry().find_sql_file_changes({.source = true}, std::nullopt);
         if (!changes) return outcome(changes);
         std::string text = fmt::format("{} changed;", changes->code_unit_changes.size());
         for (const auto& e : changes->errors) {
           text += fmt::format(" {} {} {}", e.id, e.field, e.message);
         }
         return text;
       },
       "0 changed; a source " + open_failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(c.run(), c.expected);
  }
  // The failed writes left the registry as it was.
  EXPECT_FALSE(std::filesystem::exists(file_of("b")));
  EXPECT_EQ(json_of("a")["files"]["source"]["path"], kNulPath);
}

}  // namespace
}  // namespace vemo
