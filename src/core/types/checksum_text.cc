#include "core/types/checksum_text.h"

#include <algorithm>

namespace vemo::checksum_text {

bool matches(std::string_view text) {
  // kChecksumPattern, anchored at both ends: the whole text is 32 digits or small letters a-f.
  constexpr std::size_t kDigits = 32;
  return text.size() == kDigits && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace vemo::checksum_text
