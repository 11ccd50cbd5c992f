/*
 * Checks how a rendered problem is laid out in rows and which sets the subscripts of a constraint
 * family range over. The layout test compares printed LaTeX, while the family tests compare
 * expressions directly or conditions through their debug text. Small builders supply bound
 * variables for the subscripts and free variables for the sets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/latex_print.h"
#include "egraph/record_debug.h"
#include "latex/document/builders.h"
#include "latex/problem/family_index_sets.h"
#include "latex/problem/problem_latex.h"
#include "support/debug_writer.h"
#include "typing/typed_trees.h"

namespace bq::latex {
namespace {

std::string layout_text(const ast::LatexNode& node) { return ast::latex_node_text(node); }

// Suffix and nonce are fixed at 0, so two calls with the same name build the same variable and
// expected values can be built separately from inputs.
LatexBQExpr layout_var(const char* name) {
  return LatexBQExpr::Var{egraph::Var{support::Symbol::intern(name), 0, egraph::Nonce{0}}};
}
LatexBQExpr layout_fvar(const char* name) {
  return LatexBQExpr::FVar{support::Symbol::intern(name)};
}

// An array puts the row break between rows only, whereas alignedat also ends its last row with
// one. Empty cells keep their ampersands, so a row of four empty cells prints &&& and the columns
// stay in place.
TEST(ProblemLayout, ArrayRowsAndAlignedatBlocks) {
  std::vector<LatexRow> rows;
  rows.emplace_back(latex_text_from_str("a"), latex_text_from_str("b"));
  rows.emplace_back(latex_concat_node({}), latex_text_from_str("c"));
  EXPECT_EQ(layout_text(render_array_rows("r", "l", std::move(rows))),
            "\\begin{array}{rl}\na&b\\\\&c\\end{array}\n");
  std::vector<LatexBlockRow> block;
  block.push_back({latex_text_from_str("x"), latex_text_from_str("y"), latex_concat_node({}),
                   latex_text_from_str("z")});
  block.push_back(
      {latex_concat_node({}), latex_concat_node({}), latex_concat_node({}), latex_concat_node({})});
  EXPECT_EQ(layout_text(render_alignedat_rows(std::move(block))),
            "\\begin{alignedat}{2}x&y&&z\\\\&&&\\\\\\end{alignedat}");
}

// Lists match when their conditions print alike and stand in the same order.
std::vector<std::string> condition_texts(const std::vector<LatexCondition>& conditions) {
  std::vector<std::string> out;
  for (const LatexCondition& c : conditions) out.push_back(support::debug_string(c));
  return out;
}

LatexCondition belongs(LatexBQExpr element, LatexBQExpr set) {
  return LatexCondition{
      LatexCondition::BelongTo{std::move(element), std::move(set), ast::SetKind::Natural}};
}

// A membership is split only when the tuple has as many components as there are sets: (i, j) with
// S and T becomes i in S and j in T. One set takes the whole pair, and three sets are gathered
// into a tuple for the unsplit pair. The original set D is replaced in each of these cases.
TEST(FamilyIndexSets, SplitMembershipsPerSubscript) {
  LatexBQExpr pair = LatexBQExpr::Tuple{{layout_var("i"), layout_var("j")}};
  LatexBQExpr s = layout_fvar("S");
  LatexBQExpr t = layout_fvar("T");
  LatexBQExpr u = layout_fvar("U");
  auto split = [&](LatexCondition c, std::vector<LatexBQExpr> sets) {
    return condition_texts(split_membership_condition(std::move(c), sets));
  };
  EXPECT_EQ(split(belongs(pair, layout_fvar("D")), {s, t}),
            condition_texts({belongs(layout_var("i"), s), belongs(layout_var("j"), t)}));
  EXPECT_EQ(split(belongs(pair, layout_fvar("D")), {s}), condition_texts({belongs(pair, s)}));
  EXPECT_EQ(split(belongs(pair, layout_fvar("D")), {s, t, u}),
            condition_texts({belongs(pair, LatexBQExpr::Tuple{{s, t, u}})}));
  // A condition that is not a membership passes through unchanged, and the sets are ignored.
  LatexCondition such_that{LatexCondition::SuchThat{LatexBQExpr::Bool{true}}};
  EXPECT_EQ(split(such_that, {s, t}), condition_texts({such_that}));
}

// The set a family subscript ranges over, from the type of the subscript: category labels and
// ranges below a size have one; the size is written as the engine-side expression of its node
// (numbers, names, tuples, label values and arithmetic), anything else as its printed text.
TEST(FamilyIndexSets, SetsOfSubscriptTypes) {
  namespace tt = typing::testing;
  const LatexBQExpr N = layout_fvar("N");
  const LatexBQExpr labels_of_c =
      LatexBQExpr::Call{egraph::MathPrimOp::IterCategoryLabels, {LatexBQExpr::Str{"C"}}};
  // The integer literal 1 in the size is expected as the float scalar 1.0.
  const LatexBQExpr n_plus_one = LatexBQExpr::Bin{
      N, egraph::MathBinOp::Add, LatexBQExpr{LatexBQExpr::Scalar{egraph::F64WithFinF64Ops(1.0)}}};
  const std::pair<typing::Type, std::optional<LatexBQExpr>> by_type[] = {
      {tt::real(), std::nullopt},
      {tt::natural(), std::nullopt},
      {tt::range_nat(tt::nat_var("N")), N},
      {tt::range_nat(tt::bin(ast::BinaryNumericOp::Add, tt::nat_var("N"), tt::int_lit(1))),
       n_plus_one},
      {tt::label("C"), labels_of_c},
  };
  for (const auto& [type, expected] : by_type) {
    EXPECT_EQ(constraint_item_to_latex_text(type), expected) << tt::text(type);
  }
  // Negation is not among the translated forms, so the size falls back to a string holding its
  // printed text.
  const typing::ExprRef negated = tt::neg(tt::nat_var("N"));
  EXPECT_EQ(constraint_family_to_latex(negated->inner), LatexBQExpr{LatexBQExpr::Str{"- N"}});
  EXPECT_EQ(constraint_family_to_latex(tt::labels("C")->inner), labels_of_c);
}

}  // namespace
}  // namespace bq::latex
