// Lowering cost: a typed sum of N distinct terms `i * x` (typed once, outside the timing) lowered
// into a fresh builder and frozen. The time per term should stay flat as N grows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <utility>
#include <variant>

#include "ast/build.h"
#include "compiler_ir/lower.h"
#include "compiler_ir/module.h"
#include "typing/inference/typing.h"
#include "typing/type_terms.h"

namespace {

using namespace bq;
using LRef = ast::ExprRef<ast::LatexPhase>;

LRef latex(ast::LatexExpr node) { return ast::located_expr<ast::LatexPhase>(std::move(node)); }

LRef integer(std::int64_t v) {
  ast::LiteralValue<ast::LatexPhase> value =
      ast::LiteralValue<ast::LatexPhase>::Integer{ast::located(v), {}};
  return latex(ast::LatexExpr::Literal{ast::located(std::move(value)), {}});
}

const ast::ExprRef<ast::TypedPhase>& typed_sum(std::int64_t terms) {
  // Never destroyed: tearing trees down needs the thread's buffers, gone at process exit.
  static auto& cache = *new std::map<std::int64_t, ast::ExprRef<ast::TypedPhase>>;
  auto it = cache.find(terms);
  if (it != cache.end()) return it->second;
  const LRef x = latex(ast::LatexExpr::FVar{support::Symbol::intern("x"), {}});
  LRef sum = integer(0);
  for (std::int64_t i = 1; i <= terms; ++i) {
    LRef term = latex(ast::build::overloaded_binary_numeric(ast::located(ast::BinaryNumericOp::Mul),
                                                            integer(i), x));
    sum = latex(
        ast::build::overloaded_binary_numeric(ast::located(ast::BinaryNumericOp::Add), sum, term));
  }
  typing::TypingEnv env;
  env.declare(support::Symbol::intern("x"),
              typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float));
  auto result = typing::infer_type(env, sum);
  return cache.emplace(terms, std::get<ast::ExprRef<ast::TypedPhase>>(std::move(result)))
      .first->second;
}

void BM_LowerSum(benchmark::State& state) {
  const auto& expr = typed_sum(state.range(0));
  for (auto _ : state) {
    compiler_ir::IrModuleBuilder builder;
    const compiler_ir::LoweredRoot root = compiler_ir::lower_in_session(builder, *expr);
    compiler_ir::IrModule module = std::move(builder).freeze();
    benchmark::DoNotOptimize(root);
    benchmark::DoNotOptimize(module.node_count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LowerSum)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
