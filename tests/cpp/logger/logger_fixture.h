#pragma once

// A fixture that gives each test its own HOME in a temporary directory, with USERPROFILE,
// VEMO_LOG_LEVEL and TZ unset, and puts the whole environment back afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vemo::logger {

class LoggerTest : public ::testing::Test {
 protected:
  LoggerTest() {
    for (const char* name : {"HOME", "USERPROFILE", "VEMO_LOG_LEVEL", "TZ"}) {
      const char* value = ::getenv(name);
      saved_env_[name] = value ? std::optional<std::string>(value) : std::nullopt;
      ::unsetenv(name);
    }
    set_env("HOME", home_.path().string());
  }
  ~LoggerTest() override {
    for (const auto& [name, value] : saved_env_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    ::tzset();
  }

  static void set_env(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  static void unset_env(const std::string& name) { ::unsetenv(name.c_str()); }

  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The file's lines without their line feeds; a last line without one is kept as it is.
  static std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::filesystem::path default_dir() const { return home_ / ".quillmore/vemo/logs"; }

  testing::TempDir home_;

 private:
  std::map<std::string, std::optional<std::string>> saved_env_;
};

}  // namespace vemo::logger
