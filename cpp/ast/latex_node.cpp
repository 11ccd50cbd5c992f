#include "ast/latex_node.h"

#include <memory>

namespace bq::ast {

namespace {

using LatexCell = std::shared_ptr<const LatexNode>;

void take_latex_children(LatexNode& n, std::vector<LatexCell>& out) {
  auto take = [&](LatexRef& ref) {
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
        } else if constexpr (std::is_same_v<V, LatexNode::Group> || std::is_same_v<V, LatexNode::Math> ||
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

}  // namespace

LatexNode::~LatexNode() {
  if (std::holds_alternative<Raw>(node) || std::holds_alternative<Text>(node) ||
      std::holds_alternative<LineBreak>(node))
    return;
  std::vector<LatexCell> pending;
  take_latex_children(*this, pending);
  while (!pending.empty()) {
    LatexCell cell = std::move(pending.back());
    pending.pop_back();
    // The last owner empties the node before it dies, so its own destructor finds nothing.
    if (cell.use_count() == 1) take_latex_children(const_cast<LatexNode&>(*cell), pending);
  }
}

}  // namespace bq::ast
