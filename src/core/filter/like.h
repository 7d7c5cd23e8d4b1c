#pragma once

// LIKE patterns: "%" matches any run of characters, "_" exactly one, every other character only
// itself. There is no escape character. Characters are Unicode scalar values of the UTF-8 text.

#include <string>
#include <string_view>

namespace vemo::filter {

// Whether the whole of `text` matches the whole of `pattern`, in time proportional to the
// product of their lengths at worst, whatever the number of "%".
bool like_match(std::string_view text, std::string_view pattern);

// `text` with the full Unicode lower-case mapping applied (one character may become several).
std::string to_lower(std::string_view text);

}  // namespace vemo::filter
