// Growing a model: ordering the declared items of a chain (each item sized by the next) of
// 10^3 to 10^5 items should grow linearly: ten times the items, about ten times the time.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "model/dependency_order.h"

namespace {

using bq::model::Digraph;
using bq::model::NodeIndex;

void BM_OrderChain(benchmark::State& state) {
  const auto items = static_cast<NodeIndex>(state.range(0));
  Digraph chain(items);
  for (NodeIndex i = 0; i < items; ++i) chain.add_node();
  for (NodeIndex i = 1; i < items; ++i) chain.add_edge(i - 1, i);
  for (auto _ : state) {
    auto order = bq::model::order_dependencies(chain);
    benchmark::DoNotOptimize(order);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OrderChain)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

}  // namespace
