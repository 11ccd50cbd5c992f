// An instance of N binary decision variables, each named, bounded, subscripted and with its
// subscripts parameter, as a compiled tensor of variables gives: the encoding of many short
// messages, where the per-field cost of the wire writer shows.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "ommx/encode.h"
#include "ommx/messages.h"

namespace {

using namespace bq::ommx::v1;

void EncodeVariables(benchmark::State& state) {
  Instance instance;
  instance.objective = Function{1.0};
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    DecisionVariable v;
    v.id = static_cast<std::uint64_t>(i);
    v.kind = Kind::Binary;
    v.bound = Bound{0.0, 1.0};
    v.name = "x";
    v.subscripts = {i};
    v.parameters = {{"subscripts", "[" + std::to_string(i) + "]"}};
    instance.decision_variables.push_back(std::move(v));
  }
  for (auto _ : state) {
    auto bytes = encode(instance);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(EncodeVariables)->RangeMultiplier(10)->Range(10000, 1000000);

}  // namespace
