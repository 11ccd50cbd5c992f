// The engine passes of one rendered expression (the analysis of the typed tree and the
// refinement of its result) against the creation of an expression-universe instance with the
// refinement's rule sets (the target: the two passes at most three times that), for a few
// expressions as models write them.

#include <benchmark/benchmark.h>

#include "ast/build.h"
#include "egraph/universe.h"
#include "latex/refinement/refinement.h"
#include "typing/inference/typing.h"
#include "typing/type_terms.h"

namespace {

using namespace bq;
using LP = ast::LatexPhase;
using LRef = ast::ExprRef<LP>;

void BM_ExprUniverseWithRefineRuleSets(benchmark::State& state) {
  for (auto _ : state) {
    auto g = egraph::new_expr_universe_egraph();
    benchmark::DoNotOptimize(latex::declare_refine_rule_sets(*g, true));
  }
}
BENCHMARK(BM_ExprUniverseWithRefineRuleSets)->Unit(benchmark::kMicrosecond);

support::Symbol sym(const char* text) { return support::Symbol::intern(text); }
LRef node(ast::AstExpr<LP> n) { return ast::located_expr<LP>(std::move(n), {}); }
LRef var(const char* name) { return node(ast::AstExpr<LP>::FVar{sym(name), {}}); }
LRef number(double v) {
  ast::LiteralValue<LP> value = ast::LiteralValue<LP>::Float{ast::located(v), {}};
  return node(ast::AstExpr<LP>::Literal{ast::located(std::move(value)), {}});
}
LRef numeric(ast::BinaryNumericOp op, LRef l, LRef r) {
  return node(ast::build::overloaded_binary_numeric(ast::located(op), std::move(l), std::move(r)));
}
LRef sum_of(LRef operand) {
  return node(ast::build::overloaded_numeric_fold(ast::located(ast::OverloadedFoldOp::Sum),
                                                  std::move(operand)));
}
// λi. body
LRef lambda_i(LRef body) {
  std::optional<ast::Located<ast::IrrelevantName>> hint =
      ast::located(ast::IrrelevantName{sym("i")});
  ast::PatternRef<LP> pattern(
      ast::Located<ast::Pattern<LP>>{ast::Pattern<LP>::BVar{0, hint, {}}, {}});
  return node(ast::build::lam(std::move(pattern), std::nullopt, std::move(body)));
}
LRef bound_i() { return node(ast::AstExpr<LP>::BVar{ast::BoundVar{0, 0}, {}}); }
LRef at_i(const char* array) {
  std::vector<LRef> subscripts;
  subscripts.push_back(bound_i());
  return node(ast::build::subscript(var(array), ast::located(std::move(subscripts))));
}

typing::ExprRef typed(const LRef& tree) {
  typing::TypingEnv env;
  const auto natural = typing::static_natural();
  const auto real = typing::scalar(ast::Stage::Static, ast::ScalarKind::Float);
  env.declare(sym("N"), natural);
  env.declare(sym("x"), real);
  typing::Shape shape;
  shape.push_back(typing::DimSpec::of(typing::unlocated(natural)));
  env.declare(sym("A"), typing::Type::Tensor{
                            typing::make_tensor_spec(std::move(shape), typing::unlocated(real))});
  auto result = typing::infer_type(env, tree);
  return std::get<typing::ExprRef>(result);
}

// 0: 2·x + 1 - 3; 1: sum(A); 2: sum(map(λi. A[i] · x, N)); 3: sum(map(λi. i · x, map(λi. A[i],
// N))), whose comprehension the stream optimisation simplifies on an instance of its own.
LRef expression(std::int64_t which) {
  using Op = ast::BinaryNumericOp;
  switch (which) {
    case 0:
      return numeric(Op::Sub,
                     numeric(Op::Add, numeric(Op::Mul, number(2.0), var("x")), number(1.0)),
                     number(3.0));
    case 1:
      return sum_of(var("A"));
    case 2:
      return sum_of(
          node(ast::build::map(lambda_i(numeric(Op::Mul, at_i("A"), var("x"))), var("N"))));
    default: {
      LRef inner = node(ast::build::map(lambda_i(at_i("A")), var("N")));
      return sum_of(
          node(ast::build::map(lambda_i(numeric(Op::Mul, bound_i(), var("x"))), std::move(inner))));
    }
  }
}

void BM_AnalysisAndRefinement(benchmark::State& state) {
  const typing::ExprRef tree = typed(expression(state.range(0)));
  const egraph::LatexConversionEnv env = egraph::latex_conversion_env_new({});
  for (auto _ : state) {
    latex::LatexBQExpr analysed = latex::run_latex_analysis_rules(env, *tree);
    benchmark::DoNotOptimize(latex::refine_for_latex(analysed, true));
  }
}
BENCHMARK(BM_AnalysisAndRefinement)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
