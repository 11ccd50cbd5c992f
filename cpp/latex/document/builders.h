// The compound LaTeX nodes every renderer assembles from: scripts, fractions, delimiters,
// commands, joins and big operators. Each builder takes its children over and returns one
// finished node; the node shapes decide the printed text exactly (a command without arguments
// prints a trailing blank, so "\left" and a delimiter are separate nodes where that blank
// must not appear).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/latex_node.h"
#include "ast/latex_tokens.h"

namespace bq::latex {

using ast::latex_superscript;
using ast::latex_text_from_display;
using ast::latex_text_from_str;
using ast::latex_text_from_string;
using ast::latex_text_from_u64;
using ast::LatexArg;
using ast::LatexNode;
using ast::LatexRef;

LatexNode latex_raw_from_str(std::string_view text);
LatexNode latex_text_from_i32(std::int32_t n);
LatexNode latex_concat_node(std::vector<LatexNode> nodes);
// The nodes as one Concat, each moved in: a braced list copies its elements, and a node may
// hold the whole text of a long expression.
template <class... Nodes>
LatexNode latex_concat_moved(Nodes&&... nodes) {
  std::vector<LatexNode> all;
  all.reserve(sizeof...(nodes));
  (all.push_back(std::forward<Nodes>(nodes)), ...);
  return latex_concat_node(std::move(all));
}
LatexNode latex_group(LatexNode node);

// {base}_{index}
LatexNode latex_subscript(LatexNode base, LatexNode index);
// \frac{numerator}{denominator}
LatexNode latex_frac(LatexNode numerator, LatexNode denominator);

// \left( node \right), as three nodes: "\left(", the node, "\right)".
LatexNode latex_parens(LatexNode node);
// The node itself when the flag is clear (no extra Concat level).
LatexNode latex_parens_if(bool flag, LatexNode node);
// "\left", "[", node, "\right", "]".
LatexNode latex_square_brackets(LatexNode node);
// "\left", "\{", node, "\right", "\}".
LatexNode latex_braces(LatexNode node);
LatexNode latex_braces_text(std::string_view text);
// "\left", \langle, node, "\right", \rangle (the two commands print a trailing blank).
LatexNode latex_angle_brackets(LatexNode node);

LatexNode latex_command(std::string_view name);  // no arguments: prints "\name "
LatexNode latex_command_with_arg(std::string_view name, LatexNode arg);
LatexNode latex_command_with_text(std::string_view name, std::string_view text);
LatexNode latex_command_with_display_text(std::string_view name, std::string_view text);
LatexNode latex_environment_node(std::string_view name, std::vector<LatexArg> args, LatexNode body);
LatexArg latex_fix_arg(LatexNode node);

// first "," second
LatexNode latex_comma_pair(LatexNode first, LatexNode second);
// The nodes with a copy of the separator between neighbours, as one Concat (empty for none).
LatexNode latex_join_nodes(std::vector<LatexNode> nodes, const LatexNode& separator);

// \sum _{lower}^{upper}{body}, each script part present only when given.
LatexNode latex_sum_operator(std::optional<LatexNode> lower, std::optional<LatexNode> upper,
                             LatexNode body);
LatexNode latex_prod_operator(std::optional<LatexNode> lower, std::optional<LatexNode> upper,
                              LatexNode body);
LatexNode latex_max_operator(std::optional<LatexNode> lower, std::optional<LatexNode> upper,
                             LatexNode body);
LatexNode latex_min_operator(std::optional<LatexNode> lower, std::optional<LatexNode> upper,
                             LatexNode body);

}  // namespace bq::latex
