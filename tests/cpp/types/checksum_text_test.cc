/*
 * Tests that checksum texts are accepted only in the exact form of 32 lowercase hex digits, that
 * every rejection gives the same pattern message, and that matching can run from several threads
 * at once.
 */
#include "core/types/checksum_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vemo {
namespace {

const std::string kDigest = "0123456789abcdef0123456789abcdef";

TEST(ChecksumText, AcceptsExactly32SmallHexDigits) {
  auto checksum = FileEntryChecksum::from_str(kDigest);
  ASSERT_TRUE(checksum.has_value());
  EXPECT_EQ(checksum->str(), kDigest);
  EXPECT_TRUE(StabilizationStatusConvertedChecksum::from_str(kDigest).has_value());
  EXPECT_TRUE(AiVerificationStatusConvertedChecksum::from_str(kDigest).has_value());
}

TEST(ChecksumText, RejectsEverythingElse) {
  // Uppercase letters, wrong lengths, surrounding white space or newlines, an embedded NUL (kept
  // by the length-taking constructor), and the characters just outside the allowed ranges: '/' and
  // ':' next to the digits, '`' and 'g' next to a to f.
  const std::string rejected[] = {
      "0123456789ABCDEF0123456789ABCDEF",
      "0123456789abcdeF0123456789abcdef",
      kDigest.substr(1),
      kDigest + "0",
      "",
      " " + kDigest.substr(1),
      kDigest.substr(1) + " ",
      kDigest + "\n",
      "\n" + kDigest,
      "0123456789abcdeg0123456789abcdef",
      std::string("0123456789abcdef\0"
                  "123456789abcdef",
                  32),
      "0123456789abcdef-123456789abcdef",
      "0123456789abcdef`123456789abcdef",
      "0123456789abcdef/123456789abcdef",
      "0123456789abcdef:123456789abcdef",
  };
  for (const auto& text : rejected) {
    SCOPED_TRACE(text);
    auto checksum = FileEntryChecksum::from_str(text);
    ASSERT_FALSE(checksum.has_value());
    EXPECT_EQ(checksum.error().to_string(), R"(doesn't match pattern "^[a-f0-9]{32}$")");
  }
}

TEST(ChecksumText, ChecksFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t) {
    // Each thread adds only to its own slot of ok, so the counts need no locking; all 400 calls
    // must match.
    threads.emplace_back([&ok, t] {
      for (int i = 0; i < 50; ++i) ok[t] += checksum_text::matches(kDigest) ? 1 : 0;
    });
  }
  for (auto& thread : threads) thread.join();
  for (int count : ok) EXPECT_EQ(count, 50);
}

}  // namespace
}  // namespace vemo
