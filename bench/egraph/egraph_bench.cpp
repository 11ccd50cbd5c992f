// Creation of engine instances of both universes, against a replay of the same resolved
// commands on a bare instance, and the cost of declaring one rule of the universe-rule shape.

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "egraph/finite_float.h"
#include "egraph/universe.h"

namespace {

using namespace bq::egraph;

void create(benchmark::State& state, Universe universe) {
  universe_declaration_steps(universe);  // prepared once per process, outside the timing
  for (auto _ : state) {
    auto g = new_universe_egraph(universe);
    if (!g) state.SkipWithError("creation failed");
    benchmark::DoNotOptimize(g);
  }
}

void BM_CreateExpressionUniverse(benchmark::State& state) { create(state, Universe::Expression); }
void BM_CreateDetectionUniverse(benchmark::State& state) { create(state, Universe::Detection); }
BENCHMARK(BM_CreateExpressionUniverse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateDetectionUniverse)->Unit(benchmark::kMicrosecond);

// The same commands run directly, each as a program of its own.
void replay(benchmark::State& state, Universe universe) {
  std::vector<eqsat::Command> commands;
  bool ruleset_declared = false;  // the rule set shared by both universe relations, once
  for (const DeclarationStep& step : universe_declaration_steps(universe))
    for (const eqsat::Command& c : step.commands) {
      if (c.kind == eqsat::Command::Kind::Ruleset && std::exchange(ruleset_declared, true))
        continue;
      commands.push_back(c);
    }
  for (auto _ : state) {
    eqsat::EGraph g = eqsat::EGraph::extended();
    if (!register_f64_with_fin_ops_sort(g)) state.SkipWithError("float sort");
    for (const eqsat::Command& c : commands)
      if (!g.run_command(c)) state.SkipWithError("replay failed");
    benchmark::DoNotOptimize(g);
  }
}

void BM_ReplayExpressionUniverse(benchmark::State& state) { replay(state, Universe::Expression); }
void BM_ReplayDetectionUniverse(benchmark::State& state) { replay(state, Universe::Detection); }
BENCHMARK(BM_ReplayExpressionUniverse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplayDetectionUniverse)->Unit(benchmark::kMicrosecond);

void BM_CreateBareExtendedInstanceWithFloatSort(benchmark::State& state) {
  for (auto _ : state) {
    eqsat::EGraph g = eqsat::EGraph::extended();
    if (!register_f64_with_fin_ops_sort(g)) state.SkipWithError("float sort");
    benchmark::DoNotOptimize(g);
  }
}
BENCHMARK(BM_CreateBareExtendedInstanceWithFloatSort)->Unit(benchmark::kMicrosecond);

void BM_CreateBareExtendedInstance(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(eqsat::EGraph::extended());
}
BENCHMARK(BM_CreateBareExtendedInstance)->Unit(benchmark::kMicrosecond);

// One rule of the universe-rule shape, (rule ((= t (Bin ?_x0 ?_x1 ?_x2))) ((universe_Expr t))),
// declared in a detection instance; per rule.
void declare_rules(benchmark::State& state, bool named) {
  const int rules = 100;
  for (auto _ : state) {
    state.PauseTiming();
    auto g = new_egraph_with_vocabulary();
    state.ResumeTiming();
    for (int i = 0; i < rules; ++i) {
      auto r = g->run_command(eqsat::cmd_rule(
          named ? "r" + std::to_string(i) : "", kUniverseRules,
          {eqsat::fact_eq(
              eqsat::var("t"),
              eqsat::call("Bin", {eqsat::var("?_x0"), eqsat::var("?_x1"), eqsat::var("?_x2")}))},
          {eqsat::action_expr(eqsat::call("universe_Expr", {eqsat::var("t")}))}));
      benchmark::DoNotOptimize(r);
    }
    state.PauseTiming();
    g = std::unexpected(ConversionError{});  // dropped outside the timing
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rules);
}
void BM_DeclareUniverseShapedRule(benchmark::State& state) { declare_rules(state, false); }
// The same rules with names of their own, which spares the engine naming them by their text.
void BM_DeclareNamedUniverseShapedRule(benchmark::State& state) { declare_rules(state, true); }
BENCHMARK(BM_DeclareUniverseShapedRule)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeclareNamedUniverseShapedRule)->Unit(benchmark::kMicrosecond);

}  // namespace
