#include "core/types/checksum_text.h"

#include <algorithm>

namespace vemo::checksum_text {

// kChecksumPattern tested directly: exactly 32 bytes, each a digit or a letter from a to f.
bool matches(std::string_view text) {
  constexpr std::size_t kDigits = 32;
  return text.size() == kDigits && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace vemo::checksum_text
