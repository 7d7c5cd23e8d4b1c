// Appends that a full file system cuts short. The process's file-size limit stands in for the
// full disk: a write that crosses it takes only the bytes below it, and the next write fails.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "logger/append_file.h"
#include "support/temp_dir.h"

namespace vemo::logger {
namespace {

// While it lives, files may grow only up to a size it sets, and a write beyond it fails with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    saved_handler_ = ::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, saved_handler_);
  }

  // Files may grow to `bytes`; none lifts the limit again.
  void set(std::optional<std::uintmax_t> bytes) const {
    rlimit limit = saved_;
    if (bytes) limit.rlim_cur = static_cast<rlim_t>(*bytes);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }

 private:
  rlimit saved_{};
  sighandler_t saved_handler_;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Append {
  std::string record;
  std::optional<std::uintmax_t> room;  // bytes the file may still grow by; none: no limit
  bool written;
};

struct TornCase {
  const char* name;
  std::vector<Append> appends;
  std::string content;
};

TEST(AppendFileTest, RecordCutShortNeverRunsIntoTheNext) {
  const TornCase cases[] = {
      {"the next record starts a line of its own",
       {{"first\n", 3, false}, {"second\n", {}, true}},
       "fir\nsecond\n"},
      {"a write that takes nothing leaves no empty line",
       {{"first\n", 0, false}, {"second\n", {}, true}},
       "second\n"},
      {"the line feed waits until it can be written",
       {{"first\n", 3, false}, {"second\n", 0, false}, {"third\n", {}, true}},
       "fir\nthird\n"},
      {"a record ended by its line feed is not ended twice",
       {{"first\n", 3, false}, {"second\n", 1, false}, {"third\n", {}, true}},
       "fir\nthird\n"},
      {"a record cut short again is ended again",
       {{"first\n", 3, false}, {"second\n", 3, false}, {"third\n", {}, true}},
       "fir\nse\nthird\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const auto path = dir / "vemo.log";
    auto file = AppendFile::open(path);
    ASSERT_TRUE(file.has_value());
    FileSizeLimit limit;
    for (const auto& append : c.appends) {
      std::optional<std::uintmax_t> size;
      if (append.room) size = std::filesystem::file_size(path) + *append.room;
      limit.set(size);
      EXPECT_EQ(file->append(append.record), append.written) << append.record;
    }
    limit.set(std::nullopt);
    EXPECT_EQ(read_file(path), c.content);
  }
}

}  // namespace
}  // namespace vemo::logger
