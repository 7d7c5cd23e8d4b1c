// Many writers append long lines to one day file at once: threads sharing a logger, loggers
// sharing the file, and processes each with their own logger. Every line must arrive whole.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "logger/logger.h"
#include "logger_fixture.h"

namespace vemo::logger {
namespace {

constexpr int kLinesPerWriter = 200;

// Long enough that a line split into several writes would show; lengths vary by line.
std::string message_for(int writer, int seq) {
  return fmt::format("w{}-{}-{}", writer, seq,
                     std::string(100 + (seq % 16) * 400, static_cast<char>('a' + writer % 26)));
}

void write_lines(Logger& logger, int writer) {
  for (int seq = 0; seq < kLinesPerWriter; ++seq) logger.info(message_for(writer, seq));
}

// Each writer's lines all present, each once, whole: a timestamp, then exactly the text that
// was logged.
void expect_whole_lines(const std::vector<std::string>& lines, int writers,
                        const std::function<std::string(int)>& process_of) {
  std::multiset<std::string> expected;
  for (int writer = 0; writer < writers; ++writer) {
    for (int seq = 0; seq < kLinesPerWriter; ++seq) {
      expected.insert(
          fmt::format(" [INF] ps={}: {}", process_of(writer), message_for(writer, seq)));
    }
  }
  static const std::regex timestamp(
      R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} [+-]\d{2}:\d{2})");
  int broken = 0;
  for (const auto& line : lines) {
    auto found = line.size() > 30 ? expected.find(line.substr(30)) : expected.end();
    if (found == expected.end() || !std::regex_match(line.substr(0, 30), timestamp)) {
      ++broken;
      continue;
    }
    expected.erase(found);
  }
  EXPECT_EQ(broken, 0);
  EXPECT_TRUE(expected.empty()) << expected.size() << " lines missing";
}

TEST_F(LoggerTest, ThreadsOnTwoLoggersWriteWholeLines) {
  constexpr int kThreadsPerLogger = 4;
  const auto dir = home_ / "logs";
  auto first = Logger::new_in_dir("A", dir);
  auto second = Logger::new_in_dir("B", dir);
  ASSERT_TRUE(first.has_value() && second.has_value());
  ASSERT_EQ(first->log_path(), second->log_path());

  std::vector<std::thread> threads;
  for (int writer = 0; writer < 2 * kThreadsPerLogger; ++writer) {
    Logger& logger = writer < kThreadsPerLogger ? *first : *second;
    threads.emplace_back([&logger, writer] { write_lines(logger, writer); });
  }
  for (auto& thread : threads) thread.join();

  expect_whole_lines(read_lines(first->log_path()), 2 * kThreadsPerLogger,
                     [](int writer) { return writer < kThreadsPerLogger ? "A" : "B"; });
}

TEST_F(LoggerTest, ProcessesWriteWholeLines) {
  constexpr int kProcesses = 6;
  const auto dir = home_ / "logs";
  std::vector<pid_t> children;
  for (int writer = 0; writer < kProcesses; ++writer) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto logger = Logger::new_in_dir(fmt::format("P{}", writer), dir);
      if (!logger) ::_exit(1);
      write_lines(*logger, writer);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  auto reader = Logger::new_in_dir("reader", dir);
  ASSERT_TRUE(reader.has_value());
  expect_whole_lines(read_lines(reader->log_path()), kProcesses,
                     [](int writer) { return fmt::format("P{}", writer); });
}

}  // namespace
}  // namespace vemo::logger
