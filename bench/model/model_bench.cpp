// Growing a model. Ordering the declared items of a chain (each item sized by the next) of
// 10^3 to 10^5 items should grow linearly. k objective steps (`+=`) and k constraint
// registrations on problems whose namespace holds 10, 10^3 or 10^4 items: ten times the steps
// should cost at most about twelve times the time, and the time per step should not depend on
// the number of items (each check takes the declared types as a snapshot, not a copy).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "ast/build.h"
#include "model/dependency_order.h"
#include "model/problem.h"

namespace {

namespace ast = bq::ast;
namespace model = bq::model;
namespace typing = bq::typing;
using bq::model::Digraph;
using bq::model::NodeIndex;

void BM_OrderChain(benchmark::State& state) {
  const auto items = static_cast<NodeIndex>(state.range(0));
  Digraph chain(items);
  for (NodeIndex i = 0; i < items; ++i) chain.add_node();
  for (NodeIndex i = 1; i < items; ++i) chain.add_edge(i - 1, i);
  for (auto _ : state) {
    auto order = model::order_dependencies(chain);
    benchmark::DoNotOptimize(order);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OrderChain)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

typing::LatexExprRef var(const std::string& name) {
  return ast::located_expr<ast::LatexPhase>(
      ast::LatexExpr::FVar{bq::support::Symbol::intern(name), {}});
}
typing::LatexExprRef one() {
  ast::LiteralValue<ast::LatexPhase> value =
      ast::LiteralValue<ast::LatexPhase>::Integer{ast::located(std::int64_t{1}), {}};
  return ast::located_expr<ast::LatexPhase>(ast::LatexExpr::Literal{ast::located(value), {}});
}

// A problem with `items` natural placeholders and one continuous variable x.
model::Problem problem_with(std::int64_t items) {
  model::Problem p = model::problem_new("bench", model::ProblemSense::MINIMIZE, std::nullopt);
  for (std::int64_t i = 0; i + 1 < items; ++i) {
    typing::TypingEnv env = p.namespace_.typing_env();
    model::PlaceholderArguments a{
        "p" + std::to_string(i), std::nullopt, std::nullopt, std::nullopt,
        model::DtypeArgument{model::DtypeArgument::DataType{ast::ScalarKind::Natural}}};
    (void)p.namespace_.add_placeholder(*model::new_placeholder(env, a), {});
  }
  typing::TypingEnv env = p.namespace_.typing_env();
  model::DecisionVarArguments x{"x",          model::DecisionVarKind::CONTINUOUS,
                                std::nullopt, std::nullopt,
                                one(),        one(),
                                std::nullopt, std::nullopt};
  (void)p.namespace_.add_decision_var(*model::new_decision_var(env, x), {});
  return p;
}

// Arguments: steps k, namespace items m.
void BM_ObjectiveSteps(benchmark::State& state) {
  const typing::LatexExprRef term = var("x");
  for (auto _ : state) {
    state.PauseTiming();
    model::Problem p = problem_with(state.range(1));
    state.ResumeTiming();
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      if (model::problem_iadd(p, term)) state.SkipWithError("+= failed");
    }
    state.PauseTiming();
    {
      model::Problem dropped = std::move(p);  // the deep objective is dropped untimed
    }
    state.ResumeTiming();
  }
}

void BM_ConstraintRegistrations(benchmark::State& state) {
  const typing::LatexExprRef comparison = ast::located_expr<ast::LatexPhase>(
      ast::LatexExpr::OverloadedComparison{ast::Comparison<ast::LatexPhase>{
          ast::located(ast::ComparisonOp::Leq), var("x"), one(), {}}});
  for (auto _ : state) {
    state.PauseTiming();
    model::Problem p = problem_with(state.range(1));
    state.ResumeTiming();
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      typing::TypingEnv env = p.namespace_.typing_env();
      auto c = model::new_single_constraint(env, "c" + std::to_string(i), std::nullopt, comparison);
      if (!c || model::add_constraint(p, ast::located(std::move(*c)), {})) {
        state.SkipWithError("constraint failed");
      }
    }
  }
}

void step_grid(benchmark::internal::Benchmark* b) {
  for (std::int64_t items : {10, 1000, 10000}) {
    for (std::int64_t steps : {1000, 10000, 100000}) b->Args({steps, items});
  }
  b->Unit(benchmark::kMillisecond)->Iterations(1);
}
BENCHMARK(BM_ObjectiveSteps)->Apply(step_grid);
BENCHMARK(BM_ConstraintRegistrations)->Apply(step_grid);

}  // namespace
