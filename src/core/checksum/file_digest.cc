// The XXH3-128 digest of one file, read through one fixed buffer.

#include <cstddef>
#include <memory>
#include <utility>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "core/checksum/checksum.h"
#include "core/storage/paths.h"
#include "core/storage/regular_file.h"

namespace vemo::checksum {
namespace {

constexpr std::size_t kChunkSize = 64 * 1024;

// The canonical form: the 128-bit value high half first, two digits per byte.
std::string digest_text(XXH128_hash_t hash) {
  static constexpr char kHex[] = "0123456789abcdef";
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, hash);
  std::string text;
  text.reserve(2 * sizeof(canonical.digest));
  for (unsigned char byte : canonical.digest) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0xf]);
  }
  return text;
}

}  // namespace

Result<std::string> compute_file_checksum(const std::filesystem::path& path,
                                          Error::Where where) {
  auto failed = [&](registry::ReadFailure failure) {
    return std::unexpected(
        Error::file_io(failure.op, paths::display_path(path), std::move(failure.error), where));
  };
  auto file = registry::RegularFile::open(path);
  if (!file) return failed(std::move(file.error()));
  XXH3_state_t state;
  XXH3_128bits_reset(&state);
  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kChunkSize);
  for (;;) {
    // An interrupted read is reported like any other failed read.
    const ssize_t count = file->read_some(buffer.get(), kChunkSize);
    if (count < 0) return failed({"read", OsError::last()});
    if (count == 0) break;
    XXH3_128bits_update(&state, buffer.get(), static_cast<std::size_t>(count));
  }
  return digest_text(XXH3_128bits_digest(&state));
}

}  // namespace vemo::checksum
