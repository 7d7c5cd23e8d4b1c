/*
 * Parses SQL statements from tokenize into one QueryShape each, by recursive descent. Only whether
 * a statement is a single SELECT with no set operation, and the tree of its WHERE, are kept; every
 * other clause is read for its syntax and dropped. Expressions use precedence climbing:
 * parse_expression takes a prefix from parse_prefix, then folds in operators through parse_infix
 * while next_precedence rates the next token above its limit. Fields, literals, comparisons, AND,
 * OR, NOT, IS, IN lists, BETWEEN and LIKE get their own nodes, other accepted syntax a
 * make_unsupported node. One depth counter bounds recursion at kMaxNesting.
 */
#include "core/filter/parser.h"

#include <initializer_list>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "core/filter/ascii.h"
#include "core/filter/value.h"

// Moves the value of a Parsed<T> expression into `target`, or returns its error.
#define FILTER_ASSIGN_OR_RETURN(target, expression)              \
  do {                                                           \
    auto filter_result_ = (expression);                          \
    if (!filter_result_) {                                       \
      return std::unexpected(std::move(filter_result_.error())); \
    }                                                            \
    target = std::move(*filter_result_);                         \
  } while (false)

// Returns the error of a Parsed<void> expression, if it holds one.
#define FILTER_RETURN_IF_ERROR(expression)                       \
  do {                                                           \
    auto filter_result_ = (expression);                          \
    if (!filter_result_) {                                       \
      return std::unexpected(std::move(filter_result_.error())); \
    }                                                            \
  } while (false)

namespace vemo::filter {
namespace {

// Every parse step returns its value or the first SyntaxError, which the macros above pass
// straight up, so the first error ends the whole parse.
template <typename T>
using Parsed = std::expected<T, SyntaxError>;

// Binding strength of the operators, loosest first.
enum Precedence : int {
  // next_precedence gives kLowest to every token that is not an infix operator, and
  // parse_expression stops when the next precedence is at most its limit, so such a token always
  // ends an expression.
  kLowest = 0,
  kOr = 5,
  kXor = 7,
  kAnd = 10,
  // NOT takes its operand at this level: "NOT a = 1 AND b" reads as (NOT (a = 1)) AND b, since "="
  // binds tighter and AND looser.
  kNot = 15,
  kIs = 17,
  kComparison = 20,
  // Comparisons rank below this level, so in "a = b LIKE c" the right side of "=" is "b LIKE c".
  kPattern = 22,  // LIKE and its kin, IN, BETWEEN
  kOtherOperator = 25,
  kAdditive = 30,
  kMultiplicative = 40,
  kUnary = 50,
  kPostfix = 60,  // ::, [ ], COLLATE
};

// Words that cannot stand as an unquoted field name.
constexpr std::string_view kReserved[] = {
    "ALL",    "AND",      "ANY",    "AS",    "ASC",       "BETWEEN", "BY",    "CASE",    "CROSS",
    "DESC",   "DISTINCT", "ELSE",   "END",   "EXCEPT",    "FETCH",   "FROM",  "FULL",    "GROUP",
    "HAVING", "ILIKE",    "IN",     "INNER", "INTERSECT", "IS",      "JOIN",  "LEFT",    "LIKE",
    "LIMIT",  "NATURAL",  "OFFSET", "ON",    "OR",        "ORDER",   "OUTER", "QUALIFY", "RIGHT",
    "SELECT", "SOME",     "THEN",   "UNION", "USING",     "VALUES",  "WHEN",  "WHERE",   "WITH",
};

// Words that end a select item or a table reference instead of naming it.
constexpr std::string_view kClauseWords[] = {
    "FROM",  "WHERE",  "GROUP",  "HAVING",    "QUALIFY", "ORDER",   "LIMIT", "OFFSET",
    "FETCH", "UNION",  "EXCEPT", "INTERSECT", "MINUS",   "ON",      "USING", "JOIN",
    "INNER", "LEFT",   "RIGHT",  "FULL",      "CROSS",   "NATURAL", "OUTER", "WINDOW",
    "AS",    "SELECT", "WITH",   "VALUES",    "AND",     "OR",      "NOT",   "INTO",
};

// Words that may follow the first word of a type name ("DOUBLE PRECISION",
// "TIMESTAMP WITH TIME ZONE").
constexpr std::string_view kTypeWords[] = {"PRECISION", "VARYING", "UNSIGNED", "WITH",
                                           "WITHOUT",   "TIME",    "ZONE",     "LOCAL"};

// Only these words count as a unit after an INTERVAL value; any other word there is left for the
// caller.
constexpr std::string_view kIntervalUnits[] = {
    "YEAR",        "YEARS",        "MONTH",       "MONTHS",       "WEEK",    "WEEKS",  "DAY",
    "DAYS",        "HOUR",         "HOURS",       "MINUTE",       "MINUTES", "SECOND", "SECONDS",
    "MILLISECOND", "MILLISECONDS", "MICROSECOND", "MICROSECONDS", "QUARTER", "DECADE", "CENTURY"};

// Only Word tokens match, in any letter case, so a quoted "and" is always a name and never the
// keyword.
bool word_is(const Token& token, std::string_view keyword) {
  return token.kind == TokenKind::Word && equals_ignoring_case(token.text, keyword);
}

template <std::size_t N>
bool word_in(const Token& token, const std::string_view (&words)[N]) {
  for (std::string_view word : words) {
    if (word_is(token, word)) return true;
  }
  return false;
}

bool symbol_is(const Token& token, std::string_view symbol) {
  return token.kind == TokenKind::Symbol && token.text == symbol;
}

// "==" and "<=>" map to nothing here: next_precedence rates "<=>" as a comparison that becomes an
// unsupported node, while "==" is rated kLowest and so ends the expression where it stands.
std::optional<CompareOp> comparison_of(const Token& token) {
  if (token.kind != TokenKind::Symbol) return std::nullopt;
  if (token.text == "=") return CompareOp::Equal;
  if (token.text == "!=" || token.text == "<>") return CompareOp::NotEqual;
  if (token.text == "<") return CompareOp::Less;
  if (token.text == "<=") return CompareOp::LessEqual;
  if (token.text == ">") return CompareOp::Greater;
  if (token.text == ">=") return CompareOp::GreaterEqual;
  return std::nullopt;
}

class Parser {
 public:
  // The tokens end with one End token, which peek and next rely on.
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  Parsed<std::vector<QueryShape>> parse_statements() {
    std::vector<QueryShape> statements;
    while (true) {
      // Empty statements, as in ";;", are skipped, so an empty or blank text gives no statements
      // rather than an error.
      while (accept_symbol(";")) {
      }
      if (peek().kind == TokenKind::End) return statements;
      if (!starts_statement()) return std::unexpected(expected("a query"));
      QueryShape shape;
      FILTER_ASSIGN_OR_RETURN(shape, parse_query());
      statements.push_back(std::move(shape));
      // A statement must be followed by ";" or the end: "SELECT 1 SELECT 2" fails here with
      // "expected end of statement".
      if (peek().kind != TokenKind::End && !symbol_is(peek(), ";")) {
        return std::unexpected(expected("end of statement"));
      }
    }
  }

 private:
  // Counts one level of nesting for as long as it lives.
  class Nesting {
   public:
    // The counter goes up on entry and back down in the destructor, so early returns through the
    // macros leave it right. too_deep is checked after the increment, so it is true once more than
    // kMaxNesting levels are open.
    explicit Nesting(int& depth) : depth_(depth) { ++depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    ~Nesting() { --depth_; }
    bool too_deep() const { return depth_ > kMaxNesting; }

   private:
    int& depth_;
  };

  // ---- tokens

  const Token& peek(std::size_t ahead = 0) const {
    // Reading past the end keeps yielding the last token, which is End, so lookahead needs no
    // bounds checks.
    const std::size_t at = std::min(pos_ + ahead, tokens_.size() - 1);
    return tokens_[at];
  }
  const Token& next() {
    const Token& token = peek();
    // Never moves past End; the returned reference stays valid because tokens_ is not changed
    // while parsing.
    if (pos_ + 1 < tokens_.size()) ++pos_;
    return token;
  }
  bool accept_word(std::string_view keyword) {
    if (!word_is(peek(), keyword)) return false;
    next();
    return true;
  }
  bool accept_symbol(std::string_view symbol) {
    if (!symbol_is(peek(), symbol)) return false;
    next();
    return true;
  }
  Parsed<void> expect_word(std::string_view keyword) {
    if (accept_word(keyword)) return {};
    return std::unexpected(expected(keyword));
  }
  Parsed<void> expect_symbol(std::string_view symbol) {
    if (accept_symbol(symbol)) return {};
    return std::unexpected(expected(fmt::format("\"{}\"", symbol)));
  }

  SyntaxError error_here(std::string_view what) const {
    return SyntaxError{fmt::format("{}{}", what, position_text(peek().line, peek().column))};
  }
  // The message names the token as written, or "end of input", at that token's position: expecting
  // ")" at x gives 'expected ")", found x at line L, column C'.
  SyntaxError expected(std::string_view what) const {
    const Token& token = peek();
    const std::string found =
        token.kind == TokenKind::End ? std::string("end of input") : std::string(token.source);
    return error_here(fmt::format("expected {}, found {}", what, found));
  }
  SyntaxError too_deep() const {
    return error_here(fmt::format("nesting deeper than {} levels", kMaxNesting));
  }

  // Called with ahead = 1 after an "(" to tell a parenthesized query from a parenthesized
  // expression or join.
  bool starts_query(std::size_t ahead = 0) const {
    const Token& token = peek(ahead);
    return word_is(token, "SELECT") || word_is(token, "WITH") || word_is(token, "VALUES");
  }
  bool starts_statement() const { return starts_query() || symbol_is(peek(), "("); }

  // ---- queries

  Parsed<QueryShape> parse_query() {
    Nesting nesting(depth_);
    if (nesting.too_deep()) return std::unexpected(too_deep());
    if (accept_word("WITH")) FILTER_RETURN_IF_ERROR(parse_common_table_expressions());
    QueryShape shape;
    FILTER_ASSIGN_OR_RETURN(shape, parse_set_operand());
    // Operands after a set operator are parsed and dropped; the first operand's WHERE stays in
    // shape, and single_select turns false so the set operation shows in the result.
    while (word_is(peek(), "UNION") || word_is(peek(), "EXCEPT") || word_is(peek(), "INTERSECT") ||
           word_is(peek(), "MINUS")) {
      next();
      if (!accept_word("ALL")) accept_word("DISTINCT");
      QueryShape operand;
      FILTER_ASSIGN_OR_RETURN(operand, parse_set_operand());
      shape.single_select = false;
    }
    // ORDER BY and the limits follow the whole set operation, not each operand.
    FILTER_RETURN_IF_ERROR(parse_query_tail());
    return shape;
  }

  Parsed<void> parse_common_table_expressions() {
    // Each common table expression is a name, an optional column list, AS and a parenthesized
    // query, separated by commas.
    accept_word("RECURSIVE");
    do {
      FILTER_RETURN_IF_ERROR(parse_name());
      if (symbol_is(peek(), "(")) FILTER_RETURN_IF_ERROR(parse_name_list());
      FILTER_RETURN_IF_ERROR(expect_word("AS"));
      FILTER_RETURN_IF_ERROR(parse_subquery());
    } while (accept_symbol(","));
    return {};
  }

  Parsed<QueryShape> parse_set_operand() {
    if (word_is(peek(), "SELECT")) return parse_select();
    if (accept_word("VALUES")) {
      // Each row is "(" list ")", rows separated by commas; "()" is accepted as an empty row.
      do {
        FILTER_RETURN_IF_ERROR(expect_symbol("("));
        FILTER_RETURN_IF_ERROR(parse_expression_list(")"));
      } while (accept_symbol(","));
      return QueryShape{};
    }
    if (symbol_is(peek(), "(")) {
      FILTER_RETURN_IF_ERROR(parse_subquery());
      return QueryShape{};
    }
    return std::unexpected(expected("SELECT, VALUES or a query in parentheses"));
  }

  // "(" query ")"
  Parsed<void> parse_subquery() {
    FILTER_RETURN_IF_ERROR(expect_symbol("("));
    QueryShape ignored;
    FILTER_ASSIGN_OR_RETURN(ignored, parse_query());
    return expect_symbol(")");
  }

  Parsed<QueryShape> parse_select() {
    FILTER_RETURN_IF_ERROR(expect_word("SELECT"));
    // "DISTINCT ON (..)" takes an expression list; DISTINCT alone or ALL take nothing more.
    if (accept_word("DISTINCT")) {
      if (accept_word("ON")) {
        FILTER_RETURN_IF_ERROR(expect_symbol("("));
        FILTER_RETURN_IF_ERROR(parse_expression_list(")"));
      }
    } else {
      accept_word("ALL");
    }
    do {
      FILTER_RETURN_IF_ERROR(parse_select_item());
    } while (accept_symbol(","));
    if (accept_word("FROM")) {
      do {
        FILTER_RETURN_IF_ERROR(parse_table_with_joins());
      } while (accept_symbol(","));
    }
    QueryShape shape;
    shape.single_select = true;
    // Select items, FROM, GROUP BY, HAVING and QUALIFY are parsed in full, so their syntax errors
    // still fail the statement, but only the WHERE tree is kept.
    if (accept_word("WHERE")) FILTER_ASSIGN_OR_RETURN(shape.where, parse_expression(kLowest));
    if (accept_word("GROUP")) {
      FILTER_RETURN_IF_ERROR(expect_word("BY"));
      if (!accept_word("ALL")) FILTER_RETURN_IF_ERROR(parse_expressions());
    }
    if (accept_word("HAVING")) FILTER_RETURN_IF_ERROR(skip_expression());
    if (accept_word("QUALIFY")) FILTER_RETURN_IF_ERROR(skip_expression());
    return shape;
  }

  Parsed<void> parse_select_item() {
    // A bare "*" takes no alias; "t.*" is read as an expression through parse_field_or_call.
    if (accept_symbol("*")) return {};
    FILTER_RETURN_IF_ERROR(skip_expression());
    return parse_optional_alias();
  }

  // [AS] name, where a name that begins a clause is no alias.
  Parsed<void> parse_optional_alias() {
    // After AS the alias must be a name, so reserved words fail there. Without AS, a quoted word
    // or any unquoted word outside kClauseWords is taken, so in "SELECT a FROM t" FROM ends the
    // item instead of naming it.
    if (accept_word("AS")) return parse_name();
    const Token& token = peek();
    if (token.kind == TokenKind::QuotedWord ||
        (token.kind == TokenKind::Word && !word_in(token, kClauseWords))) {
      next();
    }
    return {};
  }

  Parsed<void> parse_table_with_joins() {
    FILTER_RETURN_IF_ERROR(parse_table_factor());
    while (true) {
      // `before` tells a join prefix without JOIN, such as "LEFT x", which is an error, from no
      // join at all, which ends the list.
      const std::size_t before = pos_;
      const bool natural = accept_word("NATURAL");
      // NATURAL and CROSS joins take no ON or USING; for the others the constraint is read only
      // when ON or USING follows.
      bool needs_constraint = !natural;
      if (accept_word("CROSS")) {
        needs_constraint = false;
      } else if (accept_word("LEFT") || accept_word("RIGHT") || accept_word("FULL")) {
        accept_word("OUTER");
      } else {
        accept_word("INNER");
      }
      if (!accept_word("JOIN")) {
        if (pos_ != before) return std::unexpected(expected("JOIN"));
        return {};
      }
      FILTER_RETURN_IF_ERROR(parse_table_factor());
      if (!needs_constraint) continue;
      if (accept_word("ON")) {
        FILTER_RETURN_IF_ERROR(skip_expression());
      } else if (accept_word("USING")) {
        FILTER_RETURN_IF_ERROR(parse_name_list());
      }
    }
  }

  Parsed<void> parse_table_factor() {
    Nesting nesting(depth_);
    if (nesting.too_deep()) return std::unexpected(too_deep());
    if (symbol_is(peek(), "(")) {
      // After "(", a query makes a derived table; anything else is a parenthesized join list.
      if (starts_query(1)) {
        FILTER_RETURN_IF_ERROR(parse_subquery());
      } else {
        next();
        FILTER_RETURN_IF_ERROR(parse_table_with_joins());
        FILTER_RETURN_IF_ERROR(expect_symbol(")"));
      }
    } else {
      // A dotted name such as "schema.table", optionally followed by an argument list like a
      // function call.
      do {
        FILTER_RETURN_IF_ERROR(parse_name());
      } while (accept_symbol("."));
      if (accept_symbol("(")) FILTER_RETURN_IF_ERROR(parse_expression_list(")"));
    }
    FILTER_RETURN_IF_ERROR(parse_optional_alias());
    if (symbol_is(peek(), "(")) return parse_name_list();
    return {};
  }

  // ORDER BY, LIMIT, OFFSET and FETCH, in the usual order or with OFFSET before LIMIT.
  Parsed<void> parse_query_tail() {
    if (accept_word("ORDER")) {
      FILTER_RETURN_IF_ERROR(expect_word("BY"));
      do {
        FILTER_RETURN_IF_ERROR(skip_expression());
        if (!accept_word("ASC")) accept_word("DESC");
        // NULLS must be followed by FIRST or LAST.
        if (accept_word("NULLS") && !accept_word("FIRST")) {
          FILTER_RETURN_IF_ERROR(expect_word("LAST"));
        }
      } while (accept_symbol(","));
    }
    // The flags let LIMIT and OFFSET appear once each, in either order; a second LIMIT ends the
    // tail and then fails where the statement must end.
    bool limit = false;
    bool offset = false;
    while (true) {
      if (!limit && accept_word("LIMIT")) {
        limit = true;
        if (!accept_word("ALL")) FILTER_RETURN_IF_ERROR(skip_expression());
        // The "LIMIT a, b" form takes a second expression.
        if (accept_symbol(",")) FILTER_RETURN_IF_ERROR(skip_expression());
      } else if (!offset && accept_word("OFFSET")) {
        offset = true;
        FILTER_RETURN_IF_ERROR(skip_expression());
        if (!accept_word("ROWS")) accept_word("ROW");
      } else {
        break;
      }
    }
    if (accept_word("FETCH")) {
      if (!accept_word("FIRST")) FILTER_RETURN_IF_ERROR(expect_word("NEXT"));
      // The row count is optional, as in "FETCH FIRST ROW ONLY".
      if (!word_is(peek(), "ROW") && !word_is(peek(), "ROWS")) {
        FILTER_RETURN_IF_ERROR(skip_expression());
      }
      if (!accept_word("ROWS")) FILTER_RETURN_IF_ERROR(expect_word("ROW"));
      if (accept_word("WITH")) return expect_word("TIES");
      return expect_word("ONLY");
    }
    return {};
  }

  Parsed<void> parse_name() {
    const Token& token = peek();
    // A quoted word is a name whatever it spells; an unquoted one must not be in kReserved.
    if (token.kind == TokenKind::QuotedWord ||
        (token.kind == TokenKind::Word && !word_in(token, kReserved))) {
      next();
      return {};
    }
    return std::unexpected(expected("a name"));
  }

  // "(" name, ... ")"
  Parsed<void> parse_name_list() {
    FILTER_RETURN_IF_ERROR(expect_symbol("("));
    do {
      FILTER_RETURN_IF_ERROR(parse_name());
    } while (accept_symbol(","));
    return expect_symbol(")");
  }

  // ---- expressions

  Parsed<void> skip_expression() {
    // The tree is built and thrown away, so a skipped expression meets the same syntax rules and
    // nesting limit as a kept one.
    NodePtr ignored;
    FILTER_ASSIGN_OR_RETURN(ignored, parse_expression(kLowest));
    return {};
  }

  // expression, ... (at least one)
  Parsed<void> parse_expressions() {
    do {
      FILTER_RETURN_IF_ERROR(skip_expression());
    } while (accept_symbol(","));
    return {};
  }

  // The rest of a list whose opening bracket was taken: expressions separated by commas, maybe
  // none, then `close`.
  Parsed<void> parse_expression_list(std::string_view close) {
    // "()" is an empty list; otherwise at least one expression must come before `close`.
    if (accept_symbol(close)) return {};
    FILTER_RETURN_IF_ERROR(parse_expressions());
    return expect_symbol(close);
  }

  Parsed<NodePtr> parse_expression(int min_precedence) {
    Nesting nesting(depth_);
    // Each expression level, each parenthesized one included, counts toward the nesting limit.
    if (nesting.too_deep()) return std::unexpected(too_deep());
    NodePtr left;
    FILTER_ASSIGN_OR_RETURN(left, parse_prefix());
    // Operators of one level apply to the tree built so far in a loop, so a long chain such as
    // "a AND b AND c ..." costs no recursion.
    while (true) {
      // For "a = 1 AND b = 2 OR c" at kLowest: "=" (20) makes Compare(a, 1), whose right side
      // stops at AND (10 ≤ 20); AND (10) reads its right side at kAnd, taking "b = 2" and stopping
      // at OR (5 ≤ 10); OR then gives Or(And(a = 1, b = 2), c). A right side read at its
      // operator's level stops at that same operator, so equal operators group from the left.
      const int precedence = next_precedence();
      if (precedence <= min_precedence) return left;
      FILTER_ASSIGN_OR_RETURN(left, parse_infix(std::move(left), precedence));
    }
  }

  int next_precedence() const {
    const Token& token = peek();
    if (token.kind == TokenKind::Word) {
      if (word_is(token, "OR")) return kOr;
      if (word_is(token, "XOR")) return kXor;
      if (word_is(token, "AND")) return kAnd;
      if (word_is(token, "IS")) return kIs;
      if (word_is(token, "DIV")) return kMultiplicative;
      if (word_is(token, "COLLATE")) return kPostfix;
      // NOT counts as an infix operator only before IN, BETWEEN, LIKE, ILIKE, SIMILAR, RLIKE or
      // REGEXP; elsewhere it is kLowest, so in "a NOT b" the expression ends at NOT.
      const Token& pattern = word_is(token, "NOT") ? peek(1) : token;
      if (word_is(pattern, "IN") || word_is(pattern, "BETWEEN") || word_is(pattern, "LIKE") ||
          word_is(pattern, "ILIKE") || word_is(pattern, "SIMILAR") || word_is(pattern, "RLIKE") ||
          word_is(pattern, "REGEXP")) {
        return kPattern;
      }
      return kLowest;
    }
    if (token.kind != TokenKind::Symbol) return kLowest;
    if (comparison_of(token) || token.text == "<=>") return kComparison;
    if (token.text == "+" || token.text == "-") return kAdditive;
    if (token.text == "*" || token.text == "/" || token.text == "%") return kMultiplicative;
    // "::" and "[" bind tightest, so in "a + b::int" only b is cast.
    if (token.text == "::" || token.text == "[") return kPostfix;
    if (token.text == "||" || token.text == "|" || token.text == "&" || token.text == "^" ||
        token.text == "<<" || token.text == ">>" || token.text == "->" || token.text == "->>") {
      return kOtherOperator;
    }
    return kLowest;
  }

  Parsed<NodePtr> parse_infix(NodePtr left, int precedence) {
    const Token& token = peek();
    if (word_is(token, "AND") || word_is(token, "OR")) {
      return parse_logical(std::move(left), word_is(token, "AND") ? NodeKind::And : NodeKind::Or,
                           precedence);
    }
    if (word_is(token, "IS")) return parse_is(std::move(left));
    if (const auto op = comparison_of(token)) {
      next();
      return parse_comparison(std::move(left), *op);
    }
    if (token.kind == TokenKind::Symbol && token.text == "::") {
      next();
      FILTER_RETURN_IF_ERROR(parse_data_type());
      return make_unsupported("cast");
    }
    if (token.kind == TokenKind::Symbol && token.text == "[") {
      next();
      FILTER_RETURN_IF_ERROR(parse_subscript());
      return make_unsupported("subscript");
    }
    if (word_is(token, "COLLATE")) {
      next();
      do {
        FILTER_RETURN_IF_ERROR(parse_name());
      } while (accept_symbol("."));
      return make_unsupported("collation");
    }
    // Here the token is NOT before a pattern word, a pattern word, or another operator; NOT is
    // consumed first so that each form below can take its negation. NOT before RLIKE or REGEXP
    // reaches the generic case, where it is dropped with the rest.
    const bool negated = accept_word("NOT");
    if (accept_word("IN")) return parse_in(std::move(left), negated);
    if (accept_word("BETWEEN")) return parse_between(std::move(left), negated);
    if (word_is(peek(), "LIKE") || word_is(peek(), "ILIKE")) {
      // next returns the token it moved past, so this both consumes the word and records whether
      // it was ILIKE.
      const bool fold_case = word_is(next(), "ILIKE");
      return parse_like(std::move(left), negated, fold_case);
    }
    if (accept_word("SIMILAR")) {
      FILTER_RETURN_IF_ERROR(expect_word("TO"));
      FILTER_RETURN_IF_ERROR(skip_operand(kPattern));
      if (accept_word("ESCAPE")) FILTER_RETURN_IF_ERROR(skip_operand(kPattern));
      return make_unsupported("SIMILAR TO");
    }
    // RLIKE, REGEXP, XOR, DIV, <=> and the arithmetic, string and bitwise operators.
    next();
    // The operator was consumed just above. Its right operand is read at the operator's own level,
    // so "a + b * c" takes "b * c" whole and "a + b + c" folds from the left; the whole becomes
    // one unsupported node and the left side is dropped.
    FILTER_RETURN_IF_ERROR(skip_operand(precedence));
    return make_unsupported("operator");
  }

  Parsed<void> skip_operand(int precedence) {
    NodePtr ignored;
    FILTER_ASSIGN_OR_RETURN(ignored, parse_expression(precedence));
    return {};
  }

  // Chains of one logical operator stay one node with many operands.
  Parsed<NodePtr> parse_logical(NodePtr left, NodeKind kind, int precedence) {
    // The right operand is read at the operator's own level, so it stops at the next same
    // operator, and the loop in parse_expression brings that one back here.
    next();
    NodePtr right;
    FILTER_ASSIGN_OR_RETURN(right, parse_expression(precedence));
    // When the left side already is a node of this kind the new operand joins it, so "a AND b AND
    // c" is one And of three operands; a parenthesized chain on the left, "(a AND b) AND c",
    // merges the same way.
    if (left->kind != kind) {
      std::vector<NodePtr> operands;
      operands.push_back(std::move(left));
      left = make_node(kind, std::move(operands));
    }
    left->operands.push_back(std::move(right));
    return left;
  }

  Parsed<NodePtr> parse_is(NodePtr left) {
    next();
    const bool negated = accept_word("NOT");
    IsTestKind test;
    if (accept_word("NULL")) {
      test = negated ? IsTestKind::NotNull : IsTestKind::Null;
    } else if (accept_word("TRUE")) {
      test = negated ? IsTestKind::NotTrue : IsTestKind::True;
    } else if (accept_word("FALSE")) {
      test = negated ? IsTestKind::NotFalse : IsTestKind::False;
    } else if (accept_word("UNKNOWN")) {
      // "IS [NOT] UNKNOWN" and "IS [NOT] DISTINCT FROM" give unsupported nodes, the NOT included.
      return make_unsupported("IS UNKNOWN");
    } else if (accept_word("DISTINCT")) {
      FILTER_RETURN_IF_ERROR(expect_word("FROM"));
      FILTER_RETURN_IF_ERROR(skip_operand(kIs));
      return make_unsupported("IS DISTINCT FROM");
    } else {
      return std::unexpected(expected("NULL, TRUE, FALSE, UNKNOWN or DISTINCT FROM"));
    }
    std::vector<NodePtr> operands;
    operands.push_back(std::move(left));
    auto node = make_node(NodeKind::IsTest, std::move(operands));
    node->test = test;
    return node;
  }

  Parsed<NodePtr> parse_comparison(NodePtr left, CompareOp op) {
    // "= ANY (..)", "= ALL (..)" and "= SOME (..)" take a subquery or a list and give an
    // unsupported node; only a following "(" makes the word start this form.
    if ((word_is(peek(), "ANY") || word_is(peek(), "ALL") || word_is(peek(), "SOME")) &&
        symbol_is(peek(1), "(")) {
      next();
      FILTER_RETURN_IF_ERROR(parse_parenthesized_operand());
      return make_unsupported("ANY or ALL comparison");
    }
    NodePtr right;
    // The right side is read at kComparison, so arithmetic and pattern operators bind into it but
    // a second comparison does not: "a = b = c" is (a = b) = c.
    FILTER_ASSIGN_OR_RETURN(right, parse_expression(kComparison));
    std::vector<NodePtr> operands;
    operands.push_back(std::move(left));
    operands.push_back(std::move(right));
    auto node = make_node(NodeKind::Compare, std::move(operands));
    node->compare = op;
    return node;
  }

  // "(" followed by a query or a list of expressions, then ")".
  Parsed<void> parse_parenthesized_operand() {
    // A query right after the "(" makes a subquery; otherwise an expression list, maybe empty.
    if (starts_query(1)) return parse_subquery();
    FILTER_RETURN_IF_ERROR(expect_symbol("("));
    return parse_expression_list(")");
  }

  Parsed<NodePtr> parse_in(NodePtr left, bool negated) {
    FILTER_RETURN_IF_ERROR(expect_symbol("("));
    // "x IN (SELECT ..)" becomes unsupported. A list becomes an InList whose first operand is x,
    // followed by the items; "x IN ()" gives an InList holding only x.
    if (starts_query()) {
      QueryShape ignored;
      FILTER_ASSIGN_OR_RETURN(ignored, parse_query());
      FILTER_RETURN_IF_ERROR(expect_symbol(")"));
      return make_unsupported("IN subquery");
    }
    std::vector<NodePtr> operands;
    operands.push_back(std::move(left));
    if (!accept_symbol(")")) {
      do {
        NodePtr item;
        // Items are full expressions read at kLowest, since the commas and ")" end them.
        FILTER_ASSIGN_OR_RETURN(item, parse_expression(kLowest));
        operands.push_back(std::move(item));
      } while (accept_symbol(","));
      FILTER_RETURN_IF_ERROR(expect_symbol(")"));
    }
    auto node = make_node(NodeKind::InList, std::move(operands));
    node->negated = negated;
    return node;
  }

  Parsed<NodePtr> parse_between(NodePtr left, bool negated) {
    NodePtr low, high;
    // The bounds are read at kPattern, above kAnd, so in "x BETWEEN 1 AND 2 AND y" the first AND
    // separates the bounds and the second joins Between(x, 1, 2) with y.
    FILTER_ASSIGN_OR_RETURN(low, parse_expression(kPattern));
    FILTER_RETURN_IF_ERROR(expect_word("AND"));
    FILTER_ASSIGN_OR_RETURN(high, parse_expression(kPattern));
    std::vector<NodePtr> operands;
    operands.push_back(std::move(left));
    operands.push_back(std::move(low));
    operands.push_back(std::move(high));
    auto node = make_node(NodeKind::Between, std::move(operands));
    node->negated = negated;
    return node;
  }

  // The ANY form's list and an ESCAPE clause are read but not used: a listed pattern is Null.
  Parsed<NodePtr> parse_like(NodePtr left, bool negated, bool fold_case) {
    NodePtr pattern;
    // "LIKE ANY (..)" and "LIKE ALL (..)": both words are consumed and the list parsed; the
    // pattern becomes unsupported while the Like node itself is still built.
    if ((word_is(peek(), "ANY") || word_is(peek(), "ALL")) && symbol_is(peek(1), "(")) {
      next();
      next();
      FILTER_RETURN_IF_ERROR(parse_expression_list(")"));
      pattern = make_unsupported("pattern list");
    } else {
      // Read at kPattern: "a LIKE 'x' AND b" stops at AND, while "||" (kOtherOperator) binds into
      // the pattern.
      FILTER_ASSIGN_OR_RETURN(pattern, parse_expression(kPattern));
    }
    if (accept_word("ESCAPE")) FILTER_RETURN_IF_ERROR(skip_operand(kPattern));
    std::vector<NodePtr> operands;
    operands.push_back(std::move(left));
    operands.push_back(std::move(pattern));
    auto node = make_node(NodeKind::Like, std::move(operands));
    node->negated = negated;
    node->fold_case = fold_case;
    return node;
  }

  // The rest of "[" index "]" or "[" from ":" to "]", either bound optional in a slice.
  Parsed<void> parse_subscript() {
    // Accepts "[i]", "[a:b]", "[:b]", "[a:]" and "[:]".
    if (!symbol_is(peek(), ":")) FILTER_RETURN_IF_ERROR(skip_expression());
    if (accept_symbol(":") && !symbol_is(peek(), "]")) {
      FILTER_RETURN_IF_ERROR(skip_expression());
    }
    return expect_symbol("]");
  }

  // A type name: words, an optional "(" argument list ")", and "[]" suffixes.
  Parsed<void> parse_data_type() {
    // Any word, reserved or not, may start a type; kTypeWords then extend it, as in "DOUBLE
    // PRECISION" or "TIMESTAMP WITH TIME ZONE".
    if (peek().kind != TokenKind::Word && peek().kind != TokenKind::QuotedWord) {
      return std::unexpected(expected("a data type"));
    }
    next();
    while (word_in(peek(), kTypeWords)) next();
    if (accept_symbol("(")) {
      do {
        const TokenKind kind = peek().kind;
        // Arguments are numbers or words, as in "VARCHAR(10)" or "NUMERIC(10, 2)".
        if (kind != TokenKind::Number && kind != TokenKind::Word) {
          return std::unexpected(expected("a type argument"));
        }
        next();
      } while (accept_symbol(","));
      FILTER_RETURN_IF_ERROR(expect_symbol(")"));
    }
    while (accept_symbol("[")) {
      // Array suffixes are "[]" or a sized "[3]".
      if (peek().kind == TokenKind::Number) next();
      FILTER_RETURN_IF_ERROR(expect_symbol("]"));
    }
    return {};
  }

  Parsed<NodePtr> parse_prefix() {
    const Token& token = peek();
    switch (token.kind) {
      case TokenKind::Number: {
        next();
        // A number that read_double does not turn into a double stays a literal of its written
        // text.
        const auto number = read_double(token.text);
        if (number) return make_literal(*number);
        return make_literal(token.text);
      }
      case TokenKind::String:
        next();
        return make_literal(token.text);
      case TokenKind::OtherLiteral:
      // Literals the lexer marks OtherLiteral and every placeholder are Null literals.
      case TokenKind::Placeholder:
        next();
        return make_literal(Null{});
      case TokenKind::QuotedWord:
        // A quoted word always starts a field path or call, even when it spells a keyword.
        return parse_field_or_call();
      case TokenKind::Symbol:
        return parse_symbol_prefix();
      case TokenKind::Word:
        return parse_word_prefix();
      case TokenKind::End:
        break;
    }
    return std::unexpected(expected("an expression"));
  }

  Parsed<NodePtr> parse_symbol_prefix() {
    const Token& token = peek();
    if (token.text == "(") return parse_parenthesized();
    if (token.text == "[") {
      next();
      FILTER_RETURN_IF_ERROR(parse_expression_list("]"));
      return make_unsupported("array");
    }
    // A sign is an operator here, so "-1" is an unsupported unary-operator node, not a Number
    // literal.
    if (token.text == "-" || token.text == "+" || token.text == "~") {
      next();
      FILTER_RETURN_IF_ERROR(skip_operand(kUnary));
      return make_unsupported("unary operator");
    }
    return std::unexpected(expected("an expression"));
  }

  Parsed<NodePtr> parse_word_prefix() {
    const Token& token = peek();
    if (accept_word("TRUE")) return make_literal(true);
    if (accept_word("FALSE")) return make_literal(false);
    if (accept_word("NULL")) return make_literal(Null{});
    if (accept_word("NOT")) {
      if (word_is(peek(), "EXISTS")) return parse_exists();
      NodePtr operand;
      FILTER_ASSIGN_OR_RETURN(operand, parse_expression(kNot));
      std::vector<NodePtr> operands;
      operands.push_back(std::move(operand));
      return make_node(NodeKind::Not, std::move(operands));
    }
    if (word_is(token, "CASE")) return parse_case();
    // EXISTS, CAST, TRY_CAST and SAFE_CAST start these forms only before "("; otherwise, not being
    // in kReserved, they are read as field names, as are DATE and its kin when no string follows.
    if (word_is(token, "EXISTS") && symbol_is(peek(1), "(")) return parse_exists();
    if ((word_is(token, "CAST") || word_is(token, "TRY_CAST") || word_is(token, "SAFE_CAST")) &&
        symbol_is(peek(1), "(")) {
      return parse_cast();
    }
    if (word_is(token, "INTERVAL")) return parse_interval();
    if (word_is(token, "ARRAY") && (symbol_is(peek(1), "[") || symbol_is(peek(1), "("))) {
      next();
      if (symbol_is(peek(), "(")) {
        FILTER_RETURN_IF_ERROR(parse_subquery());
      } else {
        next();
        FILTER_RETURN_IF_ERROR(parse_expression_list("]"));
      }
      return make_unsupported("array");
    }
    if ((word_is(token, "DATE") || word_is(token, "TIME") || word_is(token, "TIMESTAMP") ||
         word_is(token, "DATETIME")) &&
        peek(1).kind == TokenKind::String) {
      next();
      next();
      return make_unsupported("typed string");
    }
    const bool call = symbol_is(peek(1), "(");
    // Reserved words cannot start an expression, except LEFT and RIGHT called as functions, as in
    // "LEFT(name, 3)".
    if (word_in(token, kReserved) &&
        !(call && (word_is(token, "LEFT") || word_is(token, "RIGHT")))) {
      return std::unexpected(expected("an expression"));
    }
    return parse_field_or_call();
  }

  // name [. name ...] [( arguments )]: a field path, or a function call when arguments follow.
  // Names after the first may be keywords.
  Parsed<NodePtr> parse_field_or_call() {
    std::vector<std::string> path;
    // Each part is the token's text, quotes already removed: "codeStatus.conversion.status" gives
    // the path {"codeStatus", "conversion", "status"}. Parts after a "." may be reserved words, as
    // in "a.order".
    path.push_back(next().text);
    while (accept_symbol(".")) {
      const Token& part = peek();
      if (part.kind == TokenKind::Word || part.kind == TokenKind::QuotedWord) {
        path.push_back(next().text);
      } else if (accept_symbol("*")) {
        return make_unsupported("wildcard");
      } else {
        return std::unexpected(expected("a name after \".\""));
      }
    }
    // A path followed by "(" is a call, dotted or not, as in "schema.fn(x)"; calls become
    // unsupported nodes whatever their arguments.
    if (accept_symbol("(")) {
      FILTER_RETURN_IF_ERROR(parse_call_arguments());
      return make_unsupported("function call");
    }
    auto node = make_node(NodeKind::Field);
    node->path = std::move(path);
    return node;
  }

  // The rest of a call after "(": "*", or [DISTINCT | ALL] arguments, then ")".
  Parsed<void> parse_call_arguments() {
    // Accepts "count(*)", "f()" and "count(DISTINCT x)".
    if (accept_symbol("*")) return expect_symbol(")");
    if (!accept_word("DISTINCT")) accept_word("ALL");
    return parse_expression_list(")");
  }

  Parsed<NodePtr> parse_parenthesized() {
    if (starts_query(1)) {
      FILTER_RETURN_IF_ERROR(parse_subquery());
      return make_unsupported("subquery");
    }
    next();
    NodePtr inner;
    FILTER_ASSIGN_OR_RETURN(inner, parse_expression(kLowest));
    if (accept_symbol(",")) {
      FILTER_RETURN_IF_ERROR(parse_expressions());
      FILTER_RETURN_IF_ERROR(expect_symbol(")"));
      return make_unsupported("tuple");
    }
    FILTER_RETURN_IF_ERROR(expect_symbol(")"));
    // "(a)" yields the inner node itself, so parentheses only group and leave no node of their
    // own.
    return inner;
  }

  Parsed<NodePtr> parse_exists() {
    next();
    FILTER_RETURN_IF_ERROR(parse_subquery());
    return make_unsupported("EXISTS");
  }

  // CASE [operand] WHEN condition THEN result ... [ELSE result] END
  Parsed<NodePtr> parse_case() {
    next();
    // A simple CASE has an operand before the first WHEN; at least one WHEN ... THEN pair is
    // required.
    if (!word_is(peek(), "WHEN")) FILTER_RETURN_IF_ERROR(skip_expression());
    FILTER_RETURN_IF_ERROR(expect_word("WHEN"));
    do {
      FILTER_RETURN_IF_ERROR(skip_expression());
      FILTER_RETURN_IF_ERROR(expect_word("THEN"));
      FILTER_RETURN_IF_ERROR(skip_expression());
    } while (accept_word("WHEN"));
    if (accept_word("ELSE")) FILTER_RETURN_IF_ERROR(skip_expression());
    FILTER_RETURN_IF_ERROR(expect_word("END"));
    return make_unsupported("CASE");
  }

  // CAST ( expression AS type )
  Parsed<NodePtr> parse_cast() {
    // Moves past the CAST word and the "(" that parse_word_prefix has already seen.
    next();
    next();
    FILTER_RETURN_IF_ERROR(skip_expression());
    FILTER_RETURN_IF_ERROR(expect_word("AS"));
    FILTER_RETURN_IF_ERROR(parse_data_type());
    FILTER_RETURN_IF_ERROR(expect_symbol(")"));
    return make_unsupported("cast");
  }

  // INTERVAL value [unit [TO unit]]
  Parsed<NodePtr> parse_interval() {
    next();
    // The value is read at kUnary, so only postfix operators such as "::" join it; the unit, and
    // "TO unit" after it, are optional, as in "INTERVAL '1:30' HOUR TO MINUTE".
    FILTER_RETURN_IF_ERROR(skip_operand(kUnary));
    if (word_in(peek(), kIntervalUnits)) {
      next();
      if (accept_word("TO")) {
        if (!word_in(peek(), kIntervalUnits)) return std::unexpected(expected("an interval unit"));
        next();
      }
    }
    return make_unsupported("interval");
  }

  // Owned tokens, ending with End; pos_ indexes the current token and never passes End; depth_ is
  // the one counter every Nesting updates.
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

std::expected<std::vector<QueryShape>, SyntaxError> parse_statements(std::string_view sql) {
  auto tokens = tokenize(sql);
  // Lexical errors pass through unchanged, with the same message and position format as grammar
  // errors.
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  return Parser(std::move(*tokens)).parse_statements();
}

}  // namespace vemo::filter

#undef FILTER_ASSIGN_OR_RETURN
#undef FILTER_RETURN_IF_ERROR
