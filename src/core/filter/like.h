#pragma once

// LIKE patterns: "%" matches any run of characters, "_" exactly one, every other character only
// itself. There is no escape character. Characters are Unicode scalar values of the UTF-8 text.

#include <cstddef>
#include <string>
#include <string_view>

namespace vemo::filter {

// Whether the whole of `text` matches the whole of `pattern`. When both are valid UTF-8 and the
// pattern holds no "_", the time is linear in their lengths, however long the runs between "%"
// and however often the text nearly matches them. Otherwise it is proportional to the product
// of the lengths at worst, whatever the number of "%". When `steps` is given, the number of
// text and pattern positions the match read is added to it, so that tests and benchmarks can
// see how the work grows.
bool like_match(std::string_view text, std::string_view pattern, std::size_t* steps = nullptr);

// `text` with the full Unicode lower-case mapping applied (one character may become several).
std::string to_lower(std::string_view text);

}  // namespace vemo::filter
