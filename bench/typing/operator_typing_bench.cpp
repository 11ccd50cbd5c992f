// Inference of operator, fold and subscript models of about 10^3, 10^4 and 10^5 nodes, as the
// Python API builds them:
//  - chain:       e = e + c[i] * x[i] in a loop (c a tensor placeholder, x an integer
//                 decision-variable array, i the loop's number): a left-deep chain;
//  - wide_sum:    sum(c[i] * x[i] + c[i] * x[i] + ... for i in range(N)): a fold over a
//                 generator whose body is a wide balanced sum of subscripts;
//  - nested:      nxt[nxt[...nxt[0]...]] (idx = nxt[idx] in a loop);
//  - dict_compare: [dc == dx, dc <= dx, dc >= dx, ...]: comparisons of dictionaries of tensors
//                 (data against decision variables), gathered in a list;
//  - chain_fails: the chain with an index that cannot index at its bottom.
// Each family should grow linearly: ten times the nodes, at most about ten times the time. The
// deep ones run on the large stack of deep traversals.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "ast/build.h"
#include "typing/inference/typing.h"

namespace {

namespace ast = bq::ast;
namespace typing = bq::typing;
using LP = ast::LatexPhase;
using L = ast::AstExpr<LP>;
using LRef = ast::ExprRef<LP>;
using bq::support::Symbol;

LRef e(L node) { return ast::located_expr<LP>(std::move(node)); }
LRef lit(std::int64_t v) {
  return e(L::Literal{
      ast::located(ast::LiteralValue<LP>(ast::LiteralValue<LP>::Integer{ast::located(v), {}})),
      {}});
}
LRef var(const char* name) { return e(L::FVar{Symbol::intern(name), {}}); }
LRef bvar() { return e(L::BVar{ast::BoundVar{0, 0}, {}}); }
LRef sub(LRef body, LRef index) {
  return e(
      ast::build::subscript(std::move(body), ast::located(std::vector<LRef>{std::move(index)})));
}
LRef bin(ast::BinaryNumericOp op, LRef a, LRef b) {
  return e(ast::build::overloaded_binary_numeric(ast::located(op), std::move(a), std::move(b)));
}
LRef term(LRef index) {
  return bin(ast::BinaryNumericOp::Mul, sub(var("c"), index), sub(var("x"), index));
}

// c: Array[N; float], x: Array[N; int!], nxt: Array[N; natural], N and s (a string); dc and
// dx: TotalDict[N; Array[N; float]] and TotalDict[N; Array[N; int!]].
typing::TypingEnv model_env() {
  using typing::Type;
  typing::TypingEnv env;
  env.declare(Symbol::intern("N"), typing::static_natural());
  env.declare(Symbol::intern("s"), Type::String{});
  auto bound = std::get<typing::ExprRef>(typing::infer_type(env, var("N")));
  auto array = [&](Type element) {
    return Type::Tensor{
        typing::make_tensor_spec({typing::DimSpec::of(typing::make_range_nat_type(bound))},
                                 typing::unlocated(std::move(element)))};
  };
  env.declare(Symbol::intern("c"),
              array(typing::scalar(ast::Stage::Static, ast::ScalarKind::Float)));
  env.declare(Symbol::intern("x"),
              array(typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Integer)));
  env.declare(Symbol::intern("nxt"), array(typing::static_natural()));
  auto dict_of = [&](Type element) {
    return typing::make_total_dict_type(typing::make_range_nat_type(bound),
                                        typing::unlocated(array(std::move(element))));
  };
  env.declare(Symbol::intern("dc"),
              dict_of(typing::scalar(ast::Stage::Static, ast::ScalarKind::Float)));
  env.declare(Symbol::intern("dx"),
              dict_of(typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Integer)));
  return env;
}

// Eight nodes per level.
LRef chain_from(LRef bottom, std::int64_t nodes) {
  LRef expr = std::move(bottom);
  for (std::int64_t i = 0; i < nodes / 8; ++i)
    expr = bin(ast::BinaryNumericOp::Add, std::move(expr), term(lit(i)));
  return expr;
}
LRef chain(std::int64_t nodes) { return chain_from(lit(0), nodes); }
LRef chain_fails(std::int64_t nodes) { return chain_from(sub(var("c"), var("s")), nodes); }

// A balanced sum of `count` terms over the bound index.
LRef wide_body(std::int64_t count) {
  if (count <= 1) return term(bvar());
  const std::int64_t left = count / 2;
  return bin(ast::BinaryNumericOp::Add, wide_body(left), wide_body(count - left));
}
LRef wide_sum(std::int64_t nodes) {
  ast::PatternRef<LP> pattern(ast::Located<ast::Pattern<LP>>{
      ast::Pattern<LP>::BVar{0, ast::located(ast::IrrelevantName{Symbol::intern("i")}), {}}, {}});
  LRef generator =
      e(ast::build::map(e(ast::build::lam(pattern, std::nullopt, wide_body(nodes / 8))),
                        e(ast::build::range(ast::RangeSpec<LP>::To{var("N")}))));
  return e(ast::build::overloaded_numeric_fold(ast::located(ast::OverloadedFoldOp::Sum),
                                               std::move(generator)));
}

// Two nodes per level.
LRef nested(std::int64_t nodes) {
  LRef expr = lit(0);
  for (std::int64_t i = 0; i < nodes / 2; ++i) expr = sub(var("nxt"), std::move(expr));
  return expr;
}

// Three nodes per comparison.
LRef dict_compare(std::int64_t nodes) {
  constexpr ast::ComparisonOp kOps[] = {ast::ComparisonOp::Eql, ast::ComparisonOp::Leq,
                                        ast::ComparisonOp::Geq};
  std::vector<LRef> comparisons;
  for (std::int64_t i = 0; i < nodes / 3; ++i) {
    comparisons.push_back(e(L::OverloadedComparison{
        ast::Comparison<LP>{ast::located(kOps[i % 3]), var("dc"), var("dx"), {}}}));
  }
  return e(L::List{std::move(comparisons), {}});
}

template <LRef (*Make)(std::int64_t), bool kFails>
void BM_Type(benchmark::State& state) {
  const LRef expr = Make(state.range(0));
  for (auto _ : state) {
    typing::TypingEnv env = model_env();
    auto result = typing::infer_type(env, expr);
    if (std::holds_alternative<typing::TypingError>(result) != kFails) {
      state.SkipWithError("unexpected typing outcome");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(state.range(0));
}

#define BQ_OPERATOR_BENCH(make, fails) \
  BENCHMARK(BM_Type<make, fails>)      \
      ->Name("operators/" #make)       \
      ->RangeMultiplier(10)            \
      ->Range(1000, 100000)            \
      ->Unit(benchmark::kMillisecond)  \
      ->Complexity()

BQ_OPERATOR_BENCH(chain, false);
BQ_OPERATOR_BENCH(wide_sum, false);
BQ_OPERATOR_BENCH(nested, false);
BQ_OPERATOR_BENCH(dict_compare, false);
BQ_OPERATOR_BENCH(chain_fails, true);

}  // namespace
