#pragma once

// The expression tree of a parsed filter. Only the node kinds the evaluator gives a meaning to
// keep their operands; every other form is one childless Unsupported node, whose value is Null.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/filter/filter.h"

namespace vemo::filter {

enum class NodeKind : std::uint8_t {
  Field,        // a member path from the top-level object: `path`
  Literal,      // `value`
  Not,          // NOT operands[0]
  And,          // operands[0] AND operands[1] AND ... (chains are kept flat)
  Or,           // operands[0] OR operands[1] OR ...
  Compare,      // operands[0] `compare` operands[1]
  IsTest,       // operands[0] IS `test`
  InList,       // operands[0] [NOT] IN (operands[1], ...)
  Between,      // operands[0] [NOT] BETWEEN operands[1] AND operands[2]
  Like,         // operands[0] [NOT] LIKE / ILIKE operands[1]
  Unsupported,  // `what` names the form
};

enum class CompareOp : std::uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

enum class IsTestKind : std::uint8_t { Null, NotNull, True, NotTrue, False, NotFalse };

struct Node;
using NodePtr = std::unique_ptr<Node>;

struct Node {
  NodeKind kind = NodeKind::Unsupported;
  CompareOp compare = CompareOp::Equal;
  IsTestKind test = IsTestKind::Null;
  bool negated = false;    // NOT IN, NOT BETWEEN, NOT LIKE
  bool fold_case = false;  // ILIKE
  std::vector<std::string> path;
  FilterValue value;
  std::string_view what;  // static text naming an unsupported form
  std::vector<NodePtr> operands;

  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  // Frees the operands without recursion: a chain of 100,000 comparisons is as deep as it is
  // long and must not exhaust the stack when it goes.
  ~Node();

  const Node& operand(std::size_t i) const { return *operands[i]; }
};

// Node kinds that evaluate their first operand first and may nest through it without bound
// ("a = b = c ...", "x IS NULL IS NULL ..."): the evaluator walks them iteratively.
inline bool is_chained(NodeKind kind) {
  switch (kind) {
    case NodeKind::Compare:
    case NodeKind::IsTest:
    case NodeKind::InList:
    case NodeKind::Between:
    case NodeKind::Like:
      return true;
    case NodeKind::Field:
    case NodeKind::Literal:
    case NodeKind::Not:
    case NodeKind::And:
    case NodeKind::Or:
    case NodeKind::Unsupported:
      return false;
  }
  return false;
}

NodePtr make_node(NodeKind kind, std::vector<NodePtr> operands = {});
NodePtr make_unsupported(std::string_view what);
NodePtr make_literal(FilterValue value);

}  // namespace vemo::filter
