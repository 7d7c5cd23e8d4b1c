#include "core/types/checksum_text.h"

namespace vemo::checksum_text {

// kChecksumPattern tested directly: exactly 32 bytes, each a digit or a letter from a to f.
bool matches(std::string_view text) {
  if (text.size() != 32) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace vemo::checksum_text
