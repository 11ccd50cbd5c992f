// Delayed arrays of 10^5, 10^6 and 10^7 elements (shape [n/100, 100]) read whole through one
// derivation each: take (every position of the inner axis, reversed), roll, zip_with and a sum
// over the inner axis. Reading should grow linearly (ten times the elements, at most about
// twelve times the time); deriving computes nothing, so its time should not grow at all.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "containers/array_axes.h"
#include "containers/array_reduce.h"
#include "containers/delayed_array.h"

namespace {

using bq::containers::DelayedArray;
using bq::containers::Dims;
using bq::containers::Index;

constexpr std::size_t kInner = 100;

DelayedArray<double> base(std::size_t n) {
  auto data = std::make_shared<std::vector<double>>(n);
  std::iota(data->begin(), data->end(), 0.0);
  return DelayedArray<double>(Dims{n / kInner, kInner},
                              bq::containers::array_producer<double>(
                                  [data = std::shared_ptr<const std::vector<double>>(data)](
                                      Index i) { return (*data)[i[0] * kInner + i[1]]; }));
}

std::vector<std::size_t> reversed_positions() {
  std::vector<std::size_t> p(kInner);
  for (std::size_t i = 0; i < kInner; ++i) p[i] = kInner - 1 - i;
  return p;
}

DelayedArray<double> derive(int op, const DelayedArray<double>& a) {
  switch (op) {
    case 0:
      return bq::containers::take(a, 1, reversed_positions());
    case 1:
      return bq::containers::roll(a, 1, 7);
    case 2:
      return *bq::containers::zip_with(a, a, [](double x, double y) { return x + y; });
    default:
      return bq::containers::reduce_axes(a, {1}, 0.0, [](double acc, double x) { return acc + x; });
  }
}

double read_all(const DelayedArray<double>& a) {
  double total = 0;
  a.for_each_indexed([&](Index, double x) {
    total += x;
    return true;
  });
  return total;
}

void BM_Read(benchmark::State& state) {
  const auto a = base(static_cast<std::size_t>(state.range(1)));
  const auto derived = derive(static_cast<int>(state.range(0)), a);
  for (auto _ : state) benchmark::DoNotOptimize(read_all(derived));
  state.SetItemsProcessed(state.iterations() * state.range(1));
}

void BM_Derive(benchmark::State& state) {
  const auto a = base(static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(derive(static_cast<int>(state.range(0)), a));
}

// op: 0 take, 1 roll, 2 zip_with, 3 sum over the inner axis
void sizes(benchmark::internal::Benchmark* b) {
  for (int op = 0; op < 4; ++op)
    for (std::int64_t n : {100000, 1000000, 10000000}) b->Args({op, n});
}

BENCHMARK(BM_Read)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Derive)->Apply(sizes)->Unit(benchmark::kNanosecond);

}  // namespace
