#pragma once

#include <string_view>

namespace vemo::filter {

// Whether two texts are equal when ASCII letters are compared without regard to case; keywords
// and the names of special numbers are matched this way.
inline bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace vemo::filter
