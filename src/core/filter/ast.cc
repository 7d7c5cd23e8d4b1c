/*
 * Builds tree nodes through small factories that set the kind and its one payload, and tears trees
 * down iteratively. Expression holds the root as a const node.
 */
#include "core/filter/ast.h"

#include <utility>

namespace vemo::filter {

Node::~Node() {
  // Operands move to an explicit stack. Each node's children are moved out before the node is
  // released, so its own destructor finds an empty list and never recurses.
  std::vector<NodePtr> pending = std::move(operands);
  while (!pending.empty()) {
    NodePtr node = std::move(pending.back());
    pending.pop_back();
    for (NodePtr& child : node->operands) pending.push_back(std::move(child));
    node->operands.clear();
  }
}

NodePtr make_node(NodeKind kind, std::vector<NodePtr> operands) {
  auto node = std::make_unique<Node>();
  node->kind = kind;
  node->operands = std::move(operands);
  return node;
}

NodePtr make_unsupported(std::string_view what) {
  auto node = make_node(NodeKind::Unsupported);
  node->what = what;
  return node;
}

NodePtr make_literal(FilterValue value) {
  auto node = make_node(NodeKind::Literal);
  node->value = std::move(value);
  return node;
}

Expression::Expression(std::unique_ptr<const Node> root) : root_(std::move(root)) {}
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::~Expression() = default;

}  // namespace vemo::filter
