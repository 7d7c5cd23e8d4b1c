/*
 * Checks compute_file_checksum against fixed XXH3-128 digests and against the library's one-shot
 * hash of a file spanning several 65536-byte chunks. It also checks the failure messages, each of
 * which names the failed operation, the path and the reason.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "checksum/digests.h"
#include "core/checksum/checksum.h"
#include "support/registry_fixture.h"

namespace vemo {
namespace {

using ChecksumTest = testing::RootTest;
using testing::kAbcDigest;
using testing::kEmptyDigest;

// The one-shot hash in canonical form, to cross-check the chunked reader.
std::string one_shot_digest(const std::string& bytes) {
  // high64 comes before low64, each as sixteen zero-padded lowercase hex digits. That gives 32
  // characters plus the terminating NUL that text[33] holds.
  const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                static_cast<unsigned long long>(hash.low64));
  return text;
}

TEST_F(ChecksumTest, DigestIsCanonicalLowerCaseHex) {
  EXPECT_EQ(checksum::compute_file_checksum(write("empty", "")), kEmptyDigest);
  // Leading zeros are kept.
  EXPECT_EQ(checksum::compute_file_checksum(write("abc", "abc")), kAbcDigest);
}

TEST_F(ChecksumTest, DigestOfFileSpanningSeveralChunks) {
  std::string bytes;
  // Appends decimal multiples of 7919 until the size passes 3 * 65536 + 17. The content is
  // therefore not uniform, and its length falls between three and four chunks, so it is not a
  // multiple of 65536.
  for (int i = 0; bytes.size() < 3 * 65536 + 17; ++i) bytes += std::to_string(i * 7919);
  EXPECT_EQ(checksum::compute_file_checksum(write("big.sql", bytes)), one_shot_digest(bytes));
}

// A missing path fails at open. A directory, a FIFO with no writer and a link to /dev/zero must
// each fail at read, with the kind of file named in the message.
TEST_F(ChecksumTest, DigestFailuresNameTheOperationAndPath) {
  const auto missing = root() / "missing.sql";
  auto digest = checksum::compute_file_checksum(missing);
  ASSERT_FALSE(digest.has_value());
  EXPECT_EQ(digest.error().kind(), ErrorKind::FileIoError);
  EXPECT_EQ(digest.error().message(), "Failed to open '" + missing.string() +
                                          "': No such file or directory (os error 2)");

  // Whatever is not a regular file fails at once, never waited on or read without end.
  const auto pipe = root() / "pipe.sql";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  const auto zero = root() / "zero.sql";
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::pair<std::filesystem::path, std::string> refused[] = {
      {root(), "Is a directory (os error 21)"},
      {pipe, "Not a regular file (FIFO)"},
      {zero, "Not a regular file (character device)"},
  };
  for (const auto& [path, reason] : refused) {
    SCOPED_TRACE(path);
    auto failed = checksum::compute_file_checksum(path);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind(), ErrorKind::FileIoError);
    EXPECT_EQ(failed.error().message(), "Failed to read '" + path.string() + "': " + reason);
  }
}

}  // namespace
}  // namespace vemo
