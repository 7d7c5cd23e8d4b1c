#pragma once

// A fresh registry in a temporary directory, with the verbs the write tests need: build a
// document from JSON text, read or plant a unit file, and unwrap results.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "core/registry/registry.h"
#include "support/temp_dir.h"

namespace vemo::testing {

class WriteTest : public ::testing::Test {
 protected:
  WriteTest() : registry_(*CodeUnitRegistry::init(dir_.path().string())) {}

  static CodeUnit unit(const std::string& json_text) {
    auto read = CodeUnit::from_json_value(nlohmann::json::parse(json_text));
    EXPECT_TRUE(read.has_value()) << read.error().to_string();
    return read ? std::move(*read) : CodeUnit{};
  }

  std::filesystem::path file_of(const std::string& id) const {
    return dir_ / "registry" / (id + ".json");
  }

  std::string text_of(const std::string& id) const {
    std::ifstream in(file_of(id), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  nlohmann::json json_of(const std::string& id) const { return nlohmann::json::parse(text_of(id)); }

  void plant(const std::string& id, const std::string& text) const {
    std::ofstream(file_of(id), std::ios::binary) << text;
  }

  // Creates the unit and fails the test when that does not succeed.
  std::string create(const std::string& json_text) {
    auto id = registry_.create(unit(json_text));
    EXPECT_TRUE(id.has_value()) << id.error().message();
    return id ? *id : std::string();
  }

  TempDir dir_;
  CodeUnitRegistry registry_;
};

}  // namespace vemo::testing
