// UpdatedAtHook: which sections of a document changed, and their stamps.

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/hooks/write_hooks.h"
#include "core/storage/loader.h"
#include "core/types/json_equal.h"
#include "core/types/json_path.h"
#include "core/types/timestamp.h"

namespace vemo {
namespace {

using nlohmann::json;
using Keys = std::initializer_list<std::string_view>;

// The member name that is both written as the stamp and left out when objects are compared, so two
// sections that differ only in their stamps count as unchanged.
constexpr std::string_view kStamp = "updatedAt";

// The root and the unit-level status sections that carry a stamp, in the order they are tested.
const std::array<Keys, 9> kSections{{
    {},
    {"cloudStatus", "dataMigration"},
    {"cloudStatus", "dataValidation"},
    {"cloudStatus", "deployment"},
    {"cloudStatus", "testing"},
    {"codeStatus", "conversion"},
    {"codeStatus", "registration"},
    {"codeStatus", "resync"},
    {"codeStatus", "stabilization"},
}};

// Whether the two objects differ in a member other than their own stamp.
bool differs_apart_from_stamp(const json& section, const json& stored) {
  // An object holds each key at most once, so count is 0 or 1: {"a":1,"updatedAt":"x"} and {"a":1}
  // both give 1.
  auto members_without_stamp = [](const json& object) {
    return object.size() - object.count(kStamp);
  };
  // With equal counts, finding every non-stamp key of `section` in `stored` proves the key sets
  // are the same, so keys present only in `stored` need no second scan.
  if (members_without_stamp(section) != members_without_stamp(stored)) return true;
  for (auto it = section.begin(); it != section.end(); ++it) {
    if (it.key() == kStamp) continue;
    auto other = stored.find(it.key());
    if (other == stored.end() || !json_equal(it.value(), *other)) return true;
  }
  return false;
}

// A write with no stored document, or a section the stored document lacks, counts as changed; a
// stored value that is not an object is compared whole.
bool section_changed(const json& section, const json* stored_document, Keys keys) {
  if (!stored_document) return true;
  const json* stored = json_path::find(*stored_document, keys);
  if (!stored) return true;
  if (stored->is_object()) return differs_apart_from_stamp(section, *stored);
  return !json_equal(*stored, section);
}

// Stamps the changed sections of `after`; whether any was stamped.
bool stamp_changed_sections(json& after, const json* before, const std::string& stamp) {
  bool stamped = false;
  // The root entry comes first, so it is compared before this loop stamps any section of `after`,
  // and stamps added here cannot make the root look changed.
  for (auto keys : kSections) {
    json* section = json_path::find(after, keys);
    // Absent, non-object and empty sections get no stamp, so stamping never creates a section.
    if (!section || !section->is_object() || section->empty()) continue;
    if (!section_changed(*section, before, keys)) continue;
    (*section)[std::string(kStamp)] = stamp;
    stamped = true;
  }
  return stamped;
}

}  // namespace

Result<std::vector<PendingWrite>> UpdatedAtHook::before_persist(
    WriteOp, std::vector<PendingWrite> writes, const std::filesystem::path&, const WriteOptions&,
    std::optional<InMemoryIndex>&) const {
  // Computed once per call, so every document and section stamped by one call carries the same
  // whole-second instant.
  const auto stamp = format_timestamp(Timestamp::now(/*whole_seconds=*/true));
  auto done = hooks::for_each_document(writes, [&](PendingWrite& write) -> Result<void> {
    auto after = write.after->to_json_value();
    std::optional<json> before;
    if (write.before) before = write.before->to_json_value();
    // When nothing was stamped, `write.after` is left as it came, with no round trip through JSON.
    if (!stamp_changed_sections(after, before ? &*before : nullptr, stamp)) return {};
    // The stamped JSON is decoded back into a CodeUnit; a decode failure becomes this write's
    // error, and the hook returns no writes.
    auto stamped = registry::decode_unit(std::move(after));
    if (!stamped) return std::unexpected(std::move(stamped.error()));
    write.after = std::move(*stamped);
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return writes;
}

}  // namespace vemo
