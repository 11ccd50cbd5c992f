// A linear function of N terms on its way out of the compiler: accumulated term by term
// (ids ascending, as sums over data produce them, or shuffled with every id added twice),
// turned into its message and encoded as an instance's objective. Per-term times should stay
// flat from 10^4 to 10^6 terms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "ommx/encode.h"
#include "ommx/function.h"
#include "ommx/messages.h"

namespace {

using bq::ommx::Function;
using bq::ommx::Linear;

double coefficient(std::uint64_t i) { return 1.0 + static_cast<double>(i % 97) * 0.25; }

std::vector<std::uint64_t> ids_of(std::int64_t n, bool shuffled) {
  std::vector<std::uint64_t> ids;
  for (std::int64_t i = 0; i < n; ++i)
    ids.push_back(static_cast<std::uint64_t>(shuffled ? i / 2 : i));
  if (shuffled) std::shuffle(ids.begin(), ids.end(), std::mt19937_64(1));
  return ids;
}

Function build(const std::vector<std::uint64_t>& ids) {
  Linear linear(ids.size());
  for (auto id : ids) (void)linear.add_term(id, coefficient(id));
  (void)linear.add_constant(3.0);
  return Function(std::move(linear));
}

void Accumulate(benchmark::State& state, bool shuffled) {
  const auto ids = ids_of(state.range(0), shuffled);
  for (auto _ : state) {
    Function f = build(ids);
    benchmark::DoNotOptimize(f.as_linear().terms().size());  // the read merges the adds
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ToMessage(benchmark::State& state) {
  const Function f = build(ids_of(state.range(0), false));
  for (auto _ : state) {
    auto message = bq::ommx::to_message(f);
    benchmark::DoNotOptimize(message);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void EncodeObjective(benchmark::State& state) {
  bq::ommx::v1::Instance instance;
  instance.objective = bq::ommx::to_message(build(ids_of(state.range(0), false)));
  for (auto _ : state) {
    auto bytes = bq::ommx::v1::encode(instance);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK_CAPTURE(Accumulate, ascending, false)->RangeMultiplier(10)->Range(10000, 1000000);
BENCHMARK_CAPTURE(Accumulate, shuffled_repeats, true)->RangeMultiplier(10)->Range(10000, 1000000);
BENCHMARK(ToMessage)->RangeMultiplier(10)->Range(10000, 1000000);
BENCHMARK(EncodeObjective)->RangeMultiplier(10)->Range(10000, 1000000);

}  // namespace
