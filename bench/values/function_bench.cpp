// A sum of N products of a data coefficient and a decision variable, as a reduction over
// instance data builds it: folded term by term with function_mul and function_add, then
// converted into an OMMX function. For N = 10^4, 10^5 and 10^6 the time per term should stay
// flat, and the conversion should cost at most about twice filling the OMMX layer's linear
// term map with the same terms directly (LinearDirect).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "ommx/function.h"
#include "values/function_arith.h"
#include "values/function_to_ommx.h"

namespace {

using bq::numbers::Number;
using bq::values::FunctionRepr;

double coefficient(std::int64_t i) { return 1.0 + static_cast<double>(i % 7) * 0.5; }

FunctionRepr folded_sum(std::int64_t n) {
  FunctionRepr sum = FunctionRepr::constant(Number::integer(0));
  for (std::int64_t i = 0; i < n; ++i) {
    FunctionRepr term =
        bq::values::function_mul(FunctionRepr::constant(Number::floating(coefficient(i))),
                                 FunctionRepr::dec_var(static_cast<std::uint64_t>(i)));
    sum = bq::values::function_add(std::move(sum), std::move(term));
  }
  return sum;
}

void Fold(benchmark::State& state) {
  for (auto _ : state) {
    FunctionRepr sum = folded_sum(state.range(0));
    benchmark::DoNotOptimize(sum);
    state.PauseTiming();
    { FunctionRepr dropped = std::move(sum); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Convert(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    FunctionRepr sum = folded_sum(state.range(0));
    state.ResumeTiming();
    auto converted = bq::values::function_to_ommx(std::move(sum));
    benchmark::DoNotOptimize(converted);
    state.PauseTiming();
    { auto dropped = std::move(converted); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The conversion proper and the release of the converted tree, apart.
void ConvertBorrowed(benchmark::State& state) {
  const FunctionRepr sum = folded_sum(state.range(0));
  for (auto _ : state) {
    auto converted = bq::values::function_to_ommx(sum);
    benchmark::DoNotOptimize(converted);
    state.PauseTiming();
    { auto dropped = std::move(converted); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Drop(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    FunctionRepr sum = folded_sum(state.range(0));
    state.ResumeTiming();
    { FunctionRepr dropped = std::move(sum); }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void FoldAndConvert(benchmark::State& state) {
  for (auto _ : state) {
    auto converted = bq::values::function_to_ommx(folded_sum(state.range(0)));
    benchmark::DoNotOptimize(converted);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void LinearDirect(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    bq::ommx::Linear linear(static_cast<std::size_t>(n) + 1);
    for (std::int64_t i = 0; i < n; ++i)
      benchmark::DoNotOptimize(linear.add_term(static_cast<std::uint64_t>(i), coefficient(i)));
    bq::ommx::Function f(std::move(linear));
    benchmark::DoNotOptimize(f);
    state.PauseTiming();
    { auto dropped = std::move(f); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

#define TERMS RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(Fold)->TERMS;
BENCHMARK(Convert)->TERMS;
BENCHMARK(ConvertBorrowed)->TERMS;
BENCHMARK(Drop)->TERMS;
BENCHMARK(FoldAndConvert)->TERMS;
BENCHMARK(LinearDirect)->TERMS;

}  // namespace
