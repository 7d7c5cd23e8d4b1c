#pragma once

// JSON text in and out of the generic value (nlohmann::json, objects with keys in ascending
// byte order): the parser every file read goes through, and the printers whose layout and
// number forms the unit files and the filter's text forms rely on.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error/error.h"

namespace vemo::json_text {

// Values nested deeper than this (objects and arrays counted together) are refused when
// parsing, so no recursive walk of a parsed value can exhaust the stack.
inline constexpr std::size_t kMaxDepth = 256;

// Parses exactly one JSON value, white space allowed around it. Numbers keep their kind:
// a negative integer is signed, a non-negative one unsigned, anything with a fraction or an
// exponent a double; an integer beyond 64 bits becomes a double, a number too small for a
// double reads as zero and one too large fails ("number out of range"). Strings must be valid
// UTF-8. A repeated key keeps its last value. Nesting deeper than kMaxDepth fails with
// "recursion limit exceeded". A failure carries a short message ("expected value", "EOF while
// parsing a string", "trailing characters", ...) and the line and column (from 1, counted in
// characters) of the offending character, or of the end of the text when it ended too soon.
// The parse uses no recursion, whatever the input.
[[nodiscard]] std::expected<nlohmann::json, JsonError> parse(std::string_view text);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points beyond
// U+10FFFF): the test the parser applies to every string.
bool is_valid_utf8(std::string_view text);

// Whether the printers' text of a value would parse back: every string and key valid UTF-8 and
// no nesting deeper than kMaxDepth, counting the `enclosing` containers that the value stands
// in when it is printed as part of a larger one. The failure carries no position and reads
// "document would be nested deeper than the limit of 256 levels" or "document holds text that
// is not valid UTF-8". The walk uses no recursion and stops at the limit, so a value of any
// depth is safe to check.
[[nodiscard]] std::expected<void, JsonError> check_printable(const nlohmann::json& value,
                                                             std::size_t enclosing = 0);
// The same for an object given by its members.
[[nodiscard]] std::expected<void, JsonError> check_printable(
    const nlohmann::json::object_t& members, std::size_t enclosing = 0);
// The string part of the check, for a text printed as a JSON string.
[[nodiscard]] std::expected<void, JsonError> check_printable_text(std::string_view text);

// The unit-file layout: two-space indentation, "{}" and "[]" for empty containers, keys in the
// value's order, only the characters JSON requires escaped (non-ASCII written as is), doubles
// in the form of format_double. No trailing line feed: the file writer adds it.
std::string print_pretty(const nlohmann::json& value);
void print_pretty(const nlohmann::json& value, std::string& out);

// The same value on one line, with no white space between tokens.
std::string print_compact(const nlohmann::json& value);

// A finite double in the fewest significant digits that read back as the same value: a plain
// decimal when the decimal exponent is from -5 to 15, a whole number ending in ".0"
// ("1.0", "0.00001", "1000000000000000.0"); otherwise one digit before the point, "e" and the
// exponent without a plus sign ("1e16", "1.5e-7", "1e300"). -0.0 is "-0.0". Not finite
// values, which JSON cannot hold, give "NaN", "inf" and "-inf" (the printers write null).
std::string format_double(double value);

// The same fewest digits, never with an exponent: zeros pad them on either side of the point
// and a whole number has no fraction ("5", "0.5", "-0", "100000000000000000000000" for 1e23,
// "0.00000015" for 1.5e-7). "NaN", "inf" and "-inf" for values that are not finite.
std::string format_double_plain(double value);

}  // namespace vemo::json_text
