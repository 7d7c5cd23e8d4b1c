// Evaluation of a parsed filter on one unit's JSON value, given as a generic value or read from
// the record's fields.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/filter/ast.h"
#include "core/filter/filter.h"
#include "core/filter/like.h"
#include "core/filter/value.h"
#include "core/types/json_path.h"
#include "core/types/record_path.h"

namespace vemo::filter {
namespace {

// Declared ahead because the IN, BETWEEN, LIKE and chained helpers below evaluate their other
// operands through it, while it calls them in turn.
template <typename Unit>
FilterValue evaluate_node(const Node& node, const Unit& unit);

// A path that finds nothing yields Null, so a missing member reads as Null.
FilterValue lookup(const std::vector<std::string>& path, const nlohmann::json& unit) {
  const nlohmann::json* found = json_path::find(unit, path);
  return found ? from_json(*found) : Null{};
}

// The same on the unit's JSON value, read from the record's fields where they stand.
struct FieldValue {
  // Maps each kind of field reading to a filter value: an absent field becomes Null and an integer
  // becomes a double, so 3 reads as 3.0.
  FilterValue operator()(record_path::Absent) const { return Null{}; }
  FilterValue operator()(const nlohmann::json& value) const { return from_json(value); }
  FilterValue operator()(std::string_view text) const { return std::string(text); }
  FilterValue operator()(bool value) const { return value; }
  FilterValue operator()(std::int64_t value) const { return static_cast<double>(value); }
};

FilterValue lookup(const std::vector<std::string>& path, const CodeUnit& unit) {
  return record_path::visit(unit, std::span<const std::string>(path), FieldValue{});
}

// Turns a comparison's three-way result into the truth of the operator, e.g. LessEqual holds for
// Less or Equal; NotEqual holds for any ordering but Equal.
bool holds(CompareOp op, Ordering order) {
  switch (op) {
    case CompareOp::Equal:
      return order == Ordering::Equal;
    case CompareOp::NotEqual:
      return order != Ordering::Equal;
    case CompareOp::Less:
      return order == Ordering::Less;
    case CompareOp::LessEqual:
      return order == Ordering::Less || order == Ordering::Equal;
    case CompareOp::Greater:
      return order == Ordering::Greater;
    case CompareOp::GreaterEqual:
      return order == Ordering::Greater || order == Ordering::Equal;
  }
  return false;
}

// The negated truth tests share branches with their opposites, so IS NOT FALSE decides exactly
// like IS TRUE, and IS NOT TRUE like IS FALSE.
bool holds(IsTestKind test, const FilterValue& value) {
  switch (test) {
    case IsTestKind::Null:
      return std::holds_alternative<Null>(value);
    case IsTestKind::NotNull:
      return !std::holds_alternative<Null>(value);
    case IsTestKind::True:
    case IsTestKind::NotFalse:
      return is_truthy(value);
    case IsTestKind::False:
    case IsTestKind::NotTrue:
      return !is_truthy(value);
  }
  return false;
}

// IN compares text forms; Null items are skipped and a Null subject matches nothing, for
// NOT IN as well.
template <typename Unit>
bool in_list(const Node& node, const FilterValue& subject, const Unit& unit) {
  // Subject and items use separate scratch strings, so the item buffer can be reused on every
  // iteration while the subject's text stays intact.
  std::string subject_scratch;
  const auto subject_text = text_form(subject, subject_scratch);
  if (!subject_text) return false;
  std::string item_scratch;
  // Operand 0 is the subject. Items are evaluated one at a time and the first equal one ends the
  // loop, so later items are never evaluated.
  for (std::size_t i = 1; i < node.operands.size(); ++i) {
    const FilterValue item = evaluate_node(node.operand(i), unit);
    if (text_form(item, item_scratch) == subject_text) return !node.negated;
  }
  return node.negated;
}

template <typename Unit>
bool between(const Node& node, const FilterValue& subject, const Unit& unit) {
  const FilterValue low = evaluate_node(node.operand(1), unit);
  const FilterValue high = evaluate_node(node.operand(2), unit);
  // Numbers are compared only when all three values read as numbers; otherwise text forms are
  // ordered, and a value without one leaves the subject outside. Both bounds are inclusive: for 5
  // BETWEEN 1 AND 5, both 1 <= 5 and 5 <= 5 hold.
  const auto x = numeric_reading(subject), lo = numeric_reading(low), hi = numeric_reading(high);
  bool inside;
  if (x && lo && hi) {
    inside = *lo <= *x && *x <= *hi;
  } else {
    std::string scratch_x, scratch_lo, scratch_hi;
    const auto text_x = text_form(subject, scratch_x), text_lo = text_form(low, scratch_lo),
               text_hi = text_form(high, scratch_hi);
    inside = text_x && text_lo && text_hi &&
             compare_texts(*text_lo, *text_x) != Ordering::Greater &&
             compare_texts(*text_x, *text_hi) != Ordering::Greater;
  }
  // Unequal booleans act as exclusive or: NOT BETWEEN flips the range test.
  return inside != node.negated;
}

template <typename Unit>
bool like(const Node& node, const FilterValue& subject, const Unit& unit) {
  const FilterValue pattern = evaluate_node(node.operand(1), unit);
  std::string scratch_text, scratch_pattern;
  const auto text = text_form(subject, scratch_text);
  const auto pattern_text = text_form(pattern, scratch_pattern);
  bool match = false;
  if (text && pattern_text) {
    // ILIKE lowercases both the text and the pattern before matching, so case is also ignored in
    // the pattern's literal characters.
    match = node.fold_case ? like_match(to_lower(*text), to_lower(*pattern_text))
                           : like_match(*text, *pattern_text);
  }
  return match != node.negated;
}

// A chained node applied to the value of its first operand.
template <typename Unit>
FilterValue apply_chained(const Node& node, FilterValue first, const Unit& unit) {
  // The first operand arrives already evaluated; only the remaining operands are evaluated here,
  // through the bounded recursion.
  switch (node.kind) {
    case NodeKind::Compare:
      return holds(node.compare, compare_values(first, evaluate_node(node.operand(1), unit)));
    case NodeKind::IsTest:
      return holds(node.test, first);
    case NodeKind::InList:
      return in_list(node, first, unit);
    case NodeKind::Between:
      return between(node, first, unit);
    case NodeKind::Like:
      return like(node, first, unit);
    case NodeKind::Field:
    case NodeKind::Literal:
    case NodeKind::Not:
    case NodeKind::And:
    case NodeKind::Or:
    case NodeKind::Unsupported:
      break;
  }
  return Null{};
}

template <typename Unit>
FilterValue evaluate_unchained(const Node& node, const Unit& unit) {
  // AND and OR stop at the first operand that decides the result and always yield a boolean. With
  // no operands, AND gives true and OR gives false.
  switch (node.kind) {
    case NodeKind::Field:
      return lookup(node.path, unit);
    case NodeKind::Literal:
      return node.value;
    case NodeKind::Not:
      return !is_truthy(evaluate_node(node.operand(0), unit));
    case NodeKind::And:
      for (const NodePtr& operand : node.operands) {
        if (!is_truthy(evaluate_node(*operand, unit))) return false;
      }
      return true;
    case NodeKind::Or:
      for (const NodePtr& operand : node.operands) {
        if (is_truthy(evaluate_node(*operand, unit))) return true;
      }
      return false;
    case NodeKind::Unsupported:
      return Null{};
    case NodeKind::Compare:
    case NodeKind::IsTest:
    case NodeKind::InList:
    case NodeKind::Between:
    case NodeKind::Like:
      // A chained node that reaches here goes back through evaluate_node, so its chain is still
      // walked in a loop.
      return evaluate_node(node, unit);
  }
  return Null{};
}

// Recurses only into operands other than the first of a chained node, whose nesting the parser
// bounds; the first operands of a chain are walked in a loop.
template <typename Unit>
FilterValue evaluate_node(const Node& node, const Unit& unit) {
  if (!is_chained(node.kind)) return evaluate_unchained(node, unit);
  const Node& first = node.operand(0);
  if (!is_chained(first.kind)) return apply_chained(node, evaluate_unchained(first, unit), unit);
  // Collects the links from the top down, following first operands until a non-chained node is
  // reached. For x IS NULL IS NULL, the list holds the outer test and then the inner one.
  std::vector<const Node*> chain;
  for (const Node* link = &node; is_chained(link->kind); link = &link->operand(0)) {
    chain.push_back(link);
  }
  // The last link is the innermost one. Its first operand starts the value, and the links are then
  // applied from the innermost outwards, each to the previous result.
  FilterValue value = evaluate_unchained(chain.back()->operand(0), unit);
  for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
    value = apply_chained(**link, std::move(value), unit);
  }
  return value;
}

}  // namespace

FilterValue evaluate(const Expression& expression, const nlohmann::json& unit) {
  return evaluate_node(expression.root(), unit);
}

// A unit matches when the value of the whole expression is truthy. The CodeUnit overloads below
// read fields through record_path instead of json_path.
bool matches(const Expression& expression, const nlohmann::json& unit) {
  return is_truthy(evaluate(expression, unit));
}

FilterValue evaluate(const Expression& expression, const CodeUnit& unit) {
  return evaluate_node(expression.root(), unit);
}

bool matches(const Expression& expression, const CodeUnit& unit) {
  return is_truthy(evaluate(expression, unit));
}

}  // namespace vemo::filter
