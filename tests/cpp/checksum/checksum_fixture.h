#pragma once

// A repository root in a temporary directory with verbs to lay out files and to describe
// documents that reference them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/types/records.h"
#include "support/temp_dir.h"

namespace vemo::testing {

// XXH3-128 digests of fixed contents.
inline const std::string kEmptyDigest = "99aa06d3014798d86001c324468d497f";
inline const std::string kAbcDigest = "06b05ab6733a618578af5f94892f3950";
// A well-formed checksum that no content of these tests hashes to.
inline const std::string kStaleDigest = "00000000000000000000000000000000";

class ChecksumTest : public ::testing::Test {
 protected:
  const std::filesystem::path& root() const { return dir_.path(); }

  // Writes `content` to root/relative, creating the directories on the way.
  std::filesystem::path write(const std::string& relative, const std::string& content) {
    const auto path = root() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static FileEntry entry(std::optional<std::string> path,
                         std::optional<std::string> checksum = std::nullopt) {
    FileEntry result;
    result.path = std::move(path);
    if (checksum) result.checksum = *FileEntryChecksum::from_str(*checksum);
    return result;
  }

  static CodeUnit unit(std::optional<std::string> id, std::optional<FileEntry> source,
                       std::optional<FileEntry> converted = std::nullopt,
                       std::optional<FileEntry> snapshot = std::nullopt) {
    CodeUnit result;
    result.id = std::move(id);
    result.files = Files{};
    result.files->source = std::move(source);
    result.files->converted = std::move(converted);
    result.files->snapshot = std::move(snapshot);
    return result;
  }

 private:
  TempDir dir_;
};

}  // namespace vemo::testing
