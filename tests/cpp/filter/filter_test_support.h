#pragma once

// Parsing and evaluating filters in tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/filter/filter.h"
#include "core/types/json_text.h"

namespace vemo::filter::testing {

inline nlohmann::json document(std::string_view json) {
  auto parsed = json_text::parse(json);
  EXPECT_TRUE(parsed.has_value()) << json;
  return parsed ? *parsed : nlohmann::json();
}

// The value of `where` on `unit`; a parse failure fails the test and gives Null.
inline FilterValue value_of(std::string_view where, const nlohmann::json& unit) {
  auto expression = parse_filter(where);
  EXPECT_TRUE(expression.has_value()) << where << ": " << expression.error().message();
  if (!expression) return Null{};
  return evaluate(*expression, unit);
}

inline bool selects(std::string_view where, const nlohmann::json& unit) {
  return is_truthy(value_of(where, unit));
}

// The message of the error that parsing `where` gives; empty when it parses.
inline std::string parse_error(std::string_view where) {
  auto expression = parse_filter(where);
  if (expression) return {};
  EXPECT_EQ(expression.error().kind(), ErrorKind::FilterError);
  EXPECT_EQ(expression.error().code(), 1011);
  return expression.error().message();
}

inline std::string describe(const FilterValue& value) {
  if (std::holds_alternative<Null>(value)) return "Null";
  if (const auto* text = std::get_if<std::string>(&value)) return "Text '" + *text + "'";
  if (const auto* number = std::get_if<double>(&value)) {
    return "Number " + std::to_string(*number);
  }
  return std::get<bool>(value) ? "Bool true" : "Bool false";
}

}  // namespace vemo::filter::testing
