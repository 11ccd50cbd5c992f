// Instance data into placeholder values: n numbers given as nested lists (rows of 1000) into a
// two-axis array and a jagged array, and as one flat list into a one-axis array, for n from
// 10^4 to 10^6. Ten times the elements should cost at most about twelve times the time. The
// input is rebuilt outside the timed part (a read takes the source's content).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "model/instance_data/placeholder_value.h"
#include "model/instance_data/tree_source.h"

namespace {

namespace model = bq::model;
using model::testing::Tree;

constexpr std::int64_t kRow = 1000;

Tree nested_input(std::int64_t n, std::int64_t row) {
  std::vector<Tree> rows;
  for (std::int64_t start = 0; start < n; start += row) {
    std::vector<Tree> items;
    items.reserve(static_cast<std::size_t>(row));
    for (std::int64_t i = start; i < start + row && i < n; ++i)
      items.push_back(model::testing::num(i % 7));
    rows.push_back(model::testing::list(std::move(items)));
  }
  return model::testing::list(std::move(rows));
}

Tree flat_input(std::int64_t n) {
  std::vector<Tree> items;
  items.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) items.push_back(model::testing::num(i % 7));
  return model::testing::list(std::move(items));
}

void run(benchmark::State& state, const model::PlaceholderSchema& schema, bool flat) {
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<model::testing::TreeSource> source;
    source.emplace(flat ? flat_input(n) : nested_input(n, kRow));
    state.ResumeTiming();
    auto value = model::convert_placeholder_value(schema, {}, *source);
    if (!value) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(value);
    state.PauseTiming();  // freeing the input and the value is not part of the conversion
    value = std::unexpected(bq::ast::ConversionError::JaggedArrayDepthUndetermined{});
    source.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

const model::ResolvedDtype kNatural{model::ResolvedDtype::Scalar{bq::ast::ScalarKind::Natural}};

void BM_NestedListsIntoArray(benchmark::State& state) {
  run(state, {model::PlaceholderSchema::Array{kNatural, {std::nullopt, kRow}}}, false);
}
void BM_NestedListsIntoJagged(benchmark::State& state) {
  run(state, {model::PlaceholderSchema::JaggedArray{kNatural, {std::nullopt, std::nullopt}}},
      false);
}
void BM_FlatListIntoArray(benchmark::State& state) {
  run(state, {model::PlaceholderSchema::Array{kNatural, {std::nullopt}}}, true);
}

BENCHMARK(BM_NestedListsIntoArray)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedListsIntoJagged)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatListIntoArray)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
