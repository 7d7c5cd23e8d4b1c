#include "core/types/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

namespace vemo::json_text {
namespace {

using nlohmann::json;

// ---------------------------------------------------------------------------------------------
// Reading

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::uint32_t code_point, std::string& out) {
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
std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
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
bool magnitude_at_least_one(std::string_view number) {
  std::size_t i = number.front() == '-' ? 1 : 0;
  std::int64_t lead = 0;  // decimal exponent of the leading significant digit
  bool found = false;
  for (; i < number.size() && is_digit(number[i]); ++i) {
    if (!found && number[i] != '0') {
      found = true;
      lead = -1;
    }
    if (found) ++lead;
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && is_digit(number[i]); ++i) {
      if (!found) {
        --lead;
        found = number[i] != '0';
      }
    }
  }
  std::int64_t exponent = 0;
  if (i < number.size()) {  // 'e' or 'E'
    ++i;
    const bool negative = number[i] == '-';
    if (number[i] == '-' || number[i] == '+') ++i;
    for (; i < number.size(); ++i) {
      exponent = std::min<std::int64_t>(exponent * 10 + (number[i] - '0'), 1'000'000'000);
    }
    if (negative) exponent = -exponent;
  }
  return lead + exponent >= 0;
}

// One pass over the text with an explicit stack of the open containers, so that nesting costs
// no native stack and the depth limit is a comparison.
class Parser {
 public:
  explicit Parser(std::string_view text)
      : begin_(text.data()), pos_(text.data()), end_(text.data() + text.size()) {}

  std::expected<json, JsonError> run();

 private:
  bool at_end() const { return pos_ == end_; }
  void skip_white_space();

  // Each returns false after recording the failure.
  bool parse_scalar(json& slot);
  bool parse_literal(std::string_view word, json value, json& slot);
  bool parse_number(json& slot);
  bool parse_string(std::string& out);
  bool parse_escape(std::string& out);
  bool parse_hex4(std::uint32_t& value);
  // Reads `"key":` inside an object and returns the slot of its member, or null on failure.
  json* enter_member(json& object);
  bool fail(const char* message);
  bool fail_at(const char* where, const char* message);

  JsonError error() const;

  const char* begin_;
  const char* pos_;
  const char* end_;
  const char* error_at_ = nullptr;
  const char* error_message_ = nullptr;
};

std::expected<json, JsonError> Parser::run() {
  json root;
  std::vector<json*> open;  // containers not yet closed, innermost last
  json* slot = &root;       // where the next value goes
  for (;;) {
    skip_white_space();
    if (at_end()) {
      fail("EOF while parsing a value");
      return std::unexpected(error());
    }
    const char c = *pos_;
    bool opened = false;
    if (c == '{' || c == '[') {
      if (open.size() == kMaxDepth) {
        fail("recursion limit exceeded");
        return std::unexpected(error());
      }
      ++pos_;
      skip_white_space();
      *slot = c == '{' ? json::object() : json::array();
      if (at_end() || *pos_ != (c == '{' ? '}' : ']')) {
        open.push_back(slot);
        opened = true;
        if (c == '{') {
          slot = enter_member(*slot);
          if (slot == nullptr) return std::unexpected(error());
        } else {
          slot = &slot->get_ref<json::array_t&>().emplace_back();
        }
      } else {
        ++pos_;
      }
    } else if (!parse_scalar(*slot)) {
      return std::unexpected(error());
    }
    if (opened) continue;

    // A value is complete: close what ends here and find the next slot.
    for (;;) {
      skip_white_space();
      if (open.empty()) {
        if (!at_end()) {
          fail("trailing characters");
          return std::unexpected(error());
        }
        return root;
      }
      json& top = *open.back();
      const bool object = top.is_object();
      if (at_end()) {
        fail(object ? "EOF while parsing an object" : "EOF while parsing a list");
        return std::unexpected(error());
      }
      if (*pos_ == (object ? '}' : ']')) {
        ++pos_;
        open.pop_back();
        continue;
      }
      if (*pos_ != ',') {
        fail(object ? "expected `,` or `}`" : "expected `,` or `]`");
        return std::unexpected(error());
      }
      ++pos_;
      skip_white_space();
      if (!at_end() && *pos_ == (object ? '}' : ']')) {
        fail("trailing comma");
        return std::unexpected(error());
      }
      if (object) {
        slot = enter_member(top);
        if (slot == nullptr) return std::unexpected(error());
      } else {
        slot = &top.get_ref<json::array_t&>().emplace_back();
      }
      break;
    }
  }
}

void Parser::skip_white_space() {
  while (pos_ != end_ && (*pos_ == ' ' || *pos_ == '\n' || *pos_ == '\r' || *pos_ == '\t')) {
    ++pos_;
  }
}

json* Parser::enter_member(json& object) {
  if (at_end()) {
    fail("EOF while parsing an object");
    return nullptr;
  }
  if (*pos_ != '"') {
    fail("key must be a string");
    return nullptr;
  }
  std::string key;
  if (!parse_string(key)) return nullptr;
  skip_white_space();
  if (at_end()) {
    fail("EOF while parsing an object");
    return nullptr;
  }
  if (*pos_ != ':') {
    fail("expected `:`");
    return nullptr;
  }
  ++pos_;
  // A repeated key replaces the earlier value in place.
  auto& members = object.get_ref<json::object_t&>();
  return &members.insert_or_assign(std::move(key), json()).first->second;
}

bool Parser::parse_scalar(json& slot) {
  switch (*pos_) {
    case '"':
      slot = json::string_t();
      return parse_string(slot.get_ref<json::string_t&>());
    case 't':
      return parse_literal("true", true, slot);
    case 'f':
      return parse_literal("false", false, slot);
    case 'n':
      return parse_literal("null", nullptr, slot);
    default:
      if (*pos_ == '-' || is_digit(*pos_)) return parse_number(slot);
      return fail("expected value");
  }
}

bool Parser::parse_literal(std::string_view word, json value, json& slot) {
  for (const char expected : word) {
    if (at_end()) return fail("EOF while parsing a value");
    if (*pos_ != expected) return fail("expected ident");
    ++pos_;
  }
  slot = std::move(value);
  return true;
}

bool Parser::parse_number(json& slot) {
  const char* start = pos_;
  const bool negative = *pos_ == '-';
  if (negative) ++pos_;
  auto digits = [this] {  // one or more
    if (at_end()) return fail("EOF while parsing a value");
    if (!is_digit(*pos_)) return fail("invalid number");
    while (!at_end() && is_digit(*pos_)) ++pos_;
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
        slot = value;
        return true;
      }
    } else {
      std::uint64_t value = 0;
      if (std::from_chars(start, pos_, value).ec == std::errc()) {
        slot = value;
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
  slot = value;
  return true;
}

bool Parser::parse_string(std::string& out) {
  ++pos_;  // the opening quote
  const char* run = pos_;
  for (;;) {
    if (at_end()) return fail("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(*pos_);
    if (c == '"') {
      out.append(run, pos_);
      ++pos_;
      return true;
    }
    if (c == '\\') {
      out.append(run, pos_);
      ++pos_;
      if (!parse_escape(out)) return false;
      run = pos_;
    } else if (c < 0x20) {
      return fail("control character (\\u0000-\\u001F) found while parsing a string");
    } else if (c < 0x80) {
      ++pos_;
    } else {
      const auto length =
          utf8_sequence_length(reinterpret_cast<const unsigned char*>(pos_),
                               reinterpret_cast<const unsigned char*>(end_));
      if (length == 0) return fail("invalid unicode code point");
      pos_ += length;
    }
  }
}

bool Parser::parse_escape(std::string& out) {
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

bool Parser::parse_hex4(std::uint32_t& value) {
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

bool Parser::fail(const char* message) { return fail_at(pos_, message); }

bool Parser::fail_at(const char* where, const char* message) {
  error_at_ = where;
  error_message_ = message;
  return false;
}

// Lines count line feeds; columns count characters (not bytes), both from 1.
JsonError Parser::error() const {
  JsonError error{error_message_, 1, 1};
  for (const char* p = begin_; p != error_at_; ++p) {
    if (*p == '\n') {
      ++error.line;
      error.column = 1;
    } else if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) {
      ++error.column;
    }
  }
  return error;
}

// ---------------------------------------------------------------------------------------------
// Writing

void append_escaped(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const char* run = text.data();
  const char* end = text.data() + text.size();
  for (const char* p = run; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(run, p);
    run = p + 1;
    out.push_back('\\');
    switch (c) {
      case '"':
      case '\\':
        out.push_back(static_cast<char>(c));
        break;
      case '\b':
        out.push_back('b');
        break;
      case '\t':
        out.push_back('t');
        break;
      case '\n':
        out.push_back('n');
        break;
      case '\f':
        out.push_back('f');
        break;
      case '\r':
        out.push_back('r');
        break;
      default:
        out.append("u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(run, end);
  out.push_back('"');
}

template <typename Integer>
void append_integer(Integer value, std::string& out) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// A finite double as the shortest decimal that reads back as it: the significant digits and
// the decimal exponent of the first one.
struct ShortestDecimal {
  bool negative = false;
  char digits[20];
  std::size_t count = 0;
  int exponent = 0;
};

ShortestDecimal shortest_decimal(double value) {
  // to_chars writes the shortest digits as d.ddde±dd.
  char buffer[32];
  const char* end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  ShortestDecimal decimal;
  const char* p = buffer;
  if (*p == '-') {
    decimal.negative = true;
    ++p;
  }
  for (; *p != 'e'; ++p) {
    if (*p != '.') decimal.digits[decimal.count++] = *p;
  }
  ++p;
  if (*p == '+') ++p;
  std::from_chars(p, end, decimal.exponent);
  return decimal;
}

// The decimal without exponent, zeros padding its digits on either side of the point; a whole
// number has no point.
void append_plain(const ShortestDecimal& decimal, std::string& out) {
  if (decimal.negative) out.push_back('-');
  if (decimal.exponent < 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-decimal.exponent - 1), '0');
    out.append(decimal.digits, decimal.count);
    return;
  }
  const auto integer_digits = static_cast<std::size_t>(decimal.exponent) + 1;
  if (decimal.count <= integer_digits) {
    out.append(decimal.digits, decimal.count);
    out.append(integer_digits - decimal.count, '0');
  } else {
    out.append(decimal.digits, integer_digits);
    out.push_back('.');
    out.append(decimal.digits + integer_digits, decimal.count - integer_digits);
  }
}

// False, after writing its text, for a value that is not finite.
bool append_finite_or_name(double value, std::string& out) {
  if (std::isfinite(value)) return true;
  out.append(std::isnan(value) ? "NaN" : value < 0 ? "-inf" : "inf");
  return false;
}

void append_double(double value, std::string& out) {
  if (!append_finite_or_name(value, out)) return;
  const ShortestDecimal decimal = shortest_decimal(value);
  if (decimal.exponent < -5 || decimal.exponent > 15) {
    if (decimal.negative) out.push_back('-');
    out.push_back(decimal.digits[0]);
    if (decimal.count > 1) {
      out.push_back('.');
      out.append(decimal.digits + 1, decimal.count - 1);
    }
    out.push_back('e');
    append_integer(decimal.exponent, out);
    return;
  }
  append_plain(decimal, out);
  const bool whole = decimal.exponent >= 0 &&
                     decimal.count <= static_cast<std::size_t>(decimal.exponent) + 1;
  if (whole) out.append(".0");
}

// `pretty` selects the unit-file layout; otherwise no white space is written at all.
void append_value(const json& value, std::string& out, std::size_t depth, bool pretty);

void append_line_break(std::string& out, std::size_t depth, bool pretty) {
  if (!pretty) return;
  out.push_back('\n');
  out.append(depth * 2, ' ');
}

void append_array(const json::array_t& elements, std::string& out, std::size_t depth,
                  bool pretty) {
  if (elements.empty()) {
    out.append("[]");
    return;
  }
  out.push_back('[');
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i != 0) out.push_back(',');
    append_line_break(out, depth + 1, pretty);
    append_value(elements[i], out, depth + 1, pretty);
  }
  append_line_break(out, depth, pretty);
  out.push_back(']');
}

void append_object(const json::object_t& members, std::string& out, std::size_t depth,
                   bool pretty) {
  if (members.empty()) {
    out.append("{}");
    return;
  }
  out.push_back('{');
  bool first = true;
  for (const auto& [key, member] : members) {
    if (!first) out.push_back(',');
    first = false;
    append_line_break(out, depth + 1, pretty);
    append_escaped(key, out);
    out.append(pretty ? ": " : ":");
    append_value(member, out, depth + 1, pretty);
  }
  append_line_break(out, depth, pretty);
  out.push_back('}');
}

void append_value(const json& value, std::string& out, std::size_t depth, bool pretty) {
  switch (value.type()) {
    case json::value_t::null:
      out.append("null");
      return;
    case json::value_t::boolean:
      out.append(value.get<bool>() ? "true" : "false");
      return;
    case json::value_t::number_integer:
      append_integer(value.get<std::int64_t>(), out);
      return;
    case json::value_t::number_unsigned:
      append_integer(value.get<std::uint64_t>(), out);
      return;
    case json::value_t::number_float: {
      const double number = value.get<double>();
      // JSON has no text for these; the parser never produces them.
      if (std::isfinite(number)) {
        append_double(number, out);
      } else {
        out.append("null");
      }
      return;
    }
    case json::value_t::string:
      append_escaped(value.get_ref<const json::string_t&>(), out);
      return;
    case json::value_t::array:
      append_array(value.get_ref<const json::array_t&>(), out, depth, pretty);
      return;
    case json::value_t::object:
      append_object(value.get_ref<const json::object_t&>(), out, depth, pretty);
      return;
    case json::value_t::binary:
    case json::value_t::discarded:
      // Neither kind is ever built from JSON text or documents.
      out.append("null");
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// Checking what the printers would write

JsonError too_deep() {
  return JsonError{"document would be nested deeper than the limit of " +
                   std::to_string(kMaxDepth) + " levels"};
}

// A value still to check, and the number of containers it stands in.
struct Pending {
  const json* value;
  std::size_t enclosing;
};

// Checks the keys of an object that stands in `enclosing` containers and queues its members.
std::expected<void, JsonError> open_object(const json::object_t& members, std::size_t enclosing,
                                           std::vector<Pending>& pending) {
  if (enclosing >= kMaxDepth) return std::unexpected(too_deep());
  for (const auto& [key, member] : members) {
    if (auto checked = check_printable_text(key); !checked) return checked;
    pending.push_back({&member, enclosing + 1});
  }
  return {};
}

std::expected<void, JsonError> check_pending(std::vector<Pending> pending) {
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    switch (next.value->type()) {
      case json::value_t::string:
        if (auto checked = check_printable_text(next.value->get_ref<const json::string_t&>());
            !checked) {
          return checked;
        }
        break;
      case json::value_t::array:
        if (next.enclosing >= kMaxDepth) return std::unexpected(too_deep());
        for (const auto& element : next.value->get_ref<const json::array_t&>()) {
          pending.push_back({&element, next.enclosing + 1});
        }
        break;
      case json::value_t::object:
        if (auto opened =
                open_object(next.value->get_ref<const json::object_t&>(), next.enclosing, pending);
            !opened) {
          return opened;
        }
        break;
      case json::value_t::null:
      case json::value_t::boolean:
      case json::value_t::number_integer:
      case json::value_t::number_unsigned:
      case json::value_t::number_float:
      case json::value_t::binary:
      case json::value_t::discarded:
        break;
    }
  }
  return {};
}

}  // namespace

std::expected<json, JsonError> parse(std::string_view text) { return Parser(text).run(); }

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p != end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t length = utf8_sequence_length(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

std::expected<void, JsonError> check_printable(const json& value, std::size_t enclosing) {
  return check_pending({{&value, enclosing}});
}

std::expected<void, JsonError> check_printable(const json::object_t& members,
                                               std::size_t enclosing) {
  std::vector<Pending> pending;
  if (auto opened = open_object(members, enclosing, pending); !opened) return opened;
  return check_pending(std::move(pending));
}

std::expected<void, JsonError> check_printable_text(std::string_view text) {
  if (is_valid_utf8(text)) return {};
  return std::unexpected(JsonError{"document holds text that is not valid UTF-8"});
}

std::string print_pretty(const json& value) {
  std::string out;
  print_pretty(value, out);
  return out;
}

void print_pretty(const json& value, std::string& out) { append_value(value, out, 0, true); }

std::string print_compact(const json& value) {
  std::string out;
  append_value(value, out, 0, false);
  return out;
}

std::string format_double(double value) {
  std::string out;
  append_double(value, out);
  return out;
}

std::string format_double_plain(double value) {
  std::string out;
  if (append_finite_or_name(value, out)) append_plain(shortest_decimal(value), out);
  return out;
}

}  // namespace vemo::json_text
