#pragma once

// The pieces of the LIKE matcher: what a character of a text is, and two ways of finding a run of
// pattern characters (the text between two "%") in a text.
//
// A character is a lead byte with the continuation bytes it announces, or a lone byte where the
// UTF-8 is ill-formed, so that matching never splits or skips bytes whatever the input. Positions
// passed in are character boundaries of the whole text, as counted from its start.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vemo::filter::like_search {

// The length in bytes of the character at `at` (< text.size()).
std::size_t char_length(std::string_view text, std::size_t at);

// The start of the character that ends at `end` (> 0).
std::size_t previous_char_start(std::string_view text, std::size_t end);

// Finds literal runs in a text, Knuth-Morris-Pratt style: the text is read forwards only, each
// byte at most twice, whatever the run and the text hold. Comparing bytes is comparing characters
// only when text and run are valid UTF-8: then a run whose first byte matches begins on a
// character, and each character has one encoding. Keeps its table between runs.
class RunSearch {
 public:
  // The first position in [from, end) of text at which `run` (not empty) lies whole before
  // `end`, or npos. Adds the bytes read to `steps`.
  std::size_t find(std::string_view text, std::size_t from, std::size_t end, std::string_view run,
                   std::size_t& steps);

 private:
  void build_borders(std::string_view run, std::size_t& steps);

  // borders_[i]: the length of the longest proper prefix of run[0, i] that also ends it.
  std::vector<std::size_t> borders_;
};

// Finds a run of pattern characters in which "_" stands for any one character, trying every start
// at once: bit i of the state tells whether the run's first i + 1 characters match the text that
// ends at the character just read. Each character of the text costs one pass over the state, a
// machine word per 64 characters of the run, whatever the text holds.
class CharacterSearch {
 public:
  // `run` is not empty and holds no "%".
  explicit CharacterSearch(std::string_view run);

  // The end of the first place in [from, end) of text where the run lies whole, or npos. Adds
  // the words of state read and written to `steps`.
  std::size_t find_end(std::string_view text, std::size_t from, std::size_t end,
                       std::size_t& steps) const;

 private:
  // Where one character stands in the run: the bits of one word of the state.
  struct Places {
    std::uint32_t character;  // its bytes, read as a big-endian number
    std::size_t word;
    std::uint64_t bits;
  };

  std::size_t length_ = 0;           // in characters
  std::vector<std::uint64_t> any_;   // the places of "_", one bit per character of the run
  std::vector<Places> places_;       // of every other character, by character, then word
};

}  // namespace vemo::filter::like_search
