/*
 * Builds the one-line texts of reading errors. A scalar is named by its kind with its value in
 * backticks. A string is rewritten code point by code point, so escapes and invisible characters
 * are spelled out. The read_error functions embed such descriptions in fixed message shapes. ICU's
 * general-category masks decide what counts as printable or as a combining mark.
 */
#include "core/types/value_description.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

#include "core/types/json_text.h"

namespace vemo {
namespace {

// Control, format, unassigned, private-use and surrogate code points, and separators other
// than the plain space, have no visible form of their own.
bool is_printable(UChar32 c) {
  // Checked first because the space is itself a separator (Zs), which the mask test below rejects.
  if (c == U' ') return true;
  return (U_GET_GC_MASK(c) & (U_GC_C_MASK | U_GC_Z_MASK)) == 0;
}

bool is_combining_mark(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

void append_escaped(UChar32 c, std::string_view raw, std::string& out) {
  switch (c) {
    case U'"':
      out += "\\\"";
      return;
    case U'\\':
      out += "\\\\";
      return;
    case U'\0':
      out += "\\0";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\n':
      out += "\\n";
      return;
    default:
      break;
  }
  if (c < 0 || !is_printable(c) || is_combining_mark(c)) {
    // An invalid UTF-8 sequence shows as the replacement character's code point.
    out += fmt::format("\\u{{{:x}}}", c < 0 ? 0xFFFD : c);
  } else {
    out += raw;
  }
}

}  // namespace

namespace describe {

std::string null_value() { return "null"; }
std::string boolean(bool value) { return fmt::format("boolean `{}`", value); }
std::string signed_integer(std::int64_t value) { return fmt::format("integer `{}`", value); }
std::string unsigned_integer(std::uint64_t value) { return fmt::format("integer `{}`", value); }
std::string floating(double value) {
  return fmt::format("floating point `{}`", json_text::format_double(value));
}
std::string sequence() { return "sequence"; }
std::string map() { return "map"; }

std::string string(std::string_view text) {
  std::string out = "string \"";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    // U8_NEXT advances i past one code point, or past a malformed sequence while setting c
    // negative. The substring from start to i is exactly the bytes consumed, which append_escaped
    // copies for visible characters.
    U8_NEXT(bytes, i, length, c);
    append_escaped(c, text.substr(start, i - start), out);
  }
  out += '"';
  return out;
}

}  // namespace describe

namespace read_error {

JsonError invalid_type(std::string_view description, std::string_view expected) {
  return {fmt::format("invalid type: {}, expected {}", description, expected)};
}

JsonError invalid_value(std::string_view description, std::string_view expected) {
  return {fmt::format("invalid value: {}, expected {}", description, expected)};
}

JsonError invalid_length(std::size_t length, std::string_view expected) {
  return {fmt::format("invalid length {}, expected {}", length, expected)};
}

JsonError unknown_variant(std::string_view text, std::string_view expected) {
  return {fmt::format("unknown variant `{}`, expected {}", text, expected)};
}

JsonError message(std::string text) { return {std::move(text)}; }

}  // namespace read_error
}  // namespace vemo
