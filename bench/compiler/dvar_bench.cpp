// The decision-variable namespace at scale: registration with one bound per element, lookup
// of the owner of an id among many variables (binary search on first ids), and emitting every
// variable.
#include <benchmark/benchmark.h>

#include <string>

#include "compiler/dvar/dvar_namespace.h"

namespace bq::compiler {
namespace {

AnyBound scalar_bound(double v) {
  return DecisionVarBound{
      values::EvaluatedBound{values::EvaluatedBound::Scalar{numbers::Number::floating(v)}}};
}

DecisionVarRegistration variable(const std::string& name, std::uint64_t n) {
  return DecisionVarRegistration{support::Symbol::intern(name),
                                 DecisionVarDomain::shape({n}),
                                 model::DecisionVarKind::CONTINUOUS,
                                 std::nullopt,
                                 std::nullopt,
                                 std::nullopt};
}

// One bound per element: a domain bound of n numbers against a scalar upper bound.
void BM_RegisterElementBounds(benchmark::State& state) {
  const auto n = static_cast<std::uint64_t>(state.range(0));
  DomainBound lower{DecisionVarDomain::shape({n}), {}};
  for (std::uint64_t i = 0; i < n; ++i)
    lower.numbers.push_back(numbers::Number::integer(static_cast<std::int64_t>(i % 7)));
  for (auto _ : state) {
    DecisionVarNamespace ns;
    DecisionVarRegistration r = variable("x", n);
    r.bounds = std::make_pair(AnyBound{lower}, scalar_bound(100));
    benchmark::DoNotOptimize(ns.register_variable(std::move(r)));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_RegisterElementBounds)->Arg(10'000)->Arg(100'000)->Arg(1'000'000);

// The owner of an id among `variables` variables of 8 elements each.
void BM_DecisionVariableById(benchmark::State& state) {
  const auto variables = static_cast<std::uint64_t>(state.range(0));
  DecisionVarNamespace ns;
  for (std::uint64_t v = 0; v < variables; ++v)
    (void)ns.register_variable(variable("v" + std::to_string(v), 8));
  std::uint64_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ns.decision_variable_by_id(id));
    id = (id + 7919) % ns.next_id();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecisionVariableById)->Arg(10)->Arg(1'000)->Arg(100'000);

void BM_AllDecisionVariables(benchmark::State& state) {
  const auto n = static_cast<std::uint64_t>(state.range(0));
  DecisionVarNamespace ns;
  (void)ns.register_variable(variable("x", n));
  for (auto _ : state) benchmark::DoNotOptimize(ns.all_decision_variables());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_AllDecisionVariables)->Arg(10'000)->Arg(100'000);

}  // namespace
}  // namespace bq::compiler
