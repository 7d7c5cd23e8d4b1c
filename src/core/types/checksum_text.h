#pragma once

// The checksum fields of a document: 32 lower-case hexadecimal digits (an XXH3-128 digest).
// A value can only be made from a text that passed the check, on every path: reading a
// document, reading Python input, storing a computed digest.

#include <compare>
#include <expected>
#include <string>
#include <string_view>

namespace vemo {

// A failed check. Its message is the fixed text of kChecksumMismatch.
struct ConversionError {
  std::string message;

  const std::string& to_string() const { return message; }
};

inline constexpr std::string_view kChecksumPattern = "^[a-f0-9]{32}$";
inline constexpr std::string_view kChecksumMismatch = R"(doesn't match pattern "^[a-f0-9]{32}$")";

namespace checksum_text {

// Whether `text` matches kChecksumPattern. Any thread may call this.
bool matches(std::string_view text);

}  // namespace checksum_text

// One distinct type per checksum field, all alike; `Tag` only tells them apart.
template <typename Tag>
class ChecksumText {
 public:
  // The text is copied on success.
  [[nodiscard]] static std::expected<ChecksumText, ConversionError> from_str(
      std::string_view text) {
    if (!checksum_text::matches(text)) {
      return std::unexpected(ConversionError{std::string(kChecksumMismatch)});
    }
    return ChecksumText(std::string(text));
  }

  const std::string& str() const { return text_; }

  auto operator<=>(const ChecksumText&) const = default;

 private:
  explicit ChecksumText(std::string text) : text_(std::move(text)) {}

  std::string text_;
};

struct FileEntryChecksumTag {};
struct StabilizationStatusConvertedChecksumTag {};
struct AiVerificationStatusConvertedChecksumTag {};

using FileEntryChecksum = ChecksumText<FileEntryChecksumTag>;
using StabilizationStatusConvertedChecksum = ChecksumText<StabilizationStatusConvertedChecksumTag>;
using AiVerificationStatusConvertedChecksum =
    ChecksumText<AiVerificationStatusConvertedChecksumTag>;

template <typename T>
inline constexpr bool kIsChecksumText = false;
template <typename Tag>
inline constexpr bool kIsChecksumText<ChecksumText<Tag>> = true;

}  // namespace vemo
