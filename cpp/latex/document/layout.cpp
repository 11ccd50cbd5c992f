/*
 * Joins lines with LineBreak nodes and wraps them in a substack command or a subarray environment.
 * The two stack functions first hand back a lone node bare, whereas latex_subarray wraps whatever
 * it gets.
 */
#include "latex/document/layout.h"

#include <utility>

namespace bq::latex {

namespace {

LatexNode lines(std::vector<LatexNode> nodes) {
  return latex_join_nodes(std::move(nodes), LatexNode{LatexNode::LineBreak{}});
}

}  // namespace

LatexNode latex_stack_centered(std::vector<LatexNode> nodes) {
  if (nodes.size() == 1) return std::move(nodes.front());
  return latex_command_with_arg("substack", lines(std::move(nodes)));
}

LatexNode latex_stack_left(std::vector<LatexNode> nodes) {
  if (nodes.size() == 1) return std::move(nodes.front());
  return latex_subarray("l", std::move(nodes));
}

// The column specification becomes the environment's single fixed argument.
LatexNode latex_subarray(std::string_view column_spec, std::vector<LatexNode> nodes) {
  std::vector<LatexArg> args;
  args.push_back(latex_fix_arg(latex_text_from_str(column_spec)));
  return latex_environment_node("subarray", std::move(args), lines(std::move(nodes)));
}

}  // namespace bq::latex
