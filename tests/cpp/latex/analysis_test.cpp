// The analysis of typed model expressions: their typing facts meet the membership and fold
// rules, and whatever cannot be analysed comes back as converted.
#include <gtest/gtest.h>

#include "../typing/latex_trees.h"
#include "engine_text.h"
#include "egraph/tree/to_bq_expr.h"
#include "latex/refinement/refinement.h"
#include "typing/inference/typing_env.h"

namespace bq::latex::testing {
namespace {

namespace tt = typing::testing_latex;

// N: a natural placeholder; A: an array of floats over naturals; S: a stream of naturals;
// x: a float.
typing::ExprRef typed(const tt::LRef& tree) {
  typing::TypingEnv env;
  tt::declare_naturals(env, {"N"});
  const auto static_float = typing::scalar(ast::Stage::Static, ast::ScalarKind::Float);
  env.declare(tt::name("A"), tt::array_of({tt::u(typing::static_natural())}, static_float));
  env.declare(tt::name("S"), tt::stream_of(typing::static_natural()));
  env.declare(tt::name("x"), static_float);
  auto result = typing::infer_type(env, tree);
  if (auto* ok = std::get_if<typing::ExprRef>(&result)) return *ok;
  ADD_FAILURE() << "the test tree does not type: " << tt::message_of(result);
  return typing::ExprRef(ast::Located<typing::Expr>{
      typing::Expr::FVar{tt::name("untyped"),
                         ast::WithType{ast::Rc<typing::Type>(typing::bool_type()), {}}},
      {}});
}

tt::LRef sum_of(tt::LRef operand) {
  return tt::e(ast::build::overloaded_numeric_fold(ast::located(ast::OverloadedFoldOp::Sum),
                                                   std::move(operand)));
}
tt::LRef map_of(tt::LRef f, tt::LRef a) {
  return tt::e(ast::build::map(std::move(f), std::move(a)));
}
tt::LRef identity() { return tt::lam(tt::pvar(0, "i"), tt::bvar(0)); }
tt::LRef add_of(tt::LRef l, tt::LRef r) {
  return tt::e(ast::build::overloaded_binary_numeric(ast::located(ast::BinaryNumericOp::Add),
                                                     std::move(l), std::move(r)));
}

egraph::LatexConversionEnv fresh() { return egraph::latex_conversion_env_new({}); }

LatexExpr analysed(const tt::LRef& tree) { return run_latex_analysis_rules(fresh(), *typed(tree)); }

// The set kind of the first membership of a fold.
ast::SetKind first_kind(const LatexExpr& fold) {
  const auto& conditions = std::get<LatexExpr::Fold>(fold.node).conditions;
  return *std::get<egraph::Condition<egraph::LatexExtension>::BelongTo>(conditions.at(0).node).ext;
}

TEST(LatexAnalysis, AMembershipInANaturalPlaceholderIsARange) {
  // No set style says so: the type of N does.
  EXPECT_EQ(first_kind(analysed(sum_of(map_of(identity(), tt::var("N"))))), ast::SetKind::Natural);
  EXPECT_EQ(first_kind(analysed(sum_of(map_of(identity(), tt::var("S"))))), ast::SetKind::General);
}

TEST(LatexAnalysis, AFoldOverAnArrayLearnsItsRange) {
  const LatexExpr fold = analysed(sum_of(tt::var("A")));
  const auto& hint = *std::get<LatexExpr::Fold>(fold.node).ext;
  ASSERT_TRUE(hint.dims.has_value());
  EXPECT_EQ(hint.dims->size(), 1u);
}

TEST(LatexAnalysis, WhatNoRuleChangesComesBackAsConverted) {
  const tt::LRef tree = add_of(tt::var("x"), tt::flt(1.0));
  const LatexExpr converted = egraph::expression_to_bq_expr_4(typed(tree)->inner, fresh());
  EXPECT_TRUE(egraph::nonce_blind_equal(analysed(tree), converted));
  // The analysis does not combine constants: that is the refinement's part.
  const tt::LRef twice = add_of(add_of(tt::var("x"), tt::flt(1.0)), tt::flt(2.0));
  EXPECT_EQ(engine_text(analysed(twice)), "(Bin (Bin $x (BAdd) #1.0) (BAdd) #2.0)");
}

TEST(LatexAnalysis, CallsUnderOneEnvironmentDrawFreshNonces) {
  const egraph::LatexConversionEnv env = fresh();
  const typing::ExprRef tree = typed(sum_of(map_of(identity(), tt::var("S"))));
  const LatexExpr first = run_latex_analysis_rules(env, *tree);
  const LatexExpr second = run_latex_analysis_rules(env, *tree);
  EXPECT_TRUE(egraph::nonce_blind_equal(first, second));
  EXPECT_FALSE(first == second);
}

TEST(LatexAnalysis, ALongSumIsAnalysed) {
  tt::LRef sum = tt::var("x");
  for (int k = 0; k < 10'000; ++k) sum = add_of(std::move(sum), tt::var("x"));
  const LatexExpr result = analysed(sum);
  EXPECT_TRUE(std::holds_alternative<LatexExpr::Bin>(result.node));
}

}  // namespace
}  // namespace bq::latex::testing
