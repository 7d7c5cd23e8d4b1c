#pragma once

// The JSON text reader shared by every parsed form of a document (json_text.h builds the generic
// value, json_tape.h the flat form the loader decodes records from). One pass over the text with
// an explicit stack of the open containers, so that nesting costs no native stack and the depth
// limit is a comparison; the parsed values go to a sink as events, in text order.
//
// A sink offers:
//   null(), boolean(bool), signed_integer(std::int64_t) (an integer written with a minus sign,
//   "-0" included), unsigned_integer(std::uint64_t), floating(double),
//   string(std::string_view text, bool decoded), key(std::string_view text, bool decoded),
//   begin_object(), end_object(), begin_array(), end_array().
// A text is a view of the input when it held no escape (`decoded` false), otherwise of a buffer
// of the parser that the next text overwrites. In an object each member is a key() event and
// then its value's events; keys come in text order, repeats included.

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error/error.h"
#include "core/types/json_text.h"

namespace vemo::json_text {

namespace parser_detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline void append_utf8(std::uint32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// Length of the well-formed UTF-8 sequence at `p` whose lead byte is at least 0x80, or 0.
inline std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return length;
}

// Whether a number whose conversion left the double range lies above it (rather than below):
// true when its leading significant digit stands left of the decimal point.
bool magnitude_at_least_one(std::string_view number);

// Bytes that stand for themselves inside a string: printable ASCII other than '"' and '\\'.
struct PlainStringBytes {
  bool plain[256] = {};
  constexpr PlainStringBytes() {
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  }
};
inline constexpr PlainStringBytes kPlainStringBytes;

// The first byte from `p` on that does not stand for itself inside a string, or `end`. Eight
// bytes are tested at once: a quote, a backslash, a control character or a byte of a multi-byte
// character among them is found by the flags below.
inline const char* skip_plain_string_bytes(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t quote = word ^ (kOnes * '"');
      const std::uint64_t backslash = word ^ (kOnes * '\\');
      // The high bit of a byte is set where the byte is zero (x - 1 & ~x), below 0x20, or has
      // its own high bit set. A borrow only runs towards later bytes, so the first flagged byte
      // is the first special one; later flags may be wrong and are not looked at.
      const std::uint64_t special =
          (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
           ((word - kOnes * 0x20) & ~word) | word) &
          kHighs;
      if (special != 0) return p + std::countr_zero(special) / 8;
      p += 8;
    }
  }
  while (p != end && kPlainStringBytes.plain[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// The first byte from `p` on that is not a space, or `end`: the indentation of a line is skipped
// eight bytes at a time.
inline const char* skip_spaces(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kSpaces = 0x2020202020202020ULL;
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (const std::uint64_t other = word ^ kSpaces; other != 0) {
        return p + std::countr_zero(other) / 8;
      }
      p += 8;
    }
  }
  while (p != end && *p == ' ') ++p;
  return p;
}

template <typename Sink>
class Parser {
 public:
  Parser(std::string_view text, Sink& sink)
      : begin_(text.data()), pos_(text.data()), end_(text.data() + text.size()), sink_(sink) {}

  std::expected<void, JsonError> run();

 private:
  bool at_end() const { return pos_ == end_; }
  void skip_white_space();

  // Each returns false after recording the failure.
  bool parse_scalar();
  bool parse_literal(std::string_view word);
  bool parse_number();
  bool parse_string(std::string_view& text, bool& decoded);
  bool parse_escape(std::string& out);
  bool parse_hex4(std::uint32_t& value);
  // Reads `"key":` inside an object.
  bool enter_member();
  bool fail(const char* message) { return fail_at(pos_, message); }
  bool fail_at(const char* where, const char* message) {
    error_at_ = where;
    error_message_ = message;
    return false;
  }

  std::unexpected<JsonError> error() const;

  const char* begin_;
  const char* pos_;
  const char* end_;
  Sink& sink_;
  std::string decoded_;  // the latest text that held escapes
  // The containers not yet closed, innermost last: true for an object.
  std::array<bool, kMaxDepth> open_;
  std::size_t depth_ = 0;
  const char* error_at_ = nullptr;
  const char* error_message_ = nullptr;
};

template <typename Sink>
std::expected<void, JsonError> Parser<Sink>::run() {
  for (;;) {
    skip_white_space();
    if (at_end()) {
      fail("EOF while parsing a value");
      return error();
    }
    const char c = *pos_;
    bool opened = false;
    if (c == '{' || c == '[') {
      if (depth_ == kMaxDepth) {
        fail("recursion limit exceeded");
        return error();
      }
      const bool object = c == '{';
      ++pos_;
      skip_white_space();
      if (object) {
        sink_.begin_object();
      } else {
        sink_.begin_array();
      }
      if (at_end() || *pos_ != (object ? '}' : ']')) {
        open_[depth_++] = object;
        opened = true;
        if (object && !enter_member()) return error();
      } else {
        ++pos_;
        if (object) {
          sink_.end_object();
        } else {
          sink_.end_array();
        }
      }
    } else if (!parse_scalar()) {
      return error();
    }
    if (opened) continue;

    // A value is complete: close what ends here and find the next value.
    for (;;) {
      skip_white_space();
      if (depth_ == 0) {
        if (!at_end()) {
          fail("trailing characters");
          return error();
        }
        return {};
      }
      const bool object = open_[depth_ - 1];
      if (at_end()) {
        fail(object ? "EOF while parsing an object" : "EOF while parsing a list");
        return error();
      }
      if (*pos_ == (object ? '}' : ']')) {
        ++pos_;
        --depth_;
        if (object) {
          sink_.end_object();
        } else {
          sink_.end_array();
        }
        continue;
      }
      if (*pos_ != ',') {
        fail(object ? "expected `,` or `}`" : "expected `,` or `]`");
        return error();
      }
      ++pos_;
      skip_white_space();
      if (!at_end() && *pos_ == (object ? '}' : ']')) {
        fail("trailing comma");
        return error();
      }
      if (object && !enter_member()) return error();
      break;
    }
  }
}

template <typename Sink>
void Parser<Sink>::skip_white_space() {
  // Most tokens follow the previous one directly or after one space; a byte above the space is
  // never white space.
  if (pos_ != end_ && static_cast<unsigned char>(*pos_) > ' ') return;
  // A local cursor: stores through a char pointer could alias pos_, which would then be written
  // back at every byte.
  const char* p = pos_;
  if (end_ - p >= 2 && *p == ' ' && static_cast<unsigned char>(p[1]) > ' ') {
    pos_ = p + 1;
    return;
  }
  for (;;) {
    p = skip_spaces(p, end_);
    if (p == end_ || !(*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) break;
    ++p;
  }
  pos_ = p;
}

template <typename Sink>
bool Parser<Sink>::enter_member() {
  if (at_end()) return fail("EOF while parsing an object");
  if (*pos_ != '"') return fail("key must be a string");
  std::string_view key;
  bool decoded = false;
  if (!parse_string(key, decoded)) return false;
  skip_white_space();
  if (at_end()) return fail("EOF while parsing an object");
  if (*pos_ != ':') return fail("expected `:`");
  ++pos_;
  sink_.key(key, decoded);
  return true;
}

template <typename Sink>
bool Parser<Sink>::parse_scalar() {
  switch (*pos_) {
    case '"': {
      std::string_view text;
      bool decoded = false;
      if (!parse_string(text, decoded)) return false;
      sink_.string(text, decoded);
      return true;
    }
    case 't':
      if (!parse_literal("true")) return false;
      sink_.boolean(true);
      return true;
    case 'f':
      if (!parse_literal("false")) return false;
      sink_.boolean(false);
      return true;
    case 'n':
      if (!parse_literal("null")) return false;
      sink_.null();
      return true;
    default:
      if (*pos_ == '-' || is_digit(*pos_)) return parse_number();
      return fail("expected value");
  }
}

template <typename Sink>
bool Parser<Sink>::parse_literal(std::string_view word) {
  for (const char expected : word) {
    if (at_end()) return fail("EOF while parsing a value");
    if (*pos_ != expected) return fail("expected ident");
    ++pos_;
  }
  return true;
}

template <typename Sink>
bool Parser<Sink>::parse_number() {
  const char* start = pos_;
  const bool negative = *pos_ == '-';
  if (negative) ++pos_;
  auto digits = [this] {  // one or more
    if (at_end()) return fail("EOF while parsing a value");
    if (!is_digit(*pos_)) return fail("invalid number");
    const char* p = pos_ + 1;
    while (p != end_ && is_digit(*p)) ++p;
    pos_ = p;
    return true;
  };
  if (!at_end() && *pos_ == '0') {
    ++pos_;
    if (!at_end() && is_digit(*pos_)) return fail("invalid number");
  } else if (!digits()) {
    return false;
  }
  bool integral = true;
  if (!at_end() && *pos_ == '.') {
    integral = false;
    ++pos_;
    if (!digits()) return false;
  }
  if (!at_end() && (*pos_ == 'e' || *pos_ == 'E')) {
    integral = false;
    ++pos_;
    if (!at_end() && (*pos_ == '+' || *pos_ == '-')) ++pos_;
    if (!digits()) return false;
  }

  if (integral) {
    // An integer beyond 64 bits falls through to a double, as other readers do.
    if (negative) {
      std::int64_t value = 0;
      if (std::from_chars(start, pos_, value).ec == std::errc()) {
        sink_.signed_integer(value);
        return true;
      }
    } else {
      std::uint64_t value = 0;
      if (std::from_chars(start, pos_, value).ec == std::errc()) {
        sink_.unsigned_integer(value);
        return true;
      }
    }
  }
  double value = 0;
  const auto result = std::from_chars(start, pos_, value);
  if (result.ec == std::errc::result_out_of_range) {
    if (magnitude_at_least_one(std::string_view(start, pos_ - start))) {
      return fail_at(start, "number out of range");
    }
    value = negative ? -0.0 : 0.0;  // too small for a double: it reads as zero
  }
  sink_.floating(value);
  return true;
}

template <typename Sink>
bool Parser<Sink>::parse_string(std::string_view& text, bool& decoded) {
  ++pos_;  // the opening quote
  const char* start = pos_;
  const char* run = pos_;
  decoded = false;
  for (;;) {
    pos_ = skip_plain_string_bytes(pos_, end_);
    if (at_end()) return fail("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(*pos_);
    if (c == '"') {
      if (decoded) {
        decoded_.append(run, pos_);
        text = decoded_;
      } else {
        text = std::string_view(start, static_cast<std::size_t>(pos_ - start));
      }
      ++pos_;
      return true;
    }
    if (c == '\\') {
      if (!decoded) {
        decoded_.clear();
        decoded = true;
      }
      decoded_.append(run, pos_);
      ++pos_;
      if (!parse_escape(decoded_)) return false;
      run = pos_;
    } else if (c < 0x20) {
      return fail("control character (\\u0000-\\u001F) found while parsing a string");
    } else {
      const auto length = utf8_sequence_length(reinterpret_cast<const unsigned char*>(pos_),
                                               reinterpret_cast<const unsigned char*>(end_));
      if (length == 0) return fail("invalid unicode code point");
      pos_ += length;
    }
  }
}

template <typename Sink>
bool Parser<Sink>::parse_escape(std::string& out) {
  if (at_end()) return fail("EOF while parsing a string");
  const char c = *pos_++;
  switch (c) {
    case '"':
    case '\\':
    case '/':
      out.push_back(c);
      return true;
    case 'b':
      out.push_back('\b');
      return true;
    case 'f':
      out.push_back('\f');
      return true;
    case 'n':
      out.push_back('\n');
      return true;
    case 'r':
      out.push_back('\r');
      return true;
    case 't':
      out.push_back('\t');
      return true;
    case 'u':
      break;
    default:
      return fail_at(pos_ - 1, "invalid escape");
  }
  const char* escape_start = pos_ - 2;
  std::uint32_t code_point = 0;
  if (!parse_hex4(code_point)) return false;
  if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
    return fail_at(escape_start, "invalid unicode code point");
  }
  if (code_point >= 0xD800 && code_point <= 0xDBFF) {
    if (end_ - pos_ < 2 || pos_[0] != '\\' || pos_[1] != 'u') {
      return fail_at(escape_start, "lone leading surrogate in hex escape");
    }
    pos_ += 2;
    std::uint32_t low = 0;
    if (!parse_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) {
      return fail_at(escape_start, "lone leading surrogate in hex escape");
    }
    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(code_point, out);
  return true;
}

template <typename Sink>
bool Parser<Sink>::parse_hex4(std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at_end()) return fail("EOF while parsing a string");
    const int digit = hex_value(*pos_);
    if (digit < 0) return fail("invalid escape");
    value = value * 16 + static_cast<std::uint32_t>(digit);
    ++pos_;
  }
  return true;
}

// Lines count line feeds; columns count characters (not bytes), both from 1.
template <typename Sink>
std::unexpected<JsonError> Parser<Sink>::error() const {
  JsonError error{error_message_, 1, 1};
  for (const char* p = begin_; p != error_at_; ++p) {
    if (*p == '\n') {
      ++error.line;
      error.column = 1;
    } else if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) {
      ++error.column;
    }
  }
  return std::unexpected(std::move(error));
}

}  // namespace parser_detail

// Parses exactly one JSON value of `text` into `sink` (see above); the failure as json_text.h's
// parse describes it. The sink may hold part of the value after a failure.
template <typename Sink>
[[nodiscard]] std::expected<void, JsonError> parse_into(std::string_view text, Sink& sink) {
  return parser_detail::Parser<Sink>(text, sink).run();
}

}  // namespace vemo::json_text
