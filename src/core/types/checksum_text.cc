#include "core/types/checksum_text.h"

#include "core/types/fixed_length_class.h"

namespace vemo::checksum_text {

bool matches(std::string_view text) {
  // Read from kChecksumPattern once; then only read, from any thread.
  static const FixedLengthClass pattern = *FixedLengthClass::parse(kChecksumPattern);
  return pattern.matches(text);
}

}  // namespace vemo::checksum_text
