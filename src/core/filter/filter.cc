/*
 * Turns filter text into an expression tree by parsing it as the WHERE clause of a fixed query.
 * The tree then picks units from an in-memory index or from the units stored under a root
 * directory. Parse failures become Filter errors.
 */
#include "core/filter/filter.h"

#include <utility>

#include "core/filter/parser.h"
#include "core/storage/loader.h"

namespace vemo::filter {
namespace {

// The statement a filter text completes; error positions count its 22 characters.
constexpr std::string_view kStatementPrefix = "SELECT * FROM _ WHERE ";

}  // namespace

Result<Expression> parse_filter(std::string_view text) {
  // The text completes the statement, so "a = 1" is parsed as "SELECT * FROM _ WHERE a = 1".
  std::string statement(kStatementPrefix);
  statement.append(text);
  auto statements = parse_statements(statement);
  if (!statements) {
    return std::unexpected(Error::filter("Failed to parse filter expression: sql parser error: " +
                                         statements.error().message));
  }
  if (statements->empty()) return std::unexpected(Error::filter("Empty filter expression"));
  QueryShape& first = statements->front();
  // Only the first parsed statement is inspected.
  if (!first.single_select) return std::unexpected(Error::filter("Unexpected query structure"));
  if (!first.where) return std::unexpected(Error::filter("No WHERE clause found"));
  return Expression(std::move(first.where));
}

Result<Selection> select_matching(const InMemoryIndex& index, std::string_view text) {
  auto expression = parse_filter(text);
  if (!expression) return std::unexpected(std::move(expression.error()));
  return select_units(index, [&](const CodeUnit& unit) { return matches(*expression, unit); });
}

Result<std::vector<CodeUnit>> load_matching(const std::filesystem::path& root,
                                            std::optional<std::string_view> text) {
  // Without filter text, every unit is loaded and nothing is parsed.
  if (!text) return loader::load_all_units(root);
  auto expression = parse_filter(*text);
  if (!expression) {
    // On a bad filter the registry is loaded first, so a registry that fails to load is reported
    // in place of the filter error; a loaded index is discarded.
    if (auto index = loader::load_registry(root); !index) {
      return std::unexpected(std::move(index.error()));
    }
    return std::unexpected(std::move(expression.error()));
  }
  return loader::load_units_where(root,
                                  [&](const CodeUnit& unit) { return matches(*expression, unit); });
}

}  // namespace vemo::filter
