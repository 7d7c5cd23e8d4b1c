#pragma once

// LIKE patterns: "%" matches any run of characters, "_" exactly one, every other character only
// itself. There is no escape character. Characters are Unicode scalar values of the UTF-8 text.

#include <cstddef>
#include <string>
#include <string_view>

namespace vemo::filter {

// Whether the whole of `text` matches the whole of `pattern`. The time is about linear in the
// length of the text whatever the pattern: a run between "%" that holds no "_" is searched for in
// time linear in text and run when both are valid UTF-8, and any other run in time proportional
// to the text times one machine word per 64 characters of the run. When `steps` is given, the
// number of text and pattern positions and of state words the match read is added to it, so that
// tests and benchmarks can see how the work grows.
bool like_match(std::string_view text, std::string_view pattern, std::size_t* steps = nullptr);

// `text` with the full Unicode lower-case mapping applied (one character may become several).
std::string to_lower(std::string_view text);

}  // namespace vemo::filter
