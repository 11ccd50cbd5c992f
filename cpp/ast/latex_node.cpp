/*
 * Compares and destroys LaTeX documents with explicit work lists instead of recursion, so a very
 * deep document does not exhaust the call stack. Equality pops a pair of nodes, compares what they
 * hold themselves and pushes the pairs of their children. The destructor moves child cells into a
 * list and empties each node it holds last before letting it die.
 */
#include "ast/latex_node.h"

#include <memory>
#include <utility>

namespace bq::ast {

namespace {

using LatexCell = std::shared_ptr<const LatexNode>;

// Moves the child cells out instead of copying them: a copy would leave the node as a second
// holder, and the destructor's test for a count of 1 would fail. Raw, Text and LineBreak have no
// children and no branch.
void take_latex_children(LatexNode& n, std::vector<LatexCell>& out) {
  auto take = [&](LatexRef& ref) {
    // A node emptied earlier comes through here again in its own destructor, with null references
    // to skip.
    if (ref.get() != nullptr) out.push_back(std::move(ref).release());
  };
  auto take_args = [&](std::vector<LatexArg>& args) {
    for (LatexArg& a : args)
      for (LatexRef& r : a.nodes) take(r);
  };
  std::visit(
      [&](auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, LatexNode::Command>) {
          take_args(v.args);
        } else if constexpr (std::is_same_v<V, LatexNode::Environment>) {
          take_args(v.args);
          take(v.body);
        } else if constexpr (std::is_same_v<V, LatexNode::Group> ||
                             std::is_same_v<V, LatexNode::Math> ||
                             std::is_same_v<V, LatexNode::DisplayMath>) {
          take(v.node);
        } else if constexpr (std::is_same_v<V, LatexNode::Superscript> ||
                             std::is_same_v<V, LatexNode::Subscript>) {
          take(v.base);
          take(v.script);
        } else if constexpr (std::is_same_v<V, LatexNode::Concat>) {
          for (LatexRef& r : v.nodes) take(r);
        }
      },
      n.node);
}

// Pushes the pairs of children of two nodes of the same variant; false when the nodes differ
// in anything but their children.
bool push_latex_child_pairs(const LatexNode& a, const LatexNode& b,
                            std::vector<std::pair<const LatexNode*, const LatexNode*>>& out) {
  auto push = [&](const LatexRef& x, const LatexRef& y) { out.emplace_back(x.get(), y.get()); };
  auto push_args = [&](const std::vector<LatexArg>& x, const std::vector<LatexArg>& y) {
    // Sizes are compared before any indexing, so y is never read past its end. Pairs pushed before
    // a later mismatch do no harm, since the caller then returns at once.
    if (x.size() != y.size()) return false;
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (x[k].kind != y[k].kind || x[k].nodes.size() != y[k].nodes.size()) return false;
      for (std::size_t n = 0; n < x[k].nodes.size(); ++n) push(x[k].nodes[n], y[k].nodes[n]);
    }
    return true;
  };
  return std::visit(
      [&](const auto& x) -> bool {
        using V = std::decay_t<decltype(x)>;
        // Throws if b holds another alternative, so the caller must compare the variant indices
        // first.
        const V& y = std::get<V>(b.node);
        if constexpr (std::is_same_v<V, LatexNode::Raw> || std::is_same_v<V, LatexNode::Text>) {
          return x.text == y.text;
        } else if constexpr (std::is_same_v<V, LatexNode::Command>) {
          return x.name == y.name && push_args(x.args, y.args);
        } else if constexpr (std::is_same_v<V, LatexNode::Environment>) {
          if (x.name != y.name || !push_args(x.args, y.args)) return false;
          push(x.body, y.body);
          return true;
        } else if constexpr (std::is_same_v<V, LatexNode::Group> ||
                             std::is_same_v<V, LatexNode::Math> ||
                             std::is_same_v<V, LatexNode::DisplayMath>) {
          push(x.node, y.node);
          return true;
        } else if constexpr (std::is_same_v<V, LatexNode::Superscript> ||
                             std::is_same_v<V, LatexNode::Subscript>) {
          push(x.base, y.base);
          push(x.script, y.script);
          return true;
        } else if constexpr (std::is_same_v<V, LatexNode::Concat>) {
          if (x.nodes.size() != y.nodes.size()) return false;
          for (std::size_t k = 0; k < x.nodes.size(); ++k) push(x.nodes[k], y.nodes[k]);
          return true;
        } else {
          return true;  // LineBreak
        }
      },
      a.node);
}

}  // namespace

bool operator==(const LatexNode& a, const LatexNode& b) {
  // The order of comparison does not matter, as all pairs must match. For x^2 against x^3 the
  // scripts, pushed last, are popped first, and their differing texts end the walk before the
  // bases are looked at.
  std::vector<std::pair<const LatexNode*, const LatexNode*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x == y) continue;  // a shared subtree
    if (x->node.index() != y->node.index() || !push_latex_child_pairs(*x, *y, pending))
      return false;
  }
  return true;
}

LatexNode::~LatexNode() {
  if (std::holds_alternative<Raw>(node) || std::holds_alternative<Text>(node) ||
      std::holds_alternative<LineBreak>(node))
    return;
  std::vector<LatexCell> pending;
  take_latex_children(*this, pending);
  while (!pending.empty()) {
    // Moved out of the list so that this local is the only holding the walk has when the count is
    // read. A cell held elsewhere just loses that holding and keeps its children. For Groups
    // nested 100000 deep, the list holds one cell at a time, and each emptied Group dies without
    // descending further.
    LatexCell cell = std::move(pending.back());
    pending.pop_back();
    // The last owner empties the node before it dies, so its own destructor finds nothing.
    if (cell.use_count() == 1) take_latex_children(const_cast<LatexNode&>(*cell), pending);
  }
}

}  // namespace bq::ast
