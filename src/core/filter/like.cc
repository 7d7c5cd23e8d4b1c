#include "core/filter/like.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

#include "core/filter/like_search.h"
#include "core/types/json_text.h"

namespace vemo::filter {
namespace {

using like_search::char_length;
constexpr std::size_t npos = std::string_view::npos;

// The end of `run` (no "%") matched at `at` character by character, "_" taking any one
// character; npos when the text differs or ends first.
std::size_t match_at(std::string_view text, std::size_t at, std::string_view run,
                     std::size_t& steps) {
  for (std::size_t p = 0; p < run.size(); ++steps) {
    if (at == text.size()) return npos;
    const std::size_t text_char = char_length(text, at);
    const std::size_t pattern_char = char_length(run, p);
    if (run[p] != '_' && text.substr(at, text_char) != run.substr(p, pattern_char)) {
      return npos;
    }
    at += text_char;
    p += pattern_char;
  }
  return at;
}

// Where the text's last characters, as many as `run` holds, begin; npos when the text from
// `from` on holds fewer.
std::size_t start_of_last(std::string_view text, std::size_t from, std::string_view run,
                          std::size_t& steps) {
  std::size_t at = text.size();
  for (std::size_t p = 0; p < run.size(); p += char_length(run, p), ++steps) {
    if (at == from) return npos;
    at = like_search::previous_char_start(text, at);
  }
  return at;
}

// The end of the first place in [from, end) of text where `run` (not empty, no "%") lies whole,
// or npos. A literal run over valid UTF-8 is searched for byte by byte, in time linear in text
// and run; any other is searched for character by character (see like_search.h).
std::size_t find_run(std::string_view text, std::size_t from, std::size_t end,
                     std::string_view run, bool valid_utf8, like_search::RunSearch& runs,
                     std::size_t& steps) {
  if (valid_utf8 && run.find('_') == npos) {
    const std::size_t found = runs.find(text, from, end, run, steps);
    return found == npos ? npos : found + run.size();
  }
  return like_search::CharacterSearch(run).find_end(text, from, end, steps);
}

// The pattern is cut at its "%" into runs of a fixed number of characters: the run before the
// first "%" must begin the text, the run after the last one must end it, and the runs between
// must occur in order in the text left between those two. Taking each at its leftmost place
// leaves the most text to the runs after it, so the first failure to find one is final.
bool match_runs(std::string_view text, std::string_view pattern, std::size_t& steps) {
  const std::size_t first = pattern.find('%');
  if (first == npos) return match_at(text, 0, pattern, steps) == text.size();
  const std::size_t last = pattern.rfind('%');
  const std::string_view tail = pattern.substr(last + 1);
  std::size_t at = match_at(text, 0, pattern.substr(0, first), steps);
  if (at == npos) return false;
  const std::size_t end = start_of_last(text, at, tail, steps);
  if (end == npos || match_at(text, end, tail, steps) == npos) return false;

  std::string_view middle = pattern.substr(first, last - first);  // "%" ... up to the last "%"
  const bool valid_utf8 = first != last && json_text::is_valid_utf8(text) &&
                          json_text::is_valid_utf8(pattern);
  like_search::RunSearch runs;
  while (!middle.empty()) {
    middle.remove_prefix(1);  // a "%"
    const std::string_view run = middle.substr(0, middle.find('%'));
    middle.remove_prefix(run.size());
    if (run.empty()) continue;  // "%%" acts as one "%"
    at = find_run(text, at, end, run, valid_utf8, runs, steps);
    if (at == npos) return false;
  }
  return true;
}

}  // namespace

bool like_match(std::string_view text, std::string_view pattern, std::size_t* steps) {
  std::size_t taken = 0;
  const bool matched = match_runs(text, pattern, taken);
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
