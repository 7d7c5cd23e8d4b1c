// A registry directory that cannot be examined is an error for every operation that reads the
// whole registry; only one that does not exist reads as empty.

#include <cstring>
#include <functional>

#include "core/checksum/checksum.h"
#include "core/storage/files.h"
#include "core/validation/validation.h"
#include "support/registry_fixture.h"

namespace vemo::testing {
namespace {

namespace fs = std::filesystem;

struct Call {
  const char* name;
  std::function<Result<std::size_t>(const CodeUnitRegistry&)> run;  // how many results
};

// The number of results a call gave (`size` counts them), or its error.
template <typename T, typename Size>
Result<std::size_t> size_of(Result<T> result, Size size) {
  if (!result) return std::unexpected(std::move(result.error()));
  return size(*result);
}

Result<std::size_t> size_of(Result<void> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return 0;
}

const auto kAll = *ChecksumMode::parse("all");
auto length = [](const auto& list) -> std::size_t { return list.size(); };

const Call kCalls[] = {
    {"find_all", [](const auto& r) { return size_of(r.find_all(), length); }},
    {"find_by_object",
     [](const auto& r) { return size_of(r.find_by_object(nlohmann::json::object()), length); }},
    {"validate",
     [](const auto& r) {
       return size_of(r.validate(kAll), [](const auto& v) { return v.files_checked; });
     }},
    {"find_sql_file_changes",
     [](const auto& r) {
       return size_of(r.find_sql_file_changes(kAll, std::nullopt), [](const auto& v) {
         return v.code_unit_changes.size() + v.untracked_files.size();
       });
     }},
    {"sync_registry_dir",
     [](const auto& r) { return size_of(registry::sync_registry_dir(r.root())); }},
};

class UnexaminableRegistryTest : public RegistryTest {};

TEST_F(UnexaminableRegistryTest, SymbolicLinkLoopIsAnIoError) {
  put("a.json", R"({"id": "a"})");
  fs::remove_all(registry_dir());
  // The status query of the registry directory then fails with ELOOP.
  fs::create_symlink("registry", registry_dir());
  for (const auto& call : kCalls) {
    SCOPED_TRACE(call.name);
    auto result = call.run(registry());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ErrorKind::IoError);
    EXPECT_NE(result.error().message().find(std::strerror(ELOOP)), std::string::npos)
        << result.error().message();
  }
}

TEST_F(UnexaminableRegistryTest, MissingDirectoryReadsAsEmpty) {
  fs::remove_all(registry_dir());
  for (const auto& call : kCalls) {
    SCOPED_TRACE(call.name);
    auto result = call.run(registry());
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(*result, 0u);
  }
}

}  // namespace
}  // namespace vemo::testing
