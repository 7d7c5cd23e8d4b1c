#include "core/filter/filter.h"

#include <utility>

#include "core/filter/parser.h"

namespace vemo::filter {
namespace {

// The statement a filter text completes; error positions count its 22 characters.
constexpr std::string_view kStatementPrefix = "SELECT * FROM _ WHERE ";

}  // namespace

Result<Expression> parse_filter(std::string_view text) {
  std::string statement(kStatementPrefix);
  statement.append(text);
  auto statements = parse_statements(statement);
  if (!statements) {
    return std::unexpected(Error::filter("Failed to parse filter expression: sql parser error: " +
                                         statements.error().message));
  }
  if (statements->empty()) return std::unexpected(Error::filter("Empty filter expression"));
  QueryShape& first = statements->front();
  if (!first.single_select) return std::unexpected(Error::filter("Unexpected query structure"));
  if (!first.where) return std::unexpected(Error::filter("No WHERE clause found"));
  return Expression(std::move(first.where));
}

}  // namespace vemo::filter
