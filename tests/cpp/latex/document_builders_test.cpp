// The compound builders and the stacking helpers: their printed texts and the node shapes
// that callers rely on.
#include <gtest/gtest.h>

#include <utility>

#include "ast/latex_print.h"
#include "latex/document/layout.h"

namespace bq::latex::render_testing {
namespace {

std::string printed(const LatexNode& node) { return ast::latex_node_text(node); }

// The text goes into the node as it stands, so that the expected strings show only what the
// builder under test adds.
LatexNode raw(const char* text) { return latex_raw_from_str(text); }

TEST(LatexBuilders, PrintedForms) {
  // Texts are compared to the last character, including the space after \rangle, which keeps the
  // command apart from a letter that follows, and the newline after \end{...}. Text arguments are
  // escaped, so a_b prints as a\_{}b. A script that is not given leaves no empty _{} or ^{}
  // behind.
  const std::pair<LatexNode, const char*> cases[] = {
      {latex_subscript(raw("x"), raw("i")), "{x}_{i}"},
      {latex_superscript(raw("x"), raw("2")), "{x}^{2}"},
      {latex_frac(raw("a"), raw("b")), "\\frac{a}{b}"},
      {latex_parens(raw("x")), "\\left(x\\right)"},
      {latex_parens_if(true, raw("x")), "\\left(x\\right)"},
      {latex_square_brackets(raw("x")), "\\left[x\\right]"},
      {latex_braces(raw("x")), "\\left\\{x\\right\\}"},
      {latex_braces_text("0, 1"), "\\left\\{0, 1\\right\\}"},
      {latex_angle_brackets(raw("x")), "\\left\\langle x\\right\\rangle "},
      {latex_angle_brackets(latex_concat_node({})), "\\left\\langle \\right\\rangle "},
      {latex_command_with_arg("mathop", latex_command_with_text("mathtt", "a_b")),
       "\\mathop{\\mathtt{a\\_{}b}}"},
      {latex_text_from_i32(-42), "-42"},
      {latex_comma_pair(raw("a"), raw("b")), "a,b"},
      {latex_environment_node("aligned", {}, raw("x")), "\\begin{aligned}\nx\\end{aligned}\n"},
      {latex_sum_operator(raw("i"), raw("n"), raw("x")), "\\sum _{i}^{n}{x}"},
      {latex_prod_operator(std::nullopt, raw("n"), raw("x")), "\\prod ^{n}{x}"},
      {latex_max_operator(raw("i"), std::nullopt, raw("x")), "\\max _{i}{x}"},
      {latex_min_operator(std::nullopt, std::nullopt, raw("x")), "\\min {x}"},
      {latex_stack_centered({raw("a"), raw("b")}), "\\substack{a\\\\b}"},
      {latex_stack_centered({}), "\\substack{}"},
      {latex_stack_left({raw("a"), raw("b")}), "\\begin{subarray}{l}\na\\\\b\\end{subarray}\n"},
      {latex_stack_left({}), "\\begin{subarray}{l}\n\\end{subarray}\n"},
  };
  for (const auto& [node, expected] : cases) EXPECT_EQ(printed(node), expected);
}

// Compares nodes instead of printed text, because here the nesting itself is what must hold.
TEST(LatexBuilders, ShapesThatCallersRelyOn) {
  // No Concat level is added when nothing is wrapped or stacked.
  EXPECT_EQ(latex_parens_if(false, raw("x")), raw("x"));
  // A single item comes back as it is, without \substack around it. This holds for one item only:
  // an empty stack still prints its wrapper, as the table above shows.
  EXPECT_EQ(latex_stack_centered({raw("a")}), raw("a"));
  EXPECT_EQ(latex_stack_left({raw("a")}), raw("a"));
  // A big operator without scripts is the command and the grouped body.
  const LatexNode plain = latex_sum_operator(std::nullopt, std::nullopt, raw("x"));
  // Exactly two nodes means that absent scripts add no placeholder node between the command and
  // the body.
  EXPECT_EQ(std::get<LatexNode::Concat>(plain.node).nodes.size(), 2u);
  // Joins: separators between neighbours only.
  const auto joined = [](std::size_t n) {
    // Joins n copies of one node and counts the result. For n above 0 that is n items and n - 1
    // separators, so 3 gives 5; an empty list has to give 0 and not a lone separator.
    std::vector<LatexNode> nodes(n, raw("a"));
    return std::get<LatexNode::Concat>(latex_join_nodes(std::move(nodes), raw(",")).node)
        .nodes.size();
  };
  EXPECT_EQ(joined(0), 0u);
  EXPECT_EQ(joined(1), 1u);
  EXPECT_EQ(joined(3), 5u);
}

}  // namespace
}  // namespace bq::latex::render_testing
