// Inference through the entry points on generated trees of about 10^3, 10^4 and 10^5 nodes: a
// list literal of n elements, nested applied lambdas, a chain of maps and filters over a
// range, and an unbound name at the bottom of a chain of pairs (the failure, with its two
// frames per level, included). Each family should grow linearly: ten times the nodes, at most
// about ten times the time; the deep ones run on the large stack of deep traversals.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>

#include "ast/build.h"
#include "typing/inference/typing.h"

namespace {

namespace ast = bq::ast;
namespace typing = bq::typing;
using LP = ast::LatexPhase;
using L = ast::AstExpr<LP>;
using LRef = ast::ExprRef<LP>;

LRef e(L node) { return ast::located_expr<LP>(std::move(node)); }
LRef lit(std::int64_t v) {
  return e(L::Literal{
      ast::located(ast::LiteralValue<LP>(ast::LiteralValue<LP>::Integer{ast::located(v), {}})),
      {}});
}
LRef truth() {
  return e(L::Literal{
      ast::located(ast::LiteralValue<LP>(ast::LiteralValue<LP>::Bool{ast::located(true), {}})),
      {}});
}
ast::PatternRef<LP> pvar() {
  return ast::PatternRef<LP>(ast::Located<ast::Pattern<LP>>{
      ast::Pattern<LP>::BVar{
          0, ast::located(ast::IrrelevantName{bq::support::Symbol::intern("x")}), {}},
      {}});
}
LRef lam(LRef body) { return e(ast::build::lam(pvar(), std::nullopt, std::move(body))); }
LRef bvar() { return e(L::BVar{ast::BoundVar{0, 0}, {}}); }

LRef list_literal(std::int64_t nodes) {
  std::vector<LRef> elements;
  for (std::int64_t i = 0; i < nodes; ++i) elements.push_back(lit(i % 7));
  return e(L::List{std::move(elements), {}});
}

// (lambda x: (lambda x: ... 1)(1))(1): four nodes per level.
LRef applied_lambdas(std::int64_t nodes) {
  LRef expr = lit(1);
  for (std::int64_t i = 0; i < nodes / 4; ++i)
    expr = e(ast::build::app(lam(std::move(expr)), lit(1)));
  return expr;
}

// map(lambda x: x, filter(lambda x: True, ... range(10))): three nodes per level.
LRef map_filter_chain(std::int64_t nodes) {
  LRef expr = e(ast::build::range(ast::RangeSpec<LP>::To{lit(10)}));
  for (std::int64_t i = 0; i < nodes / 3; ++i) {
    expr = i % 2 == 0 ? e(ast::build::map(lam(bvar()), std::move(expr)))
                      : e(ast::build::filter(lam(truth()), std::move(expr)));
  }
  return expr;
}

// ((... (u, 1) ..., 1), 1) with u unbound: three nodes per level.
LRef unbound_at_bottom(std::int64_t nodes) {
  LRef expr = e(L::FVar{bq::support::Symbol::intern("u"), {}});
  for (std::int64_t i = 0; i < nodes / 3; ++i) expr = e(L::Tuple{{std::move(expr), lit(1)}, {}});
  return expr;
}

template <LRef (*Make)(std::int64_t), bool kFails>
void BM_Infer(benchmark::State& state) {
  const LRef expr = Make(state.range(0));
  for (auto _ : state) {
    typing::TypingEnv env;
    auto result = typing::infer_type(env, expr);
    if (std::holds_alternative<typing::TypingError>(result) != kFails) {
      state.SkipWithError("unexpected typing outcome");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(state.range(0));
}

#define BQ_INFER_BENCH(make, fails)   \
  BENCHMARK(BM_Infer<make, fails>)    \
      ->Name("infer/" #make)          \
      ->RangeMultiplier(10)           \
      ->Range(1000, 100000)           \
      ->Unit(benchmark::kMillisecond) \
      ->Complexity()

BQ_INFER_BENCH(list_literal, false);
BQ_INFER_BENCH(applied_lambdas, false);
BQ_INFER_BENCH(map_filter_chain, false);
BQ_INFER_BENCH(unbound_at_bottom, true);

}  // namespace
