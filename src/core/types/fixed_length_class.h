#pragma once

// A regular expression of the form ^[...]{n}$ whose class lists only printable ASCII characters
// and ranges of them: a text of exactly n bytes, each in the class. It matches what the regular
// expression matches (ECMAScript, anchored at both ends), without running it.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vemo {

class FixedLengthClass {
 public:
  // The pattern's test, or nothing when `source` does not have that form.
  static std::optional<FixedLengthClass> parse(std::string_view source) {
    if (!source.starts_with("^[") || !source.ends_with("}$")) return std::nullopt;
    FixedLengthClass out;
    std::size_t i = 2;
    const auto plain = [&](std::size_t at) {
      const char c = source[at];
      return c > 0x20 && c < 0x7F && c != '\\' && c != '[' && c != ']' && c != '^' && c != '-';
    };
    while (i < source.size() && source[i] != ']') {
      if (!plain(i)) return std::nullopt;
      const auto low = static_cast<unsigned char>(source[i]);
      auto high = low;
      if (i + 2 < source.size() && source[i + 1] == '-' && plain(i + 2)) {
        high = static_cast<unsigned char>(source[i + 2]);
        if (high < low) return std::nullopt;
        i += 2;
      }
      for (unsigned c = low; c <= high; ++c) out.allowed_[c] = true;
      ++i;
    }
    if (i == 2 || i + 1 >= source.size() || source[i + 1] != '{') return std::nullopt;
    const std::string_view count = source.substr(i + 2, source.size() - 2 - (i + 2));
    if (count.empty() || count.size() > 4) return std::nullopt;
    for (const char c : count) {
      if (c < '0' || c > '9') return std::nullopt;
      out.length_ = out.length_ * 10 + static_cast<std::size_t>(c - '0');
    }
    return out;
  }

  // Whether the regular expression matches `text`.
  bool matches(std::string_view text) const {
    if (text.size() != length_) return false;
    for (const char c : text) {
      if (!allowed_[static_cast<unsigned char>(c)]) return false;
    }
    return true;
  }

 private:
  std::array<bool, 256> allowed_{};
  std::size_t length_ = 0;
};

}  // namespace vemo
