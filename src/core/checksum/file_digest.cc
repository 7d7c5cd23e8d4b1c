// The XXH3-128 digest of one file, read through one fixed buffer.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "core/checksum/checksum.h"
#include "core/registry/paths.h"

namespace vemo::checksum {
namespace {

constexpr std::size_t kChunkSize = 64 * 1024;

// Closes the descriptor on every path; a read-only file has nothing to lose at close.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(int fd) noexcept : fd_(fd) {}
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }

 private:
  int fd_;
};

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
  ReadOnlyFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    OsError failure = OsError::last();
    return std::unexpected(Error::file_io("open", paths::display_path(path), std::move(failure), where));
  }
  XXH3_state_t state;
  XXH3_128bits_reset(&state);
  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kChunkSize);
  for (;;) {
    // An interrupted read is reported like any other failed read.
    const ssize_t count = ::read(file.get(), buffer.get(), kChunkSize);
    if (count < 0) {
      OsError failure = OsError::last();
      return std::unexpected(Error::file_io("read", paths::display_path(path), std::move(failure), where));
    }
    if (count == 0) break;
    XXH3_128bits_update(&state, buffer.get(), static_cast<std::size_t>(count));
  }
  return digest_text(XXH3_128bits_digest(&state));
}

}  // namespace vemo::checksum
