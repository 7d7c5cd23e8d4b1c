/*
 * Tests the on-disk life of a registry root through CodeUnitRegistry's init, exists and open, plus
 * the helpers unit_file_path and generate_id. init creates missing parents, a registry directory
 * with .locks and a .gitignore. It refuses any root that already has an entry named registry and
 * changes nothing there. exists accepts any entry at that name, a plain file included, but not a
 * dangling symlink. Failures are checked for their kinds, codes and messages that name the root as
 * given.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "core/registry/registry.h"
#include "core/storage/paths.h"
#include "support/temp_dir.h"

namespace vemo {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RegistryRootTest : public ::testing::Test {
 protected:
  // Every root lives under the temporary directory held by dir_.
  std::string root(const std::string& name = "project") const { return (dir_ / name).string(); }
  testing::TempDir dir_;
};

TEST_F(RegistryRootTest, InitCreatesTheLayoutUnderAMissingRoot) {
  const auto path = root("a/b");
  ASSERT_FALSE(CodeUnitRegistry::exists(path));
  auto registry = CodeUnitRegistry::init(path);
  ASSERT_TRUE(registry.has_value()) << registry.error().message();
  EXPECT_EQ(registry->root(), fs::path(path));
  EXPECT_FALSE(registry->in_before_persist());
  EXPECT_TRUE(fs::is_directory(fs::path(path) / "registry/.locks"));
  // The .gitignore holds exactly ".locks/" and a newline.
  EXPECT_EQ(read_file(fs::path(path) / "registry/.gitignore"), ".locks/\n");
  EXPECT_TRUE(CodeUnitRegistry::exists(path));
  EXPECT_TRUE(CodeUnitRegistry::open(path).has_value());
}

TEST_F(RegistryRootTest, SecondInitFailsNamingTheRootAndChangesNothing) {
  const auto path = root();
  ASSERT_TRUE(CodeUnitRegistry::init(path).has_value());
  // With .gitignore removed first, a second init that restored it would show; the check below
  // requires it stays absent.
  fs::remove(fs::path(path) / "registry/.gitignore");
  auto again = CodeUnitRegistry::init(path);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind(), ErrorKind::RegistryAlreadyExists);
  EXPECT_EQ(again.error().message(), "Registry already exists at path: " + path);
  EXPECT_FALSE(fs::exists(fs::path(path) / "registry/.gitignore"));
}

TEST_F(RegistryRootTest, PlainFileNamedRegistryCountsAsARegistry) {
  const auto path = root();
  fs::create_directories(path);
  std::ofstream(fs::path(path) / "registry") << "x";
  EXPECT_TRUE(CodeUnitRegistry::exists(path));
  EXPECT_TRUE(CodeUnitRegistry::open(path).has_value());
  auto init = CodeUnitRegistry::init(path);
  ASSERT_FALSE(init.has_value());
  EXPECT_EQ(init.error().kind(), ErrorKind::RegistryAlreadyExists);
}

TEST_F(RegistryRootTest, DanglingSymlinkIsNoRegistry) {
  const auto path = root();
  fs::create_directories(path);
  // The link points at a path that does not exist, so exists must report no registry.
  fs::create_symlink(dir_ / "nowhere", fs::path(path) / "registry");
  EXPECT_FALSE(CodeUnitRegistry::exists(path));
}

TEST_F(RegistryRootTest, OpenWithoutRegistryNamesTheRoot) {
  auto opened = CodeUnitRegistry::open(root());
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().code(), 1001);
  EXPECT_EQ(opened.error().message(), "Registry not found at path: " + root());
}

TEST_F(RegistryRootTest, InitReportsAnIoErrorWhenTheRootCannotBeMade) {
  // A regular file sits where a directory must be made, so creating "file/sub" fails as IoError.
  // Its message ends with the OS error number.
  std::ofstream(dir_ / "file") << "x";
  auto init = CodeUnitRegistry::init(root("file/sub"));
  ASSERT_FALSE(init.has_value());
  EXPECT_EQ(init.error().kind(), ErrorKind::IoError);
  EXPECT_TRUE(init.error().message().ends_with("(os error 20)")) << init.error().message();
}

TEST_F(RegistryRootTest, RootHoldingNulNamesNothingAndCreatesNothing) {
  // The length 6 keeps the NUL inside the string. init must fail without creating the "here"
  // prefix, and after "here" is made, the NUL path still names no registry, so it is not cut at
  // the NUL.
  const std::string path = root("here") + std::string("\0there", 6);
  auto init = CodeUnitRegistry::init(path);
  ASSERT_FALSE(init.has_value());
  EXPECT_EQ(init.error().kind(), ErrorKind::IoError);
  EXPECT_FALSE(fs::exists(dir_ / "here"));
  ASSERT_TRUE(CodeUnitRegistry::init(root("here")).has_value());
  EXPECT_FALSE(CodeUnitRegistry::exists(path));
  EXPECT_EQ(CodeUnitRegistry::open(path).error().kind(), ErrorKind::RegistryNotFound);
}

TEST(UnitFilePath, KeepsEveryCharacterOfAnAcceptedId) {
  // Accepted ids, including "..", a leading space and non-ASCII text, map verbatim to
  // root/registry/<id>.json.
  for (const std::string id : {"a.b", "..", " x", "u-1", "ü"}) {
    SCOPED_TRACE(id);
    auto path = registry::unit_file_path("root", id);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, fs::path("root") / "registry" / (id + ".json"));
  }
}

// Ids that would leave the registry directory, or name a file that no reader loads.
TEST(UnitFilePath, RefusesIdsThatNameNoUnitFile) {
  // Refused are the empty id, ids with separators or a NUL, an absolute path, and several raw byte
  // sequences. Each refusal records the id under "path" in its details.
  for (const std::string& id :
       {std::string(""), std::string("../config"), std::string("/etc/x"), std::string("a\\b"),
        std::string("a\0b", 3), std::string("\xFF"), std::string("a\xC3"),
        std::string("\xED\xA0\x80")}) {
    SCOPED_TRACE(id);
    auto path = registry::unit_file_path("root", id);
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error().code(), 1010);
    EXPECT_EQ(path.error().details(), (nlohmann::json{{"path", id}}));
  }
}

TEST(GenerateId, GivesDistinctVersionFourUuids) {
  // The pattern demands lowercase hex, version digit 4, and a variant nibble of 8, 9, a or b.
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  const auto first = registry::generate_id();
  const auto second = registry::generate_id();
  EXPECT_NE(first, second);
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_TRUE(std::regex_match(second, form)) << second;
}

}  // namespace
}  // namespace vemo
