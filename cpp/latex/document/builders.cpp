/*
 * Builds LaTeX trees from smaller nodes, taking the children by value and moving them into the
 * result. Nearly everything reduces to three shapes: a Concat of siblings, a Group, or a Command
 * holding its arguments. Brackets, pairs and big operators go through latex_concat_node, while
 * commands with arguments wrap each one with latex_fix_arg first. Nothing is shared between calls,
 * so builders can be nested freely.
 */
#include "latex/document/builders.h"

#include <string>
#include <utility>

namespace bq::latex {

namespace {

// Children come in a fixed order: command, lower script, upper script, body. A missing script
// leaves no placeholder, so a sum with only a lower bound has three children and one with both has
// four. The body is grouped even when it is a single node.
LatexNode big_operator(std::string_view name, std::optional<LatexNode> lower,
                       std::optional<LatexNode> upper, LatexNode body) {
  std::vector<LatexNode> parts;
  parts.reserve(4);
  parts.push_back(latex_command(name));
  // Marker and group form a nested Concat of their own, so a script counts as one child of the
  // operator and the reserved four slots suffice.
  if (lower)
    parts.push_back(latex_concat_node({latex_raw_from_str("_"), latex_group(std::move(*lower))}));
  if (upper)
    parts.push_back(latex_concat_node({latex_raw_from_str("^"), latex_group(std::move(*upper))}));
  parts.push_back(latex_group(std::move(body)));
  return latex_concat_node(std::move(parts));
}

// "\left", open, node, "\right", close.
LatexNode delimited(LatexNode open, LatexNode node, LatexNode close) {
  return latex_concat_node({latex_raw_from_str("\\left"), std::move(open), std::move(node),
                            latex_raw_from_str("\\right"), std::move(close)});
}

}  // namespace

// The text is copied into the node, so the view needs to stay valid only during the call.
LatexNode latex_raw_from_str(std::string_view text) {
  return LatexNode{LatexNode::Raw{std::string(text)}};
}

// A negative number keeps its sign inside the one Text node: -3 becomes "-3".
LatexNode latex_text_from_i32(std::int32_t n) {
  return LatexNode{LatexNode::Text{std::to_string(n)}};
}

// Nested Concats are kept as they are, not flattened, and an empty vector gives a Concat without
// children.
LatexNode latex_concat_node(std::vector<LatexNode> nodes) {
  LatexNode::Concat concat;
  concat.nodes.reserve(nodes.size());
  for (LatexNode& node : nodes) concat.nodes.emplace_back(std::move(node));
  return LatexNode{std::move(concat)};
}

LatexNode latex_group(LatexNode node) {
  return LatexNode{LatexNode::Group{LatexRef(std::move(node))}};
}

LatexNode latex_subscript(LatexNode base, LatexNode index) {
  return LatexNode{LatexNode::Subscript{LatexRef(std::move(base)), LatexRef(std::move(index))}};
}

// Argument order carries the meaning here: the first is the numerator, the second the denominator.
LatexNode latex_frac(LatexNode numerator, LatexNode denominator) {
  std::vector<LatexArg> args;
  args.push_back(latex_fix_arg(std::move(numerator)));
  args.push_back(latex_fix_arg(std::move(denominator)));
  return LatexNode{LatexNode::Command{"frac", std::move(args)}};
}

// The delimiter is fused into the same raw string as "\left", unlike the bracket builders that go
// through delimited, so the Concat has three children instead of five.
LatexNode latex_parens(LatexNode node) {
  return latex_concat_node(
      {latex_raw_from_str("\\left("), std::move(node), latex_raw_from_str("\\right)")});
}

LatexNode latex_parens_if(bool flag, LatexNode node) {
  return flag ? latex_parens(std::move(node)) : node;
}

LatexNode latex_square_brackets(LatexNode node) {
  return delimited(latex_raw_from_str("["), std::move(node), latex_raw_from_str("]"));
}

LatexNode latex_braces(LatexNode node) {
  return delimited(latex_raw_from_str("\\{"), std::move(node), latex_raw_from_str("\\}"));
}

LatexNode latex_braces_text(std::string_view text) {
  return latex_braces(latex_text_from_str(text));
}

LatexNode latex_angle_brackets(LatexNode node) {
  return delimited(latex_command("langle"), std::move(node), latex_command("rangle"));
}

LatexNode latex_command(std::string_view name) {
  return LatexNode{LatexNode::Command{std::string(name), {}}};
}

// The argument holds exactly one node; content made of several pieces has to be joined into a
// Concat before it is passed in.
LatexArg latex_fix_arg(LatexNode node) {
  LatexArg arg{LatexArg::Kind::FixArg, {}};
  arg.nodes.emplace_back(std::move(node));
  return arg;
}

LatexNode latex_command_with_arg(std::string_view name, LatexNode arg) {
  std::vector<LatexArg> args;
  args.push_back(latex_fix_arg(std::move(arg)));
  return LatexNode{LatexNode::Command{std::string(name), std::move(args)}};
}

LatexNode latex_command_with_text(std::string_view name, std::string_view text) {
  return latex_command_with_arg(name, latex_text_from_str(text));
}

LatexNode latex_command_with_display_text(std::string_view name, std::string_view text) {
  return latex_command_with_arg(name, latex_text_from_display(text));
}

LatexNode latex_environment_node(std::string_view name, std::vector<LatexArg> args,
                                 LatexNode body) {
  return LatexNode{
      LatexNode::Environment{std::string(name), std::move(args), LatexRef(std::move(body))}};
}

LatexNode latex_comma_pair(LatexNode first, LatexNode second) {
  return latex_concat_node({std::move(first), latex_raw_from_str(","), std::move(second)});
}

LatexNode latex_join_nodes(std::vector<LatexNode> nodes, const LatexNode& separator) {
  LatexNode::Concat concat;
  // The size is unsigned, so without the empty test 2 * 0 - 1 would wrap to a huge reservation.
  // Three nodes need 2 * 3 - 1 = 5 slots: three nodes and two separators.
  concat.nodes.reserve(nodes.empty() ? 0 : 2 * nodes.size() - 1);
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    // Putting the separator before every node but the first leaves none at either end. It is
    // copied each time because the same node is needed again.
    if (k != 0) concat.nodes.emplace_back(separator);
    concat.nodes.emplace_back(std::move(nodes[k]));
  }
  return LatexNode{std::move(concat)};
}

LatexNode latex_sum_operator(std::optional<LatexNode> lower, std::optional<LatexNode> upper,
                             LatexNode body) {
  return big_operator("sum", std::move(lower), std::move(upper), std::move(body));
}
LatexNode latex_prod_operator(std::optional<LatexNode> lower, std::optional<LatexNode> upper,
                              LatexNode body) {
  return big_operator("prod", std::move(lower), std::move(upper), std::move(body));
}
LatexNode latex_max_operator(std::optional<LatexNode> lower, std::optional<LatexNode> upper,
                             LatexNode body) {
  return big_operator("max", std::move(lower), std::move(upper), std::move(body));
}
LatexNode latex_min_operator(std::optional<LatexNode> lower, std::optional<LatexNode> upper,
                             LatexNode body) {
  return big_operator("min", std::move(lower), std::move(upper), std::move(body));
}

}  // namespace bq::latex
