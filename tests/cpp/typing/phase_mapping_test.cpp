// Typed trees mapped back into the annotated phase; replacing a typed node's type.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "ast/debug/debug_forms.h"
#include "support/debug_writer.h"
#include "typed_trees.h"
#include "typing/evidence/stream_dicts.h"
#include "typing/phase_mapping.h"

namespace bq::typing::testing {
namespace {

using Latex = ast::LatexPhase;

// The same FunctorDict record goes on lambdas, folds, subscripts and comparisons alike, so it need
// not fit the operation. The mapping test only asks that evidence is gone afterwards.
// KeepsEvidenceAndMetadata reads the record back as a FunctorDict, so the kind made here and the
// kind looked up there must agree.
ast::WithTypeAndDictionary with_evidence(Type type) {
  return ast::WithTypeAndDictionary{ast::Rc<Type>(std::move(type)),
                                    ast::make_dictionary(FunctorDict(FunctorDict::TotalDict{})),
                                    {}};
}
// The string type is recorded twice, once on the literal value and once on the node around it, so
// a mapping has two annotations to strip from one literal.
ExprRef str_lit(const std::string& s) {
  ast::LiteralValue<Phase> value =
      ast::LiteralValue<Phase>::String{ast::located(s), with(string())};
  return node(Expr::Literal{ast::located(std::move(value)), with(string())});
}
// The type is natural whatever the lambda's argument is, and the span is fixed at 9, which the
// mapping test expects on the mapped pattern.
ast::PatternRef<Phase> typed_pvar(std::uint64_t offset, const char* hint) {
  ast::Pattern<Phase>::BVar v{offset, ast::located(ast::IrrelevantName{sym(hint)}),
                              with(natural())};
  return ast::PatternRef<Phase>(ast::located(ast::Pattern<Phase>(std::move(v)), at(9)));
}

// One tree with most node kinds, embedded types and their expressions included.
ExprRef sample_tree() {
  // This one cell is held in four places: the type of `x`, the hint of the second lambda, the
  // bound inside the signature and the range. Its span 1 is how the test recognises it inside the
  // mapped hint.
  const ExprRef n = nat_var("N", at(1));
  const ExprRef x = fv("x", tensor({dim(range_nat(n))}, real()), at(2));
  // Both lambdas hold this same body cell, so the tree has a shared node below two different
  // parents.
  const ExprRef body = node(Expr::BVar{ast::BoundVar{0, 0}, with(natural())}, at(3));
  const ExprRef lam_plain = node(Expr::Lam{typed_pvar(0, "i"), std::nullopt, body,
                                           with_evidence(arrow(natural(), natural()))});
  const ExprRef lam_hinted = node(Expr::Lam{typed_pvar(0, "j"), t(range_nat(n), at(4)), body,
                                            with_evidence(arrow(range_nat(n), natural()))});
  const ExprRef sig = node(Expr::Sig{
      int_lit(3), t(range_nat(bin(BinaryNumericOp::Add, n, int_lit(1))), at(5)), with(natural())});
  // The keys are given as "b" then "a", against alphabetical order, so that a mapping which sorted
  // or rebuilt the entries by key would show.
  const ExprRef dict = node(
      Expr::Dict{ast::DictEntries<Phase>({{str_lit("b"), int_lit(1)}, {str_lit("a"), int_lit(2)}}),
                 with(total_dict(string(), binary()))});
  // Only the middle one of start, stop and step is set. A mapping that swapped the optional parts
  // or filled in the empty ones would be caught by the three checks on the mapped slice.
  const ExprRef sliced = node(Expr::Slice{
      ast::located(ast::SliceSpec<Phase>{std::nullopt, int_lit(2), std::nullopt}, at(6)),
      with(slice())});
  const ExprRef range = node(Expr::Range{ast::RangeSpec<Phase>::To{n}, with(stream(natural()))});
  // The metadata sits inside the type annotation, in `inner`. Mapping has to take it out and keep
  // it while dropping the type around it.
  ast::WithType meta = with(real());
  meta.inner = ast::LaTeXMetadata{}.with_subscript_styles({ast::SubscriptStyle::Sup});
  const ExprRef flt =
      node(Expr::Literal{ast::located(ast::LiteralValue<Phase>(
                             ast::LiteralValue<Phase>::Float{ast::located(0.1), with(real())})),
                         std::move(meta)});
  const ExprRef fold = node(Expr::FoldTensorLike{
      ast::located(ast::OverloadedFoldOp::Sum), x,
      std::vector<ast::Located<std::uint64_t>>{ast::located<std::uint64_t>(0, at(7))},
      with_evidence(real())});
  // The subscript list, the slice specification and the enclosing nodes have separate spans (8 for
  // the list, 6 for the specification), so each has to be carried over on its own.
  const ExprRef sub = node(Expr::Subscript{
      x, ast::located(ast::SubscriptItems<Phase>{sliced}, at(8)), with_evidence(real())});
  // The fold and the float literal are reachable only through this comparison, as its left and
  // right sides.
  const ExprRef cmp_node = node(Expr::OverloadedComparison{ast::Comparison<Phase>{
      ast::located(ast::ComparisonOp::Leq), fold, flt, with_evidence(cmp(real(), real()))}});
  // The test picks components by position: 0 and 1 are the lambdas, 3 the dictionary, 4 the range,
  // 5 the subscript and 6 the comparison. New nodes belong at the end, or those indexes must
  // change too.
  return node(Expr::Tuple{{lam_plain, lam_hinted, sig, dict, range, sub, cmp_node,
                           node(Expr::Roll{x, int_lit(1), std::nullopt, with(real())})},
                          with(boolean())},
              at(10));
}

// Equal printed text covers the structure of the whole tree in one check. Spans, absent options
// and metadata are then checked node by node.
TEST(PhaseMapping, KeepsStructureSpansAndMetadata) {
  const ExprRef typed = sample_tree();
  const ast::ExprRef<Latex> mapped = located_expr_to_annotated(*typed);
  EXPECT_EQ(ast::display_expr(mapped->inner), ast::display_expr(typed->inner));
  EXPECT_EQ(mapped->src_span, at(10));

  // This and the references below point into `mapped`, which has to outlive them.
  const auto& items = mapped->inner.get_if<LatexExpr::Tuple>()->components;
  const auto& lam_plain = *items[0]->inner.get_if<LatexExpr::Lam>();
  EXPECT_FALSE(lam_plain.type_hint.has_value());
  EXPECT_EQ(lam_plain.pattern->src_span, at(9));
  EXPECT_EQ(lam_plain.body->src_span, at(3));
  const auto& lam_hinted = *items[1]->inner.get_if<LatexExpr::Lam>();
  // An ASSERT, since the next lines read the optional's value and must not run when it is empty.
  ASSERT_TRUE(lam_hinted.type_hint.has_value());
  EXPECT_EQ((*lam_hinted.type_hint)->src_span, at(4));
  // The expression inside the hint's type is mapped too, with its span.
  EXPECT_EQ((*lam_hinted.type_hint)->inner.get_if<LatexType::RangeNat>()->upper_bound->src_span,
            at(1));

  const auto& dict = *items[3]->inner.get_if<LatexExpr::Dict>();
  ASSERT_EQ(dict.entries.size(), 2u);
  // The first entry is still "b", so the order of the source was kept.
  EXPECT_EQ(ast::display_expr(dict.entries.entries()[0].first->inner), "\"b\"");

  const auto& range = *items[4]->inner.get_if<LatexExpr::Range>();
  EXPECT_TRUE(std::holds_alternative<ast::RangeSpec<Latex>::To>(range.spec.node));

  const auto& sub = *items[5]->inner.get_if<LatexExpr::Subscript>();
  EXPECT_EQ(sub.subscripts.src_span, at(8));
  const auto& slice_spec = *sub.subscripts.inner[0]->inner.get_if<LatexExpr::Slice>()->spec;
  EXPECT_EQ(slice_spec.src_span, at(6));
  EXPECT_FALSE(slice_spec.inner.start.has_value());
  EXPECT_TRUE(slice_spec.inner.stop.has_value());
  EXPECT_FALSE(slice_spec.inner.step.has_value());

  const auto& comparison = items[6]->inner.get_if<LatexExpr::OverloadedComparison>()->comparison;
  const auto& fold = *comparison.lhs->inner.get_if<LatexExpr::FoldTensorLike>();
  EXPECT_EQ((*fold.axis)[0].src_span, at(7));
  const auto& literal = *comparison.rhs->inner.get_if<LatexExpr::Literal>();
  // On the typed side these styles were under the annotation's `inner`; here the node's own `ext`
  // answers for them, with no type wrapper between.
  EXPECT_EQ(literal.ext.subscript_styles(),
            std::vector<ast::SubscriptStyle>{ast::SubscriptStyle::Sup});
  const double value = literal.literal.inner.get_if<ast::LiteralValue<Latex>::Float>()->value.inner;
  // Comparing bit patterns demands the very same double. 0.1 has no exact binary form, so a detour
  // through shortened text could change its last bits.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(0.1));

  // No recorded type or evidence survives: the debug form has none.
  const std::string debug = support::debug_string(*mapped);
  EXPECT_EQ(debug.find("WithType"), std::string::npos);
  EXPECT_EQ(debug.find("dictionary"), std::string::npos);

  // Mapping twice gives equal trees.
  EXPECT_TRUE(mapped->inner == located_expr_to_annotated(*typed)->inner);
}

TEST(PhaseMapping, Types) {
  // The type nests both ways: a stream of elements inside a tensor, and the expression N inside a
  // dimension. The unnamed dimension has no expression to map.
  const Type type = tensor({any_dim(), dim(range_of("N"))}, stream(element_of(labels("L"))));
  EXPECT_EQ(ast::display_type(type_to_annotated(type)), ast::display_type(type));
  // A type with nothing inside it goes through the walk as well.
  EXPECT_EQ(ast::display_type(render_type_walk(never())), "Never");
}

// Finishing is the main check: a mapping that called itself once per level could exhaust the
// stack.
TEST(PhaseMapping, DeepTrees) {
  ExprRef sum = int_lit(0);
  // The old tree becomes the left operand each time, so two rounds give (0 + 1) + 1 and the depth
  // grows by one per round.
  for (int i = 0; i < kManyLevels; ++i) sum = bin(BinaryNumericOp::Add, sum, int_lit(1));
  const LatexExpr mapped = expr_to_annotated(sum->inner);
  EXPECT_TRUE(mapped.is<LatexExpr::OverloadedBinaryNumeric>());
}

TEST(ReplaceNodeType, KeepsEvidenceAndMetadata) {
  Expr fold = Expr::FoldTensorLike{ast::located(ast::OverloadedFoldOp::Sum), nat_var("x"),
                                   std::nullopt, with_evidence(real())};
  const Expr replaced = replace_node_type(fold, integer());
  EXPECT_EQ(text(recorded_type(ast::located(replaced))), "int");
  // std::get throws if the node now held a plain type annotation, so this line also checks that
  // the form with a dictionary was kept.
  const auto& ext = std::get<ast::WithTypeAndDictionary>(replaced.ext());
  EXPECT_NE(ast::dictionary_record<FunctorDict>(ext.dictionary), nullptr);
  EXPECT_EQ(text(recorded_type(ast::located(fold))), "float");  // the argument was a copy

  // A comparison keeps its annotation inside the nested ast::Comparison, one level deeper than the
  // fold does, so replacing its type takes a different path.
  const Expr comparison = Expr::OverloadedComparison{ast::Comparison<Phase>{
      ast::located(ast::ComparisonOp::Eql), int_lit(1), int_lit(1), with_evidence(boolean())}};
  EXPECT_EQ(
      text(recorded_type(ast::located(replace_node_type(comparison, cmp(binary(), binary()))))),
      "Comparison[binary, binary]");
  // This function takes a whole annotation where replace_node_type takes only a type; the natural
  // recorded on `y` gives way to float.
  EXPECT_EQ(text(recorded_type(
                ast::located(set_node_type_annotation(nat_var("y")->inner, with(real()))))),
            "float");
}

}  // namespace
}  // namespace bq::typing::testing
