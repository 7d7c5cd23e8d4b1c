#include "core/types/checksum_text.h"

#include <regex>

namespace vemo::checksum_text {

bool matches(std::string_view text) {
  // Compiled once, under the once-only guard of a local static; then only read, which
  // std::regex allows from several threads at once.
  static const std::regex pattern(std::string(kChecksumPattern), std::regex::ECMAScript);
  return std::regex_search(text.begin(), text.end(), pattern);
}

}  // namespace vemo::checksum_text
