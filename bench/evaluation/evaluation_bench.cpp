// Evaluation cost of weighted sums over generators, `sum(c[i] * x[i] for i in range(N))` and
// the two-index `sum(sum(c[i, j] * x[i, j] for j in range(M)) for i in range(N))`, against a
// resolver holding a placeholder array `c` and a decision-variable family `x`. Compared with
// folding the same terms directly with the value operations (the floor evaluation can reach),
// and with lowering alone, which does not depend on N. The time per term should stay flat.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "ast/build.h"
#include "compiler_ir/lower.h"
#include "diagnostics/records/compiler_error.h"
#include "evaluation/entry_points.h"
#include "typing/inference/typing.h"
#include "typing/type_terms.h"
#include "values/function_arith.h"
#include "values/value_binary.h"
#include "values/value_conversion.h"
#include "values/value_subscript.h"

namespace {

using namespace bq;
using LP = ast::LatexPhase;
using LRef = ast::ExprRef<LP>;
using values::Value;

LRef latex(ast::LatexExpr node) { return ast::located_expr<LP>(std::move(node)); }
LRef var(const char* name) {
  return latex(ast::LatexExpr::FVar{support::Symbol::intern(name), {}});
}
// `binder` counts enclosing lambdas outwards from the use: 0 is the innermost sum's index, 1 that
// of the sum around it. The same index is therefore written with a different number at another
// nesting depth.
LRef bvar(std::uint64_t binder) {
  return latex(ast::LatexExpr::BVar{ast::BoundVar{binder, 0}, {}});
}
// The operator is left overloaded here; the operand types are only known once `checked_sum` runs
// inference over the finished tree.
LRef mul(LRef a, LRef b) {
  return latex(ast::build::overloaded_binary_numeric(ast::located(ast::BinaryNumericOp::Mul),
                                                     std::move(a), std::move(b)));
}
LRef at(const char* array, std::vector<LRef> subscripts) {
  return latex(ast::build::subscript(var(array), ast::located(std::move(subscripts))));
}
// sum(body for <index> in range(bound)), the index bound at binder 0 of `body`.
LRef sum_over(const char* bound, LRef body) {
  ast::Pattern<LP>::BVar index{0, std::nullopt, {}};
  auto pattern = ast::PatternRef<LP>(ast::located(ast::Pattern<LP>(std::move(index))));
  // The bound stays a free variable, looked up by name at evaluation, so one tree serves every
  // problem size.
  LRef range = latex(ast::build::range(ast::RangeSpec<LP>::To{var(bound)}));
  // The comprehension is a map of the one-argument lambda over the range, and the sum a fold over
  // that map. Wrapping `body` in the lambda adds a binder level, so references in it to an outer
  // index must already count this one.
  LRef mapped =
      latex(ast::build::map(latex(ast::build::lam(pattern, std::nullopt, std::move(body))), range));
  return latex(
      ast::build::overloaded_numeric_fold(ast::located(ast::OverloadedFoldOp::Sum), mapped));
}

typing::TypeRef u(typing::Type t) { return typing::unlocated(std::move(t)); }
// Each axis has the type of a static natural instead of a fixed length, so the checked tree fits
// arrays of any size. `stage` is what sets the placeholder `c` apart from the decision variables
// `x`.
typing::Type array_type(std::size_t axes, ast::Stage stage) {
  typing::Shape shape;
  for (std::size_t k = 0; k < axes; ++k)
    shape.push_back(typing::DimSpec::of(u(typing::static_natural())));
  return typing::Type::Tensor{
      typing::make_tensor_spec(std::move(shape), u(typing::scalar(stage, ast::ScalarKind::Float)))};
}

// The checked sums, made once (never destroyed: trees die with the thread's buffers).
const evaluation::CheckedExpr& checked_sum(bool two_indices) {
  static auto& cache = *new std::map<bool, ast::ExprRef<ast::TypedPhase>>;
  // A hit returns before any typing work. Callers fetch the tree ahead of their timed loop, so
  // inference is not measured on the first call either.
  if (auto it = cache.find(two_indices); it != cache.end()) return *it->second;
  typing::TypingEnv env;
  env.declare(support::Symbol::intern("N"), typing::static_natural());
  env.declare(support::Symbol::intern("M"), typing::static_natural());
  const std::size_t axes = two_indices ? 2 : 1;
  env.declare(support::Symbol::intern("c"), array_type(axes, ast::Stage::Static));
  env.declare(support::Symbol::intern("x"), array_type(axes, ast::Stage::Dynamic));
  // The outer index i is `bvar(1)` and the inner j is `bvar(0)`, since the product sits under both
  // lambdas. Thus `{bvar(1), bvar(0)}` reads as [i, j]; swapping them would index rows with the
  // column number.
  LRef expr = two_indices ? sum_over("N", sum_over("M", mul(at("c", {bvar(1), bvar(0)}),
                                                            at("x", {bvar(1), bvar(0)}))))
                          : sum_over("N", mul(at("c", {bvar(0)}), at("x", {bvar(0)})));
  auto typed = typing::infer_type(env, expr);
  // `std::get` throws if inference gave its other alternative, so an ill-typed sum stops the run
  // instead of being timed.
  return *cache.emplace(two_indices, std::get<ast::ExprRef<ast::TypedPhase>>(std::move(typed)))
              .first->second;
}

class BenchResolver final : public evaluation::NameResolver {
 public:
  std::map<std::string, Value> values;
  values::EvalResult<Value> lookup_compiled_value(support::Symbol name) const override {
    // An unknown name throws `std::out_of_range` here instead of coming back as an evaluation
    // error. Names declared in `checked_sum` and used in its trees need an entry in `values`.
    return values.at(std::string(name.text()));
  }
  std::expected<model::SharedLabelValues, values::EvalError> lookup_category_label(
      support::Symbol) const override {
    return std::unexpected(
        values::eval_error({diagnostics::CompilerErrorMessage::Impossible{"no labels"}}));
  }
};

// c[k] = 1 + k % 7 and x[k] the variable k, in row-major order over `shape`.
std::shared_ptr<BenchResolver> resolver(std::size_t n, std::size_t m, bool two_indices) {
  auto r = std::make_shared<BenchResolver>();
  const std::size_t count = two_indices ? n * m : n;
  auto weights = std::make_shared<std::vector<Value>>();
  weights->reserve(count);
  // The weights cycle through 1 to 7 (k = 9 gives 1 + 2 = 3), so no coefficient is zero and no
  // term drops out of the sum.
  for (std::size_t k = 0; k < count; ++k) weights->push_back(values::float_value(1.0 + k % 7));
  containers::Dims shape{n};
  if (two_indices) shape.push_back(m);
  // With m = 100 the position [2, 5] maps to 2 * 100 + 5 = 205. The captures are by value because
  // the array producers keep this function after `resolver` returns.
  auto flat = [m, two_indices](containers::Index i) {
    return two_indices ? i[0] * m + i[1] : i[0];
  };
  // The weights are computed up front and a read only picks one from the vector, which the
  // captured shared pointer keeps alive as long as the array.
  r->values.emplace(
      "c", values::tensor_value(containers::DelayedArray<Value>(
               shape, containers::array_producer<Value>(
                          [weights, flat](containers::Index i) { return (*weights)[flat(i)]; }))));
  r->values.emplace("x",
                    values::tensor_value(containers::DelayedArray<Value>(
                        shape, containers::array_producer<Value>([flat](containers::Index i) {
                          // Each read builds the variable's function value anew. Distinct
                          // positions give distinct variables, so the terms cannot merge and the
                          // result grows to one term per position.
                          return values::function_value(values::FunctionRepr::dec_var(flat(i)));
                        }))));
  r->values.emplace("N", values::integer_value(static_cast<std::int64_t>(n)));
  r->values.emplace("M", values::integer_value(static_cast<std::int64_t>(m)));
  return r;
}

void BM_Lower(benchmark::State& state) {
  const auto& expr = checked_sum(state.range(0) != 0);
  for (auto _ : state) {
    // `freeze` consumes the builder, so each iteration needs a new one; its construction and the
    // freezing are part of the measured time.
    compiler_ir::IrModuleBuilder builder;
    benchmark::DoNotOptimize(compiler_ir::lower_in_session(builder, expr));
    compiler_ir::IrModule module = std::move(builder).freeze();
    benchmark::DoNotOptimize(module.node_count());
  }
}
BENCHMARK(BM_Lower)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void run_evaluation(benchmark::State& state, std::size_t n, std::size_t m, bool two_indices) {
  const auto& expr = checked_sum(two_indices);
  // The arrays are set up once, outside the timed loop, and shared by all iterations.
  evaluation::SharedNameResolver r = resolver(n, m, two_indices);
  for (auto _ : state) {
    auto f = evaluation::eval_as_function(r, expr);
    if (!f) state.SkipWithError("evaluation failed");
    benchmark::DoNotOptimize(f);
  }
  // Items are terms, not sums, so the reported rate can be compared across sizes and with
  // `run_direct`. A flat cost per term shows as a constant rate.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(two_indices ? n * m : n));
}

// The same terms folded directly: c[k] and x[k] read as elements (or, `by_subscript`, through
// the subscript operation on the arrays' values), multiplied as scalars and added.
void run_direct(benchmark::State& state, std::size_t n, std::size_t m, bool two_indices,
                bool by_subscript) {
  auto r = resolver(n, m, two_indices);
  // These references, and the arrays taken from them below, point into the resolver's map, so `r`
  // has to stay alive and its entries unchanged during the loop.
  const Value& c_value = r->values.at("c");
  const Value& x_value = r->values.at("x");
  const auto& c = c_value.as<values::Tensor>().array;
  const auto& x = x_value.as<values::Tensor>().array;
  values::SubscriptPlan plan;
  plan.container = values::SubscriptPlan::Container::Tensor;
  plan.item_kinds.assign(two_indices ? 2 : 1, 2);  // single positions, every axis dropped
  auto read = [&](const Value& array, const containers::DelayedArray<Value>& elements,
                  containers::Index i) -> Value {
    if (!by_subscript) return elements.at(i);
    // Subscripts are wrapped as values in a new vector for each read, as the call takes them over.
    // That cost belongs to the by-subscript figures.
    std::vector<Value> subscripts;
    for (std::size_t k : i)
      subscripts.push_back(values::integer_value(static_cast<std::int64_t>(k)));
    return *values::evaluate_subscript(plan, array, std::move(subscripts));
  };
  for (auto _ : state) {
    // The sum restarts from the constant 0 in each iteration, so every iteration folds the same
    // terms.
    values::FunctionRepr acc = values::FunctionRepr::constant(numbers::Number::integer(0));
    auto term = [&](containers::Index i) {
      auto product = values::combine_values_e(ast::BinaryNumericOp::Mul, read(c_value, c, i),
                                              read(x_value, x, i));
      // Moving `acc` in and assigning the result back lets the addition extend the growing sum.
      // Copying it at every term would make the total cost quadratic in the number of terms.
      acc = values::function_add(
          std::move(acc), std::move(*values::value_into_arithmetic_function(std::move(*product))));
    };
    for (std::size_t i = 0; i < n; ++i) {
      if (!two_indices) {
        const std::size_t at[] = {i};
        term(at);
        continue;
      }
      // Columns run innermost, which matches the nesting of the checked sum and visits the flat
      // positions 0, 1, 2 and so on in order.
      for (std::size_t j = 0; j < m; ++j) {
        const std::size_t at[] = {i, j};
        term(at);
      }
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(two_indices ? n * m : n));
}

// The column count 1 only gives `M` a value here; the one-index sum does not read it.
void BM_EvaluateSum(benchmark::State& state) { run_evaluation(state, state.range(0), 1, false); }
void BM_DirectSum(benchmark::State& state) { run_direct(state, state.range(0), 1, false, false); }
// Set against `BM_DirectSum`, the difference is the price of going through the subscript operation
// for both factors.
void BM_DirectSubscriptSum(benchmark::State& state) {
  run_direct(state, state.range(0), 1, false, true);
}
// N rows of 100 columns.
void BM_EvaluateTwoIndexSum(benchmark::State& state) {
  // The argument is the total number of terms, as in the one-index runs: 10000 gives 100 rows of
  // 100. Arguments should be multiples of 100, since the division drops the remainder (10050 would
  // also give 100 rows).
  run_evaluation(state, state.range(0) / 100, 100, true);
}
void BM_DirectTwoIndexSum(benchmark::State& state) {
  run_direct(state, state.range(0) / 100, 100, true, false);
}
void BM_DirectSubscriptTwoIndexSum(benchmark::State& state) {
  run_direct(state, state.range(0) / 100, 100, true, true);
}
// The evaluated and direct runs use the same three sizes, so their figures can be compared row by
// row.
BENCHMARK(BM_EvaluateSum)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectSum)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectSubscriptSum)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateTwoIndexSum)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectSubscriptTwoIndexSum)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectTwoIndexSum)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
