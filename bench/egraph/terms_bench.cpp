// A 10^5-node expression through an engine instance: our encoding against the engine's
// insertion of the encoded term, our decoding against the engine's extraction of it; and the
// cost of cloning a conversion environment (constant whatever its size).

#include <benchmark/benchmark.h>

#include "egraph/conversion_env.h"
#include "egraph/expr_decoding.h"
#include "egraph/expr_encoding.h"
#include "egraph/universe.h"

namespace {

using namespace bq::egraph;
using E = BQExpr<PlainExtension>;

// Balanced enough to stay shallow, long enough to matter: a chain of sums of products.
E bench_expression(int nodes) {
  E e{E::Scalar{F64WithFinF64Ops(0.0)}};
  const bq::support::Symbol x = bq::support::Symbol::intern("x");
  for (int i = 0; i * 4 < nodes; ++i) {
    E term{E::Bin{E{E::Scalar{F64WithFinF64Ops(i)}}, MathBinOp::Mul, E{E::FVar{x}}}};
    e = E{E::Bin{std::move(e), MathBinOp::Add, std::move(term)}};
  }
  return e;
}

constexpr int kNodes = 100000;

void BM_EncodeExpression(benchmark::State& state) {
  E e = bench_expression(kNodes);
  for (auto _ : state) benchmark::DoNotOptimize(bq_expr_to_engine_expr(e));
}
BENCHMARK(BM_EncodeExpression)->Unit(benchmark::kMillisecond);

void BM_EngineInsertsEncodedExpression(benchmark::State& state) {
  eqsat::Expr encoded = bq_expr_to_engine_expr(bench_expression(kNodes));
  for (auto _ : state) {
    state.PauseTiming();
    auto g = new_egraph_with_vocabulary();
    state.ResumeTiming();
    benchmark::DoNotOptimize(g->eval_expr(encoded));
  }
}
BENCHMARK(BM_EngineInsertsEncodedExpression)->Unit(benchmark::kMillisecond);

void BM_EngineExtractsExpression(benchmark::State& state) {
  auto g = new_egraph_with_vocabulary();
  auto value = g->eval_expr(bq_expr_to_engine_expr(bench_expression(kNodes)));
  for (auto _ : state) benchmark::DoNotOptimize(g->extract_value(*value));
}
BENCHMARK(BM_EngineExtractsExpression)->Unit(benchmark::kMillisecond);

void BM_DecodeExtractedExpression(benchmark::State& state) {
  auto g = new_egraph_with_vocabulary();
  auto value = g->eval_expr(bq_expr_to_engine_expr(bench_expression(kNodes)));
  auto extraction = g->extract_value(*value);
  for (auto _ : state)
    benchmark::DoNotOptimize(engine_term_to_bq_expr(extraction->dag, extraction->root));
}
BENCHMARK(BM_DecodeExtractedExpression)->Unit(benchmark::kMillisecond);

void BM_CloneConversionEnv(benchmark::State& state) {
  PlainConversionEnv env = conversion_env_new();
  for (std::int64_t i = 0; i < state.range(0); ++i)
    conversion_env_bind_one_in_place(env,
                                     bq::support::Symbol::intern("v" + std::to_string(i % 97)));
  for (auto _ : state) benchmark::DoNotOptimize(clone_conversion_env(env));
}
BENCHMARK(BM_CloneConversionEnv)->Arg(1)->Arg(1000)->Arg(100000);

}  // namespace
