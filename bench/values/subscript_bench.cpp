// Element reads x[i, j, k] of a 100 x 100 x 100 tensor of constants: the borrowed entry (the
// element read in place), the owned entry on a copy of the operand, and the narrowing path the
// same subscripts take when they keep the axes (x[i:i+1, j:j+1, k:k+1] read as a tensor, then its
// one element). The element reads should cost a small multiple of a direct producer call.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "values/value_subscript.h"

namespace {

namespace v = bq::values;
namespace c = bq::containers;

constexpr std::size_t kSide = 100;

v::Value cube() {
  return v::tensor_value(c::DelayedArray<v::Value>(
      c::Dims{kSide, kSide, kSide}, c::array_producer<v::Value>([](c::Index index) {
        return v::integer_value(static_cast<std::int64_t>(index[0] + index[1] + index[2]));
      })));
}

std::vector<v::Value> position(std::uint64_t n) {
  return {v::integer_value(static_cast<std::int64_t>(n % kSide)),
          v::integer_value(static_cast<std::int64_t>(n / kSide % kSide)),
          v::integer_value(static_cast<std::int64_t>(n / (kSide * kSide) % kSide))};
}

const v::SubscriptPlan kElement{v::SubscriptPlan::Container::Tensor, false, {2, 2, 2}};

void DirectCall(benchmark::State& state) {
  const v::Value x = cube();
  std::uint64_t n = 0;
  for (auto _ : state) {
    const std::size_t index[] = {n % kSide, n / kSide % kSide, n / (kSide * kSide) % kSide};
    benchmark::DoNotOptimize(x.as<v::Tensor>().array.at(index));
    n += 7919;
  }
}

void ElementBorrowed(benchmark::State& state) {
  const v::Value x = cube();
  std::uint64_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(v::evaluate_subscript_borrowed(kElement, x, position(n)));
    n += 7919;
  }
}

void ElementOwned(benchmark::State& state) {
  const v::Value x = cube();
  std::uint64_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(v::evaluate_subscript(kElement, x, position(n)));
    n += 7919;
  }
}

// The same element through three narrowed axes (the path a kept-axis subscript takes).
void ThroughNarrowing(benchmark::State& state) {
  const v::Value x = cube();
  const v::SubscriptPlan kept{v::SubscriptPlan::Container::Tensor, true, {0, 0, 0}};
  std::uint64_t n = 0;
  for (auto _ : state) {
    auto narrowed = v::evaluate_subscript(kept, x, position(n));
    const std::size_t origin[] = {0, 0, 0};
    benchmark::DoNotOptimize(narrowed->as<v::Tensor>().array.at(origin));
    n += 7919;
  }
}

BENCHMARK(DirectCall);
BENCHMARK(ElementBorrowed);
BENCHMARK(ElementOwned);
BENCHMARK(ThroughNarrowing);

}  // namespace
