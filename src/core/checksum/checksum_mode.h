#pragma once

// Which of a document's three file checksums an operation recomputes or checks.

#include <string_view>

#include "core/error/error.h"

namespace vemo {

struct ChecksumMode {
  bool source = false;
  bool converted = false;
  bool snapshot = false;

  // "none", "source", "converted", "snapshot" or "all", matched byte for byte on the whole
  // text; anything else, the empty text included, is InvalidChecksumMode carrying the text.
  [[nodiscard]] static Result<ChecksumMode> parse(std::string_view text,
                                                  Error::Where where = Error::Where::current());

  // Whether any flag is set.
  bool any() const { return source || converted || snapshot; }

  bool operator==(const ChecksumMode&) const = default;
};

}  // namespace vemo
