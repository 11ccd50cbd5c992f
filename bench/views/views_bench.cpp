// An objective grown by n `+=` steps (scalar_expr_add on float views), for n of 10^3, 10^4 and
// 10^5: growing it (dropping included), and printing the grown objective. Each step types only
// the new node, so both should grow linearly: ten times the steps, at most about ten times
// the time.

#include <benchmark/benchmark.h>

#include <optional>
#include <variant>

#include "ast/build.h"
#include "diagnostics/messages/term_text.h"
#include "typing/views/float_arithmetic.h"

namespace {

namespace ast = bq::ast;
namespace typing = bq::typing;

typing::FloatExpression decision_variable_term() {
  typing::TypingEnv env;
  const auto x = bq::support::Symbol::intern("x");
  env.declare(x, typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float));
  auto checked = typing::new_float_expression(
      env, ast::located_expr<ast::LatexPhase>(ast::LatexExpr::FVar{x, {}}));
  return std::get<typing::FloatExpression>(std::move(checked));
}

typing::FloatExpression grown_objective(const typing::FloatExpression& term, std::int64_t steps) {
  typing::FloatExpression objective = term;
  for (std::int64_t i = 0; i < steps; ++i)
    objective = typing::scalar_expr_add(std::move(objective), term);
  return objective;
}

void BM_GrowObjective(benchmark::State& state) {
  const typing::FloatExpression term = decision_variable_term();
  for (auto _ : state) {
    std::optional<typing::FloatExpression> objective = grown_objective(term, state.range(0));
    benchmark::DoNotOptimize(objective);
    objective.reset();  // the drop is part of the cost
  }
  state.SetComplexityN(state.range(0));
}

void BM_PrintObjective(benchmark::State& state) {
  const typing::FloatExpression objective =
      grown_objective(decision_variable_term(), state.range(0));
  for (auto _ : state) {
    std::string text = bq::diagnostics::expr_text(objective.expr()->inner);
    benchmark::DoNotOptimize(text);
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_GrowObjective)
    ->Name("objective/grow_and_drop")
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_PrintObjective)
    ->Name("objective/print")
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
