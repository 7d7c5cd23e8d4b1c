/*
 * Builds the message texts of the enumerations: the expected-values list for an unknown JSON text,
 * and kind names.
 */
#include "core/types/enums.h"

#include <fmt/format.h>

namespace vemo {
namespace enums {

std::string expectation(const std::string_view* texts, std::size_t count) {
  // With two texts this gives "`read` or `write`"; with three, "one of `in`, `out`, `inout`".
  if (count == 2) return fmt::format("`{}` or `{}`", texts[0], texts[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", texts[i]);
  }
  return out;
}

}  // namespace enums

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::kDatabaseObject:
      return "DatabaseObject";
    case Kind::kScript:
      return "Script";
    case Kind::kEtl:
      return "Etl";
    case Kind::kParameterizedReference:
      return "ParameterizedReference";
  }
  return "";
}

std::string describe_optional_kind(const std::optional<Kind>& kind) {
  if (!kind) return "None";
  return fmt::format("Some({})", kind_name(*kind));
}

}  // namespace vemo
