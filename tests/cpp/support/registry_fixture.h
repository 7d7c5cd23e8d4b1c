#pragma once

// A registry in a temporary directory, filled with unit files written as raw JSON text, and the
// ids of results compared in load order (the order of the directory listing).

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/registry/registry.h"
#include "core/storage/paths.h"
#include "support/temp_dir.h"

namespace vemo::testing {

class RegistryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = CodeUnitRegistry::init(root().string());
    ASSERT_TRUE(made.has_value()) << made.error().message();
    registry_.emplace(std::move(*made));
  }

  std::filesystem::path root() const { return dir_ / "project"; }
  std::filesystem::path registry_dir() const { return root() / "registry"; }
  const CodeUnitRegistry& registry() const { return *registry_; }

  void put(const std::string& name, const std::string& text) const {
    std::ofstream(registry_dir() / name, std::ios::binary) << text;
  }

  // The stems of the listed unit files that are in `wanted`, in listing order.
  std::vector<std::string> in_load_order(const std::set<std::string>& wanted) const {
    std::vector<std::string> ordered;
    auto files = paths::list_json_files(registry_dir());
    EXPECT_TRUE(files.has_value());
    for (const auto& file : files.value_or(std::vector<std::filesystem::path>{})) {
      const auto stem = file.stem().string();
      if (wanted.contains(stem)) ordered.push_back(stem);
    }
    return ordered;
  }

  static std::vector<std::string> ids(const std::vector<CodeUnit>& units) {
    std::vector<std::string> ids;
    for (const auto& unit : units) ids.push_back(unit.id.value_or("<none>"));
    return ids;
  }

  TempDir dir_;
  std::optional<CodeUnitRegistry> registry_;
};

}  // namespace vemo::testing
