#include "core/filter/like_search.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

namespace vemo::filter::like_search {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bytes of the character at `at`, as a number: distinct characters give distinct numbers,
// since the lead byte fixes the length.
std::uint32_t character_at(std::string_view text, std::size_t at) {
  std::uint32_t character = 0;
  const std::size_t length = char_length(text, at);
  for (std::size_t i = 0; i < length; ++i) {
    character = character << 8 | static_cast<unsigned char>(text[at + i]);
  }
  return character;
}

}  // namespace

std::size_t char_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size() || !is_continuation(static_cast<unsigned char>(text[at + i]))) {
      return 1;
    }
  }
  return length;
}

// Every byte but a continuation byte begins a character, so the character ending at `end` begins
// at the nearest such byte when that one's character reaches `end`, and is a lone continuation
// byte otherwise.
std::size_t previous_char_start(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) {
    --start;
  }
  return start + char_length(text, start) == end ? start : end - 1;
}

std::size_t RunSearch::find(std::string_view text, std::size_t from, std::size_t end,
                            std::string_view run, std::size_t& steps) {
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

void RunSearch::build_borders(std::string_view run, std::size_t& steps) {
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

CharacterSearch::CharacterSearch(std::string_view run) {
  places_.reserve(run.size());
  for (std::size_t at = 0; at < run.size(); at += char_length(run, at), ++length_) {
    const std::size_t word = length_ / 64;
    const std::uint64_t bit = std::uint64_t{1} << (length_ % 64);
    if (word == any_.size()) any_.push_back(0);
    if (run[at] == '_') {
      any_[word] |= bit;
    } else {
      places_.push_back({character_at(run, at), word, bit});
    }
  }
  // One entry per character and word, so that reading a character touches each word once.
  auto slot = [](const Places& p) { return std::pair(p.character, p.word); };
  std::ranges::sort(places_, {}, slot);
  std::size_t kept = 0;
  for (const Places& p : places_) {
    if (kept > 0 && slot(places_[kept - 1]) == slot(p)) {
      places_[kept - 1].bits |= p.bits;
    } else {
      places_[kept++] = p;
    }
  }
  places_.resize(kept);
}

std::size_t CharacterSearch::find_end(std::string_view text, std::size_t from, std::size_t end,
                                      std::size_t& steps) const {
  const std::size_t words = any_.size();
  std::vector<std::uint64_t> storage(2 * words, 0);
  const std::span<std::uint64_t> state(storage.data(), words);
  const std::span<std::uint64_t> advanced(storage.data() + words, words);  // moved on by one
  const std::uint64_t whole = std::uint64_t{1} << ((length_ - 1) % 64);
  for (std::size_t at = from; at < end;) {
    std::uint64_t carry = 1;  // a match may begin at every character
    for (std::size_t word = 0; word < state.size(); ++word) {
      advanced[word] = state[word] << 1 | carry;
      carry = state[word] >> 63;
      state[word] = advanced[word] & any_[word];
    }
    const auto same = std::ranges::equal_range(places_, character_at(text, at), {},
                                               &Places::character);
    for (const Places& p : same) state[p.word] |= advanced[p.word] & p.bits;
    steps += state.size() + same.size();
    at += char_length(text, at);
    if (state.back() & whole) return at;
  }
  return std::string_view::npos;
}

}  // namespace vemo::filter::like_search
