/*
 * Turns JSON text into nlohmann::json values and back again. parse drives the shared parser
 * (parse_into) with a TreeSink, which places each event's value using an explicit stack of open
 * containers. The append_* functions write a value recursively; the pretty and compact layouts
 * differ only in line breaks, indentation and the space after a colon. Doubles go through
 * shortest_decimal, which takes the shortest round-trip digits from std::to_chars, and are then
 * laid out plainly or in exponent form. check_printable walks a value with its own work stack and
 * applies the parser's UTF-8 rule and depth limit to what the printers would write.
 */
#include "core/types/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include "core/types/json_parser.h"

namespace vemo::json_text {
namespace parser_detail {

// Whether a number token's absolute value is at least 1, found without converting it: the decimal
// exponent of its leading significant digit plus its written exponent. Expects text already in
// JSON number syntax, so front() exists and a sign or digit follows 'e'. Example: "-0.05e3" has
// lead -2 (the 5 sits in the hundredths place) and exponent 3; -2 + 3 = 1, so the result is true
// (the value is -50).
bool magnitude_at_least_one(std::string_view number) {
  std::size_t i = number.front() == '-' ? 1 : 0;
  std::int64_t lead = 0;  // decimal exponent of the leading significant digit
  bool found = false;
  for (; i < number.size() && is_digit(number[i]); ++i) {
    if (!found && number[i] != '0') {
      found = true;
      // Set to -1 so that the increment below puts the first significant integer digit at exponent
      // 0; each later digit adds one, so "123" ends at 2.
      lead = -1;
    }
    if (found) ++lead;
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && is_digit(number[i]); ++i) {
      if (!found) {
        // Before the first significant digit, each fraction digit moves the lead one place lower.
        // Once that digit is found, the remaining digits no longer matter.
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
      // The cap keeps exponent * 10 + 9 well inside int64, however many exponent digits there are.
      exponent = std::min<std::int64_t>(exponent * 10 + (number[i] - '0'), 1'000'000'000);
    }
    if (negative) exponent = -exponent;
  }
  return lead + exponent >= 0;
}

}  // namespace parser_detail

namespace {

using nlohmann::json;

// ---------------------------------------------------------------------------------------------
// Reading

// Builds the generic value from the parser's events.
class TreeSink {
 public:
  // Moves the finished tree out and leaves the sink empty, so call it once, after the parse.
  json take() { return std::move(root_); }

  void null() { next() = nullptr; }
  void boolean(bool value) { next() = value; }
  void signed_integer(std::int64_t value) { next() = value; }
  void unsigned_integer(std::uint64_t value) { next() = value; }
  void floating(double value) { next() = value; }
  void string(std::string_view text, bool) { next() = json::string_t(text); }
  // A repeated key replaces the earlier value in place.
  void key(std::string_view text, bool) {
    // For a repeated key, insert_or_assign resets the existing member to null and keeps its node,
    // so the later value wins. member_ points into that node, which stays where it is while other
    // keys are inserted, because the object is a std::map.
    member_ = &open_.back()
                   ->get_ref<json::object_t&>()
                   .insert_or_assign(json::string_t(text), json())
                   .first->second;
  }
  void begin_object() { open(json::object()); }
  void begin_array() { open(json::array()); }
  void end_object() { open_.pop_back(); }
  void end_array() { open_.pop_back(); }

 private:
  // Where the next value goes.
  json& next() {
    // With nothing open, the value is the whole document.
    if (open_.empty()) return root_;
    // An array's next value is a new element at its end. Appending can reallocate this array, but
    // any container opened inside an earlier element has already been closed and popped, so no
    // pointer in open_ refers into the moved storage.
    if (open_.back()->is_array()) return open_.back()->get_ref<json::array_t&>().emplace_back();
    // Each object member reaches the sink as a key followed by its value, so member_ is current
    // here even after a nested object has reused it.
    return *member_;
  }
  // Stores the empty container in its slot first, then records that slot so the container's
  // children go into it until its end event pops it.
  void open(json container) {
    json& slot = next();
    slot = std::move(container);
    open_.push_back(&slot);
  }

  json root_;
  std::vector<json*> open_;  // containers not yet closed, innermost last
  json* member_ = nullptr;   // the slot of the latest key
};

// ---------------------------------------------------------------------------------------------
// Writing

void append_escaped(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const char* run = text.data();
  const char* end = text.data() + text.size();
  for (const char* p = run; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    // Bytes from 0x20 up, other than quote and backslash, are copied as they stand; this includes
    // DEL and every non-ASCII byte. They gather in the run [run, p) and are appended with a single
    // call.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushes the pending run before this byte's escape, and starts the next run after the byte.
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
  // INT64_MIN and UINT64_MAX both take 20 characters, so 24 bytes always suffice and the result is
  // not checked.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// A finite double as the shortest decimal that reads back as it: the significant digits and
// the decimal exponent of the first one.
struct ShortestDecimal {
  bool negative = false;
  // Room for the at most 17 significant digits of a shortest round-trip double.
  char digits[20];
  std::size_t count = 0;
  int exponent = 0;
};

ShortestDecimal shortest_decimal(double value) {
  // to_chars writes the shortest digits as d.ddde±dd.
  char buffer[32];
  // Without a precision, scientific to_chars gives the shortest digits that read back as the same
  // double. For example, 1234.5 becomes "1.2345e+03", giving digits "12345", count 5 and exponent
  // 3. A single digit has no point, as in "1e+16".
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
  // from_chars accepts a leading minus but not a plus, so the plus is skipped here.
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
    // A leading digit at 10^e with e < 0 needs -e - 1 zeros after the point: 1.5e-7 gives "0.",
    // six zeros and "15".
    out.append(static_cast<std::size_t>(-decimal.exponent - 1), '0');
    out.append(decimal.digits, decimal.count);
    return;
  }
  const auto integer_digits = static_cast<std::size_t>(decimal.exponent) + 1;
  // When the digits end before the units place, zeros fill up to it: 1e23 has one digit and 24
  // integer places, so 23 zeros follow the 1.
  if (decimal.count <= integer_digits) {
    out.append(decimal.digits, decimal.count);
    out.append(integer_digits - decimal.count, '0');
  } else {
    // Otherwise the point splits the digits: 1234.5 has exponent 3 and four integer digits, giving
    // "1234.5".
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
  // Values outside exponents -5 to 15 use exponent form: 1.5e-7 gives "1.5e-7", and 1e16 gives
  // "1e16" with no point after its single digit.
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
  // ".0" keeps a whole value reading as a double rather than an integer: 1e15 prints as
  // "1000000000000000.0", and -0.0 goes from "-0" to "-0.0".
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
    // Each element starts a line one level deeper, and the closing bracket returns to the
    // container's level. [1,2] at depth 0 prints as the four lines "[", "  1,", "  2" and "]".
    append_line_break(out, depth + 1, pretty);
    append_value(elements[i], out, depth + 1, pretty);
  }
  append_line_break(out, depth, pretty);
  out.push_back(']');
}

void append_object(const json::object_t& members, std::string& out, std::size_t depth,
                   bool pretty) {
  // Empty containers return early, so they print as "{}" and "[]" in either layout.
  if (members.empty()) {
    out.append("{}");
    return;
  }
  out.push_back('{');
  bool first = true;
  // Members come out in the map's key order, which is ascending byte order.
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
  // An object that already stands in kMaxDepth containers would be level kMaxDepth + 1, so it is
  // refused. Scalars are never refused for depth, so a string inside 256 containers passes.
  if (enclosing >= kMaxDepth) return std::unexpected(too_deep());
  for (const auto& [key, member] : members) {
    // Keys are checked while their members are being queued, so a bad key fails before any of its
    // object's values are examined.
    if (auto checked = check_printable_text(key); !checked) return checked;
    pending.push_back({&member, enclosing + 1});
  }
  return {};
}

// A depth-first walk over an explicit stack: each popped entry is checked, and a container pushes
// its children with one more enclosing container. Memory grows with the number of queued values
// rather than with nesting, and the walk stops at the first failure.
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
        // These kinds print as numbers or as null, true or false, so there is nothing to check.
        break;
    }
  }
  return {};
}

}  // namespace

std::expected<json, JsonError> parse(std::string_view text) {
  TreeSink sink;
  // On failure the partial tree is dropped along with the sink, and the parser's error, position
  // included, is passed on unchanged.
  if (auto parsed = parse_into(text, sink); !parsed) return std::unexpected(parsed.error());
  return sink.take();
}

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p != end) {
    // An ASCII byte is valid on its own. Any other byte must start a complete sequence;
    // utf8_sequence_length returns 0 when it does not.
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t length = parser_detail::utf8_sequence_length(p, end);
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
  // Treats the members as an object standing in `enclosing` containers, just as the other overload
  // would treat that object wrapped in a json, but without building that json.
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

// Appends to `out` without clearing it.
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
  // Only finite values reach shortest_decimal, which scans for the 'e' that to_chars would not
  // write for "inf" or "nan".
  if (append_finite_or_name(value, out)) append_plain(shortest_decimal(value), out);
  return out;
}

}  // namespace vemo::json_text
