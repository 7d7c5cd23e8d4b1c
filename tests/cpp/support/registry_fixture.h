#pragma once

// A repository root in a fresh temporary directory with the verbs tests use on it: lay out files,
// store and read back unit files, and compare results in load order (the order of the directory
// listing). RegistryTest adds a registry made in that root before the test body runs. The
// document builders of support/documents.h come with it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry/registry.h"
#include "core/storage/files.h"
#include "core/storage/in_memory.h"
#include "core/storage/loader.h"
#include "core/storage/paths.h"
#include "support/documents.h"
#include "support/temp_dir.h"

namespace vemo::testing {

// The root <tmp>/project, made before the test body runs, with no registry in it: for tests of
// what lies below one (the loader, file checksums). Files are written byte for byte.
class RootTest : public ::testing::Test {
 protected:
  RootTest() { std::filesystem::create_directories(root()); }

  std::filesystem::path root() const { return dir_ / "project"; }
  std::filesystem::path registry_dir() const { return root() / "registry"; }
  std::filesystem::path file_of(std::string_view id) const {
    return registry_dir() / (std::string(id) + ".json");
  }

  // Writes `bytes` to root()/relative, making the directories on the way.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const {
    return write_file(root() / relative, bytes);
  }
  // Writes `text` to the file `file_name` of the registry directory, making it when missing.
  std::filesystem::path put(std::string_view file_name, std::string_view text) const {
    return write_file(registry_dir() / file_name, text);
  }

  // Writes the unit's file as the writer does, merged over a stored file.
  void store(const CodeUnit& unit) const {
    auto written = registry::write_unit_file(file_of(*unit.id), unit);
    ASSERT_TRUE(written.has_value()) << written.error().message();
  }
  // Reads the unit's file as every reader does; fails the test when that does not succeed.
  CodeUnit load(std::string_view id) const {
    auto loaded = registry::load_unit_from_path(file_of(id));
    EXPECT_TRUE(loaded.has_value()) << loaded.error().message();
    return loaded.value_or(CodeUnit{});
  }
  std::string text_of(std::string_view id) const {
    std::ifstream in(file_of(id), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  nlohmann::json json_of(std::string_view id) const { return nlohmann::json::parse(text_of(id)); }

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

  // The units' ids in their order, "<none>" for a unit without one.
  static std::vector<std::string> ids(const std::vector<CodeUnit>& units) {
    std::vector<std::string> ids;
    for (const auto& unit : units) ids.push_back(unit.id.value_or("<none>"));
    return ids;
  }
  static std::vector<std::string> ids(const InMemoryIndex& index) { return ids(index.units()); }

 private:
  static std::filesystem::path write_file(const std::filesystem::path& path,
                                          std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  TempDir dir_;
};

// A root with a registry made there by init before the test body runs (a fixture's constructor
// may already write into it).
class RegistryTest : public RootTest {
 protected:
  RegistryTest() { make_registry(); }

  CodeUnitRegistry& registry() { return registry_.value(); }
  const CodeUnitRegistry& registry() const { return registry_.value(); }

  // Creates the unit that `json_text` describes; fails the test when that does not succeed.
  std::string create(std::string_view json_text) {
    auto id = registry().create(unit_from_json(json_text));
    EXPECT_TRUE(id.has_value()) << id.error().message();
    return id ? *id : std::string();
  }

 private:
  // A failure here is fatal: the test body does not run.
  void make_registry() {
    auto made = CodeUnitRegistry::init(root().string());
    ASSERT_TRUE(made.has_value()) << made.error().message();
    registry_.emplace(std::move(*made));
  }

  std::optional<CodeUnitRegistry> registry_;
};

}  // namespace vemo::testing
