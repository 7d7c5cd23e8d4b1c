#include "core/filter/like.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

#include "core/types/json_text.h"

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

// Greedy matching with one resumption point: at a "%" the run starts empty; on a mismatch the
// run of the last "%" seen grows by one character and matching resumes after it. Earlier "%"
// never need revisiting, since the last one can absorb whatever they would have, so each text
// position is resumed at most once per pattern position.
bool match_by_character(std::string_view text, std::string_view pattern, std::size_t& steps) {
  std::size_t t = 0;
  std::size_t p = 0;
  std::optional<std::size_t> resume_pattern;  // just past the last "%" run seen
  std::size_t resume_text = 0;                // where the text of that run ends
  while (t < text.size()) {
    ++steps;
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

// Finds literal runs of a pattern in a text, Knuth-Morris-Pratt style: the text is read forwards
// only, each byte at most twice, whatever the run and the text hold. Keeps its table between
// runs.
class RunSearch {
 public:
  // The first position in [from, end) of text at which `run` (not empty) lies whole before
  // `end`, or npos.
  std::size_t find(std::string_view text, std::size_t from, std::size_t end, std::string_view run,
                   std::size_t& steps) {
    build_borders(run, steps);
    std::size_t matched = 0;  // bytes of the run matched so far, ending at the byte before i
    for (std::size_t i = from; i < end; ++i) {
      if (matched == 0) {
        // Nothing is matched: skip to the next byte that can begin the run.
        const void* next = std::memchr(text.data() + i, run[0], end - i);
        const std::size_t at =
            next ? static_cast<std::size_t>(static_cast<const char*>(next) - text.data()) : end;
        steps += at - i;
        if (end - at < run.size()) return std::string_view::npos;
        i = at;
      }
      while (matched > 0 && text[i] != run[matched]) {
        matched = borders_[matched - 1];
        ++steps;
      }
      if (text[i] == run[matched]) ++matched;
      ++steps;
      if (matched == run.size()) return i + 1 - run.size();
    }
    return std::string_view::npos;
  }

 private:
  // borders_[i]: the length of the longest proper prefix of run[0, i] that also ends it.
  void build_borders(std::string_view run, std::size_t& steps) {
    borders_.assign(run.size(), 0);
    std::size_t length = 0;
    for (std::size_t i = 1; i < run.size(); ++i) {
      while (length > 0 && run[i] != run[length]) {
        length = borders_[length - 1];
        ++steps;
      }
      if (run[i] == run[length]) ++length;
      borders_[i] = length;
      ++steps;
    }
  }

  std::vector<std::size_t> borders_;
};

// The match of a pattern without "_" over valid UTF-8, where every character but "%" stands for
// itself: the run before the first "%" must begin the text, the run after the last one must end
// it, and the runs between must occur in order in the rest. Taking each at its leftmost place
// leaves the most text to the runs after it, so the first failure to find one is final. Byte
// comparison is character comparison here: in valid UTF-8 a run whose first byte matches
// begins on a character, and each character has one encoding.
bool match_runs(std::string_view text, std::string_view pattern, std::size_t& steps) {
  const std::size_t first = pattern.find('%');
  if (first == std::string_view::npos) {
    steps += std::min(text.size(), pattern.size());
    return text == pattern;
  }
  const std::size_t last = pattern.rfind('%');
  const std::string_view head = pattern.substr(0, first);
  const std::string_view tail = pattern.substr(last + 1);
  if (head.size() + tail.size() > text.size()) return false;
  steps += head.size() + tail.size();
  if (!text.starts_with(head) || !text.ends_with(tail)) return false;

  std::size_t at = head.size();
  const std::size_t end = text.size() - tail.size();
  std::string_view middle = pattern.substr(first, last - first);  // "%" ... up to the last "%"
  RunSearch search;
  while (!middle.empty()) {
    middle.remove_prefix(1);  // a "%"
    const std::string_view run = middle.substr(0, middle.find('%'));
    middle.remove_prefix(run.size());
    if (run.empty()) continue;  // "%%" acts as one "%"
    const std::size_t found = search.find(text, at, end, run, steps);
    if (found == std::string_view::npos) return false;
    at = found + run.size();
  }
  return true;
}

}  // namespace

bool like_match(std::string_view text, std::string_view pattern, std::size_t* steps) {
  std::size_t taken = 0;
  // Where "_" could match part of a multibyte run, or the UTF-8 is ill-formed, only the
  // character-by-character matcher has the exact rules.
  const bool by_runs = pattern.find('_') == std::string_view::npos &&
                       json_text::is_valid_utf8(text) && json_text::is_valid_utf8(pattern);
  const bool matched =
      by_runs ? match_runs(text, pattern, taken) : match_by_character(text, pattern, taken);
  if (steps) *steps += taken;
  return matched;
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
