#include "core/filter/like.h"

#include <optional>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

namespace vemo::filter {
namespace {

// The length in bytes of the character at `at`: a lead byte with the continuation bytes it
// announces, or a lone byte where the UTF-8 is ill-formed, so that matching never splits or
// skips bytes whatever the input.
std::size_t char_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size() || (static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
      return 1;
    }
  }
  return length;
}

}  // namespace

// Greedy matching with one resumption point: at a "%" the run starts empty; on a mismatch the
// run of the last "%" seen grows by one character and matching resumes after it. Earlier "%"
// never need revisiting, since the last one can absorb whatever they would have, so each text
// position is resumed at most once per pattern position.
bool like_match(std::string_view text, std::string_view pattern) {
  std::size_t t = 0;
  std::size_t p = 0;
  std::optional<std::size_t> resume_pattern;  // just past the last "%" run seen
  std::size_t resume_text = 0;                // where the text of that run ends
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '%') {
      while (p < pattern.size() && pattern[p] == '%') ++p;
      resume_pattern = p;
      resume_text = t;
      continue;
    }
    const std::size_t text_char = char_length(text, t);
    if (p < pattern.size()) {
      const std::size_t pattern_char = char_length(pattern, p);
      if (pattern[p] == '_' || text.substr(t, text_char) == pattern.substr(p, pattern_char)) {
        t += text_char;
        p += pattern_char;
        continue;
      }
    }
    if (!resume_pattern) return false;
    resume_text += char_length(text, resume_text);
    t = resume_text;
    p = *resume_pattern;
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  return p == pattern.size();
}

std::string to_lower(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  icu::StringByteSink<std::string> sink(&lower);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                            sink, nullptr, status);
  if (U_FAILURE(status)) return std::string(text);
  return lower;
}

}  // namespace vemo::filter
