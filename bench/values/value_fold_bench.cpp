// A sum of N products of a data coefficient and a decision variable as the evaluator folds it:
// a lazy tensor whose element i is coefficient(i) * x_i, read as a set and summed by the
// numeric fold, then converted into an OMMX function. The time per term should stay flat for
// N = 10^4, 10^5 and 10^6.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "typing/type_terms.h"
#include "values/function_arith.h"
#include "values/function_to_ommx.h"
#include "values/value_folds.h"

namespace {

using namespace bq;

double coefficient(std::size_t i) { return 1.0 + static_cast<double>(i % 7) * 0.5; }

values::Value products(std::size_t n) {
  return values::tensor_value(containers::DelayedArray<values::Value>(
      containers::Dims{n}, containers::array_producer<values::Value>([](containers::Index i) {
        return values::function_value(values::function_mul(
            values::FunctionRepr::constant(numbers::Number::floating(coefficient(i[0]))),
            values::FunctionRepr::dec_var(i[0])));
      })));
}

typing::NumericFoldDict sum_of_elements() {
  auto natural = typing::scalar(ast::Stage::Static, ast::ScalarKind::Natural);
  ast::ToStreamDict dict =
      ast::ToStreamDict::TensorLike{ast::TensorLikeSpec{ast::TensorSpec<ast::TypedPhase>{
                                        {}, ast::located_type<ast::TypedPhase>(natural)}},
                                    ast::TypedTypeRef(natural)};
  return typing::NumericFoldDict{std::move(dict), typing::MonoidDict::Scalar{}};
}

void FoldValues(benchmark::State& state) {
  const auto dict = sum_of_elements();
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    auto sum = values::eval_op_monoid_reduce(dict, ast::OverloadedFoldOp::Sum, products(n));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void FoldValuesAndConvert(benchmark::State& state) {
  const auto dict = sum_of_elements();
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    auto sum = values::eval_op_monoid_reduce(dict, ast::OverloadedFoldOp::Sum, products(n));
    auto converted = values::function_to_ommx(std::move(sum->as<values::Function>().repr));
    benchmark::DoNotOptimize(converted);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

#define TERMS RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(FoldValues)->TERMS;
BENCHMARK(FoldValuesAndConvert)->TERMS;

}  // namespace
