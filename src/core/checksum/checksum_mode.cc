/*
 * Parses a checksum mode by exact lookup in a fixed table that pairs each accepted text with its
 * flag set.
 */
#include "core/checksum/checksum_mode.h"

#include <array>
#include <string>

namespace vemo {
namespace {

struct ModeText {
  std::string_view text;
  ChecksumMode mode;
};

// "none" leaves every flag false and "all" sets all three. The lookup stops at the first match, so
// each text appears once.
constexpr std::array<ModeText, 5> kModeTexts{{
    {"none", {}},
    {"source", {.source = true}},
    {"converted", {.converted = true}},
    {"snapshot", {.snapshot = true}},
    {"all", {.source = true, .converted = true, .snapshot = true}},
}};

}  // namespace

Result<ChecksumMode> ChecksumMode::parse(std::string_view text, Error::Where where) {
  for (const auto& entry : kModeTexts) {
    if (entry.text == text) return entry.mode;
  }
  return std::unexpected(Error::invalid_checksum_mode(std::string(text), where));
}

}  // namespace vemo
