#pragma once

// The filter language: a SQL WHERE expression over the dotted field paths of a unit document
// ("codeStatus.conversion.status = 'completed' AND planning.wave <= 3"), parsed once per query
// and evaluated on the JSON value of every unit: a generic value, or the value of a record read
// from its fields where they stand.

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error/error.h"
#include "core/storage/in_memory.h"

namespace vemo::filter {

// The Null of the filter's value model: a missing field, a JSON null, and every expression the
// evaluator does not support.
struct Null {
  friend bool operator==(Null, Null) = default;
};

// The value of an expression on one unit: Null, Text, Number (a double) or Bool.
using FilterValue = std::variant<Null, std::string, double, bool>;

struct Node;

// A parsed WHERE expression. Immutable: one expression may be evaluated by many threads at once.
class Expression {
 public:
  explicit Expression(std::unique_ptr<const Node> root);
  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;
  ~Expression();

  const Node& root() const { return *root_; }

 private:
  std::unique_ptr<const Node> root_;
};

// Parses `text` as the WHERE expression of "SELECT * FROM _ WHERE " + text. Fails with
// FilterError: "Failed to parse filter expression: sql parser error: ..." (positions counted in
// that statement, so the text's first character is at column 23), "Unexpected query structure"
// when the statement is a set operation, and the other structural messages of the language.
[[nodiscard]] Result<Expression> parse_filter(std::string_view text);

// The value of `expression` on one unit's JSON value. Never fails: missing fields and
// unsupported expressions are Null, mismatched types fall back to comparing text forms.
FilterValue evaluate(const Expression& expression, const nlohmann::json& unit);

// Null and empty text are false, a Number is true unless it equals zero (NaN is true).
bool is_truthy(const FilterValue& value);

// Whether `expression` selects the unit: its value there is truthy.
bool matches(const Expression& expression, const nlohmann::json& unit);

// evaluate and matches on the JSON value of `unit` (CodeUnit::to_json_value), read from the
// record's fields where they stand, without building the value; the results are the same.
FilterValue evaluate(const Expression& expression, const CodeUnit& unit);
bool matches(const Expression& expression, const CodeUnit& unit);

// The positions of the units of `index` that the WHERE expression `text` selects, tested in one
// parallel pass (select_units). The errors of parse_filter.
[[nodiscard]] Result<Selection> select_matching(const InMemoryIndex& index, std::string_view text);

// The units of the registry under `root` that the WHERE expression `text` selects, in load order,
// each tested as it is loaded (loader::load_units_where); every unit without a filter
// (loader::load_all_units). The errors of loading the registry come before those of
// parse_filter, as when the whole registry is loaded before the filter is read.
[[nodiscard]] Result<std::vector<CodeUnit>> load_matching(const std::filesystem::path& root,
                                                          std::optional<std::string_view> text);

}  // namespace vemo::filter
