/*
 * Builds small LaTeX tree nodes for renderers to compose: fixed tokens, plain text and
 * superscripts. Every call returns a fresh node by value, so callers share no state. What matters
 * is the alternative chosen: Raw prints as it stands, Text is escaped for the mode it is printed
 * in, and a Command gets its backslash from the printer.
 */
#include "ast/latex_tokens.h"

#include <utility>

namespace bq::ast {

namespace {

LatexNode latex_raw_token(std::string_view text) {
  return LatexNode{LatexNode::Raw{std::string(text)}};
}
// `name` comes without a backslash: the printer adds one, and a second would turn "\in " into a
// line break followed by "in ".
LatexNode latex_command_token(std::string_view name) {
  return LatexNode{LatexNode::Command{std::string(name), {}}};
}

}  // namespace

LatexNode latex_token_thick_space() { return latex_raw_token("\\;"); }
LatexNode latex_token_displaystyle() { return latex_command_token("displaystyle"); }
LatexNode latex_token_in() { return latex_command_token("in"); }
LatexNode latex_token_geq() { return latex_command_token("geq"); }
LatexNode latex_token_leq() { return latex_command_token("leq"); }
LatexNode latex_token_neq() { return latex_command_token("neq"); }
LatexNode latex_token_lt() { return latex_raw_token("<"); }
LatexNode latex_token_gt() { return latex_raw_token(">"); }
LatexNode latex_token_quad() { return latex_command_token("quad"); }
LatexNode latex_token_qquad() { return latex_command_token("qquad"); }
LatexNode latex_token_semicolon() { return latex_raw_token(";"); }
LatexNode latex_token_colon() { return latex_command_token("colon"); }
LatexNode latex_token_comma() { return latex_raw_token(","); }
LatexNode latex_token_ldots() { return latex_command_token("ldots"); }
LatexNode latex_token_times() { return latex_command_token("times"); }
LatexNode latex_token_equals() { return latex_text_from_str("="); }
LatexNode latex_token_forall() { return latex_command_token("forall"); }
// Raw keeps this a column separator; as Text it would print as \&, a literal ampersand.
LatexNode latex_token_ampersand() { return latex_raw_token("&"); }

LatexNode latex_text_from_u64(std::uint64_t n) {
  return LatexNode{LatexNode::Text{std::to_string(n)}};
}
LatexNode latex_text_from_str(std::string_view text) {
  return LatexNode{LatexNode::Text{std::string(text)}};
}
LatexNode latex_text_from_string(std::string text) {
  return LatexNode{LatexNode::Text{std::move(text)}};
}
LatexNode latex_text_from_display(std::string_view text) { return latex_text_from_str(text); }

// Both operands move into cells of their own and print in braces: x and 2 give {x}^{2}.
LatexNode latex_superscript(LatexNode base, LatexNode exponent) {
  return LatexNode{
      LatexNode::Superscript{LatexRef(std::move(base)), LatexRef(std::move(exponent))}};
}

}  // namespace bq::ast
