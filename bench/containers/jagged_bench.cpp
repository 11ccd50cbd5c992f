// Jagged arrays of 10^5, 10^6 and 10^7 leaves in rows of 0 to 2000 leaves (lengths drawn once,
// seeded): the leaf stream and materialisation should grow linearly (at most about twelve times
// the time for ten times the leaves); taking a row is constant work; a leaf read through three
// subscript views (J[:, ::-1], then [1:], then [:, 1:]) should cost within about three times a
// direct read.
//
// Leaf reads (optimised build, one pinned core of a loaded 8-core machine; medians of 5-9
// repetitions; figures vary by up to 2x between cores, so compare within one run):
//   before: direct 21.4 ns a leaf, through the three views 91 ns (4.3x). Half the view read
//     mapped the path through the plan (slices resolved through optionals), a third asked the
//     root for the lengths of every prefix again, and the leaf was found a third time to read
//     its element.
//   after: views over stored rows walk the rows once (each list's length read on the way down,
//     the leaf read from the node reached), and plans keep their selections as plain numbers:
//     direct 12.3 ns, views 36 ns (2.9x), the same on three cores (2, 5, 6) within 5%.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "containers/element_stream.h"
#include "containers/jagged_transforms.h"
#include "containers/jagged_whole.h"
#include "support/random.h"

namespace {

namespace c = bq::containers;
using c::DelayedJaggedArray;
using c::JaggedSubscript;

DelayedJaggedArray<double> jagged_of(std::int64_t leaves) {
  auto rng = bq::support::Xoshiro256StarStar::from_seed(7);
  c::NestedVec<double>::Rows rows;
  std::int64_t placed = 0;
  while (placed < leaves) {
    const std::int64_t len =
        std::min<std::int64_t>(static_cast<std::int64_t>(rng.next64() % 2001), leaves - placed);
    c::NestedVec<double>::Rows row;
    row.reserve(static_cast<std::size_t>(len));
    for (std::int64_t i = 0; i < len; ++i) row.push_back(c::NestedVec<double>::element(placed + i));
    placed += len;
    rows.push_back(c::NestedVec<double>::rows(std::move(row)));
  }
  return c::jagged_from_nested_vec(std::make_shared<const c::JaggedArray<double>>(
      c::JaggedArray<double>{c::NestedVec<double>::rows(std::move(rows)), 2}));
}

const DelayedJaggedArray<double>& cached(std::int64_t leaves) {
  static std::vector<std::pair<std::int64_t, DelayedJaggedArray<double>>> made;
  for (auto& [n, a] : made)
    if (n == leaves) return a;
  made.emplace_back(leaves, jagged_of(leaves));
  return made.back().second;
}

void BM_LeafStream(benchmark::State& state) {
  const auto& j = cached(state.range(0));
  for (auto _ : state) {
    double total = 0;
    auto s = c::leaf_stream(j);
    while (auto x = s->next()) total += *x;
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Materialise(benchmark::State& state) {
  const auto& j = cached(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(c::delayed_jagged_to_nested_vec(j));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Row(benchmark::State& state) {
  const auto& j = cached(state.range(0));
  std::uint64_t i = 0;
  const std::uint64_t rows = j.node_at({}).len;
  for (auto _ : state) {
    benchmark::DoNotOptimize(j.row_at(i));
    i = (i + 7) % rows;
  }
}

JaggedSubscript all() { return {JaggedSubscript::TakeAll{}}; }
JaggedSubscript slice(std::optional<std::uint64_t> start, std::optional<std::int64_t> step) {
  return {JaggedSubscript::TakeImage{start, std::nullopt, step}};
}

// Leaves of the first rows, read as every consumer reads them (the length producer confirms a
// leaf, then the value producer gives it), on the array itself or through the views.
void read_leaves(benchmark::State& state, const DelayedJaggedArray<double>& j) {
  std::vector<std::array<std::uint64_t, 2>> paths;
  const std::uint64_t rows = std::min<std::uint64_t>(j.node_at({}).len, 50);
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::uint64_t row[] = {r};
    const std::uint64_t len = j.node_at(row).len;
    for (std::uint64_t k = 0; k < len; k += 37) paths.push_back({r, k});
  }
  for (auto _ : state) {
    double total = 0;
    for (const auto& p : paths)
      if (auto x = j.leaf_at(p)) total += *x;
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}

void BM_DirectRead(benchmark::State& state) { read_leaves(state, cached(1000000)); }

void BM_ReadThroughThreeViews(benchmark::State& state) {
  auto v1 = *c::subscript_view(cached(1000000), {all(), slice(std::nullopt, -1)});
  auto v2 = *c::subscript_view(v1, {slice(1, std::nullopt)});
  auto v3 = *c::subscript_view(v2, {all(), slice(1, std::nullopt)});
  read_leaves(state, v3);
}

BENCHMARK(BM_LeafStream)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Materialise)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Row)->Arg(100000)->Arg(1000000)->Arg(10000000);
BENCHMARK(BM_DirectRead);
BENCHMARK(BM_ReadThroughThreeViews);

}  // namespace
