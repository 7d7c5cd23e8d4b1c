#pragma once

// The SQL grammar the filter is read with: statements that are queries, and the expressions
// inside them, parsed by precedence climbing. Only the WHERE expression of each top-level
// SELECT is kept; every other part of a statement is checked and dropped.

#include <expected>
#include <string_view>
#include <vector>

#include "core/filter/ast.h"
#include "core/filter/lexer.h"

namespace vemo::filter {

// Expressions and queries nested deeper than this are refused, so that parsing, evaluating and
// freeing a tree never recurse without bound.
inline constexpr int kMaxNesting = 50;

// What the filter needs of one statement.
struct QueryShape {
  bool single_select = false;  // the body is one SELECT, not a set operation or VALUES
  NodePtr where;               // that SELECT's WHERE expression, when it has one
};

// Parses the statements of `sql`, separated by ";". Every statement must be a query.
[[nodiscard]] std::expected<std::vector<QueryShape>, SyntaxError> parse_statements(
    std::string_view sql);

}  // namespace vemo::filter
