#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/latex_print.h"
#include "egraph/record_debug.h"
#include "latex/document/builders.h"
#include "latex/problem/family_index_sets.h"
#include "latex/problem/problem_latex.h"
#include "support/debug_writer.h"

namespace bq::latex {
namespace {

std::string layout_text(const ast::LatexNode& node) { return ast::latex_node_text(node); }

LatexBQExpr layout_var(const char* name) {
  return LatexBQExpr::Var{egraph::Var{support::Symbol::intern(name), 0, egraph::Nonce{0}}};
}
LatexBQExpr layout_fvar(const char* name) { return LatexBQExpr::FVar{support::Symbol::intern(name)}; }

TEST(ProblemLayout, ArrayRowsAndAlignedatBlocks) {
  std::vector<LatexRow> rows;
  rows.emplace_back(latex_text_from_str("a"), latex_text_from_str("b"));
  rows.emplace_back(latex_concat_node({}), latex_text_from_str("c"));
  EXPECT_EQ(layout_text(render_array_rows("r", "l", std::move(rows))),
            "\\begin{array}{rl}\na&b\\\\&c\\end{array}\n");
  std::vector<LatexBlockRow> block;
  block.push_back({latex_text_from_str("x"), latex_text_from_str("y"), latex_concat_node({}),
                   latex_text_from_str("z")});
  block.push_back({latex_concat_node({}), latex_concat_node({}), latex_concat_node({}),
                   latex_concat_node({})});
  EXPECT_EQ(layout_text(render_alignedat_rows(std::move(block))),
            "\\begin{alignedat}{2}x&y&&z\\\\&&&\\\\\\end{alignedat}");
}

std::vector<std::string> condition_texts(const std::vector<LatexCondition>& conditions) {
  std::vector<std::string> out;
  for (const LatexCondition& c : conditions) out.push_back(support::debug_string(c));
  return out;
}

LatexCondition belongs(LatexBQExpr element, LatexBQExpr set) {
  return LatexCondition{LatexCondition::BelongTo{std::move(element), std::move(set), ast::SetKind::Natural}};
}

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
  LatexCondition such_that{LatexCondition::SuchThat{LatexBQExpr::Bool{true}}};
  EXPECT_EQ(split(such_that, {s, t}), condition_texts({such_that}));
}

}  // namespace
}  // namespace bq::latex
